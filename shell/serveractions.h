#pragma once
// The server list's actions on servers, free of the window toolkit: delete,
// move between folders, the clipboard texts and the paste splitter, the
// command states the list reports, the "Move to" entries and the drag
// scroll.  CContentsListView (shell/contentsview) calls them on the window
// thread; the sets lock themselves, so the list's workers may run meanwhile.
#include <string>
#include <vector>

#include "platform/types.h"
#include "platform/winmsg.h"

class CSettingsFramework;
class CViewFramework;
struct CServerRecord;

// ---- delete and move ----------------------------------------------------------------

// Deletes the servers (records collected before the user was asked, so rows
// that moved meanwhile do not matter): an entry of a user folder is cleared
// (all its values), the server leaves every set, is detached and leaves its
// game's registry.  Servers of other folders (lists, LAN, All Servers) keep
// every stored entry.  The records stay valid.  Returns the count.
int list_DeleteServers(CSettingsFramework* settings, CViewFramework* sets, const std::vector<CServerRecord*>& servers);

// Delete as the user gives it: asks "Are you sure ...?" (Yes/No) and, on
// Yes, deletes the records collected before the box, whatever the list did
// to its rows while the box was open.  Returns the count deleted.
int list_ConfirmAndDeleteServers(CSettingsFramework* settings, CViewFramework* sets,
                                 const std::vector<CServerRecord*>& collected, HWND owner);

// Moves the servers into the user folder `target`: an old user-folder
// entry is cleared whichever folder is shown, the server leaves the shown
// set (unless it is All Servers or the game's set) and the game's list
// sets, takes the first free entry of the target and joins the folder.
// Returns the number moved (0 when target is no user folder).
int list_MoveServersToFolder(CSettingsFramework* settings, CViewFramework* sets,
                             const std::vector<CServerRecord*>& servers, DWORD target, DWORD shown);

// ---- clipboard ----------------------------------------------------------------------

// The registered format of the address keys.
constexpr const char* CLIP_SERVERS_FORMAT = "Sorvenix-Servers";

// The two texts of a copy: per server one line of the template (empty: the
// default template) and one address key, lines joined by CR LF, no break
// after the last.  Null servers are skipped.
void clip_BuildCopyTexts(const std::vector<CServerRecord*>& servers, const std::string& lineTemplate,
                         std::string* text, std::string* keys);
// The lines of pasted bytes (up to a NUL or size): a break is CR or LF, a
// CR LF or LF CR pair is one break; a last line without a break counts;
// empty lines are left out.
std::vector<std::string> clip_SplitLines(const char* data, size_t size);
// Where a paste stores its lines: the shown folder when it is a user
// folder, else 0 (nothing is stored).
DWORD list_PasteTarget(DWORD shownFolder);
// Hands the pasted lines to the address worker for the shown folder, only
// when it is a user folder; returns the number of lines queued.
int list_PasteLines(const char* data, size_t size, DWORD shownFolder);

// ---- command states -----------------------------------------------------------------

struct CListCommandState {
  UINT command = 0;
  WPARAM wParam = 0;  // 0x8000 when enabled, plus the sender kind
};
// The six states UpdateCommandStates posts to the main frame.
std::vector<CListCommandState> list_CommandStates(CServerRecord* selected, int rconSupported);

// ---- "Move to" ----------------------------------------------------------------------

constexpr UINT LIST_MOVETO_FIRST = 2024;
constexpr int LIST_MOVETO_MAX = 127;
constexpr UINT LIST_MOVETO_NEW_FOLDER = 33267;

struct CMoveToEntry {
  UINT command = 0;
  DWORD folder = 0;
  std::string name;
};
// The user folders of the game with a name, other than ownFolder, at most
// 127, command ids from 2024 in slot order, then sorted by name without
// regard to case.
std::vector<CMoveToEntry> list_MoveToEntries(CSettingsFramework* settings, DWORD game, DWORD ownFolder);

// ---- drag scroll --------------------------------------------------------------------

constexpr UINT LIST_DRAG_TIMER = 32;
constexpr UINT LIST_DRAG_SCROLL_MS = 128;
constexpr int LIST_DRAG_SCROLL_MARGIN = 24;

// What timer 32 does at a point (the tree's client y, its height, whether
// the point is in the tree's window): -1 scroll a line up, 1 down, 0 stop
// the timer.
int list_DragScrollDirection(int clientY, int treeHeight, int insideTree);
