/*
 * Carries out the server list's commands on records the caller has collected, and works out
 * command states, the "Move to" entries and the scroll direction of a drag. Deleting and moving
 * keep the stored folder entry, the view sets and the record's own folder code and slot in step,
 * so the old code and slot are used before the record changes. Copying writes two texts with
 * matching lines, while pasting splits text into lines and queues them for a user folder.
 */
#include "shell/serveractions.h"

#include <algorithm>
#include <cstring>

#include "controls/menuhelpers.h"
#include "core/neighbours/mainframe.h"
#include "core/recordhelpers.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "core/serverset.h"
#include "core/settings.h"
#include "launch/connect.h"
#include "platform/msgbox.h"
#include "shell/commandservice.h"
#include "shell/folderstore.h"

namespace {

constexpr DWORD kAllServers = 0xFFFFFF;
// A kind goes into the top four bits of a set code and the game id into the low bits: kind 0x4 of
// game 46 is 0x4000002E.
constexpr DWORD kGameSetKind = 0x1;
// The game's list sets a moved server leaves: Mods, Standard / Other, Game
// types and the Internet list.
constexpr DWORD kListKinds[] = {0x4, 0x6, 0x7, 0x2};
constexpr int kCommandSenderList = 4;
constexpr int kCommandSenderProperties = 3;
constexpr WPARAM kEnabled = 0x8000;
constexpr int kGameWithoutPassword = 46;

DWORD GameOf(CServerRecord* server) { return static_cast<DWORD>(server->gameType.load()); }

void LeaveShownSets(CViewFramework* sets, CServerRecord* server, DWORD shown) {
  const DWORD game = GameOf(server);
  // The All Servers set and the game's own set keep a moved server, and 0 names no set to leave.
  // For game 46 the game's set is 0x1000002E.
  if (shown != 0 && shown != kAllServers && shown != (game | (kGameSetKind << 28)))
    sets->RemoveFromSet(server, shown);
  for (DWORD kind : kListKinds) sets->RemoveFromSet(server, game | (kind << 28));
}

}  // namespace

// ---- delete and move ----------------------------------------------------------------

int list_DeleteServers(CSettingsFramework* settings, CViewFramework* sets, const std::vector<CServerRecord*>& servers) {
  int deleted = 0;
  for (CServerRecord* server : servers) {
    if (!server) continue;
    const DWORD code = server->treeItemCode.load();
    // Only a user folder stores its servers: the low bits of a LAN or list
    // code are a game id, not a folder slot.
    if (settings && folder_IsUserFolder(code))
      folder_ClearEntry(settings, folder_SlotOf(code), server->folderSlot.load());
    // The sets and the search results let go of the record before it is unregistered.
    // Unregistering stays last, and the record is not used after it.
    if (sets) sets->RemoveFromAllSets(server);
    if (CMainFrame* frame = g_pMainFrame.load()) frame->RemoveFromSearchResults(server);
    srv_ReleaseReferences(server);
    srv_UnregisterServer(server->gameType.load(), server);
    ++deleted;
  }
  return deleted;
}

int list_ConfirmAndDeleteServers(CSettingsFramework* settings, CViewFramework* sets,
                                 const std::vector<CServerRecord*>& collected, HWND owner) {
  if (collected.empty()) return 0;
  // Any answer but Yes leaves the servers as they are and returns 0, just as an empty selection
  // does without asking.
  if (app_MessageBox(owner, "Are you sure you want to delete the selected server(s)?", APP_PRODUCT_NAME,
                     MB_YESNO | MB_ICONQUESTION) != IDYES)
    return 0;
  return list_DeleteServers(settings, sets, collected);
}

int list_MoveServersToFolder(CSettingsFramework* settings, CViewFramework* sets,
                             const std::vector<CServerRecord*>& servers, DWORD target, DWORD shown) {
  // Tested before the loop, so a target that is no user folder costs no server its old entry.
  if (!settings || !folder_IsUserFolder(target)) return 0;
  int moved = 0;
  for (CServerRecord* server : servers) {
    if (!server) continue;
    const DWORD old = server->treeItemCode.load();
    // Taken before the old slot is cleared and the record gets its new folder, as this is what
    // gets stored in the target.
    const CFolderEntry entry = folder_EntryOfServer(server);
    // Cleared whatever is shown: a kept entry would bring the server back
    // into its old folder at the next start.
    if (folder_IsUserFolder(old)) folder_ClearEntry(settings, folder_SlotOf(old), server->folderSlot.load());
    if (sets) {
      LeaveShownSets(sets, server, shown);
      // A move into the folder the server is already in rewrites its entry but leaves it in that
      // folder's set.
      if (folder_IsUserFolder(old) && old != target) sets->RemoveFromSet(server, old);
    }
    const DWORD slot = folder_AddEntry(settings, folder_SlotOf(target), entry, GameOf(server));
    // Folder code and slot are set together: a later delete or move uses the pair to clear this
    // entry.
    srv_SetFolder(server, target, slot);
    srv_NotifyChanged(server);
    ++moved;
  }
  return moved;
}

// ---- clipboard ----------------------------------------------------------------------

void clip_BuildCopyTexts(const std::vector<CServerRecord*>& servers, const std::string& lineTemplate,
                         std::string* text, std::string* keys) {
  text->clear();
  keys->clear();
  const char* used = lineTemplate.empty() ? LAUNCH_DEFAULT_CLIPBOARD_TEMPLATE : lineTemplate.c_str();
  // A flag instead of the index, since null servers are skipped: for null, A, B the index would
  // put a separator in front of A.
  bool first = true;
  for (CServerRecord* server : servers) {
    if (!server) continue;
    std::string line;
    std::string key;
    launch_ExpandVariables(used, server, &line);
    srv_GetAddressKey(server, &key);
    // Both texts get their separator together, so line n of keys belongs to line n of text as long
    // as no template expands to several lines.
    if (!first) {
      *text += "\r\n";
      *keys += "\r\n";
    }
    first = false;
    *text += line;
    *keys += key;
  }
}

std::vector<std::string> clip_SplitLines(const char* data, size_t size) {
  std::vector<std::string> lines;
  if (!data) return lines;
  // Stops at the first NUL but reads no more than size bytes, so the data need not be terminated.
  const size_t length = strnlen(data, size);
  std::string line;
  for (size_t i = 0; i < length; ++i) {
    const char c = data[i];
    if (c != '\r' && c != '\n') {
      line += c;
      continue;
    }
    // The opposite character right after a break belongs to it, so "\r\n" and "\n\r" each count
    // once. "a\r\nb\n\nc" gives a, b and c: the second "\n" ends an empty line, which is dropped.
    const char pair = c == '\r' ? '\n' : '\r';
    if (i + 1 < length && data[i + 1] == pair) ++i;
    if (!line.empty()) lines.push_back(line);
    line.clear();
  }
  // The last line may end without a break.
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// 0 means that nothing can be pasted into what is shown.
DWORD list_PasteTarget(DWORD shownFolder) { return folder_IsUserFolder(shownFolder) ? shownFolder : 0; }

int list_PasteLines(const char* data, size_t size, DWORD shownFolder) {
  // The low bits of a list, LAN or All Servers code would name some
  // unrelated user folder.
  const DWORD target = list_PasteTarget(shownFolder);
  if (target == 0) return 0;
  std::vector<std::string> lines = clip_SplitLines(data, size);
  // Counted before the move below, after which the vector's size can't be relied on. It is the
  // number of lines queued, not of servers added.
  const int count = static_cast<int>(lines.size());
  folder_QueueAddresses(std::move(lines), target);
  return count;
}

// ---- command states -----------------------------------------------------------------

std::vector<CListCommandState> list_CommandStates(CServerRecord* selected, int rconSupported) {
  const bool server = selected != nullptr;
  // Watched needs a server, and the last two rules test it in opposite ways: with a server exactly
  // one of them is enabled, without one neither is.
  const bool watched = server && selected->watchStatus.load() == 2;
  const struct {
    UINT command;
    bool enabled;
  } rules[] = {
      {33029, server},
      {32775, server},
      {32977, server && rconSupported != 0},
      {33033, server && selected->gameType.load() != kGameWithoutPassword},
      {33055, server && !watched},
      {33097, server && watched},
  };
  std::vector<CListCommandState> states;
  for (const auto& rule : rules) {
    // The sender kind sits in the low bits below the enabled flag: an enabled list command gives
    // 0x8004, a disabled one 0x0004, and 33029 when enabled 0x8003.
    const WPARAM kind = rule.command == 33029 ? kCommandSenderProperties : kCommandSenderList;
    states.push_back({rule.command, (rule.enabled ? kEnabled : 0) | kind});
  }
  return states;
}

// ---- "Move to" ----------------------------------------------------------------------

std::vector<CMoveToEntry> list_MoveToEntries(CSettingsFramework* settings, DWORD game, DWORD ownFolder) {
  std::vector<CMoveToEntry> entries;
  for (const CFolderName& folder : folder_ListForGame(settings, game)) {
    const DWORD code = FOLDER_CODE_BASE | folder.slot;
    // Skipped before the limit is tested, so unnamed folders and the server's own folder use up no
    // command id.
    if (folder.name.empty() || code == ownFolder) continue;
    if (static_cast<int>(entries.size()) >= LIST_MOVETO_MAX) break;
    // Ids are handed out before the sort, so they do not follow the final order: folders listed as
    // "Zeta", "Alpha" get LIST_MOVETO_FIRST and the id after it, yet Alpha is shown first. Find a
    // chosen entry by its id, not by its position.
    entries.push_back({LIST_MOVETO_FIRST + static_cast<UINT>(entries.size()), code, folder.name});
  }
  // Stable, so names that differ only in case keep the order in which the folders were listed.
  std::stable_sort(entries.begin(), entries.end(), [](const CMoveToEntry& a, const CMoveToEntry& b) {
    return menu_CompareNoCase(a.name, b.name) < 0;
  });
  return entries;
}

// ---- drag scroll --------------------------------------------------------------------

int list_DragScrollDirection(int clientY, int treeHeight, int insideTree) {
  if (!insideTree) return 0;
  // With margin m and height h, a y below m gives -1 and one from h - m on gives 1. In a tree
  // lower than two margins the zones overlap, and the upper one wins because it is tested first.
  if (clientY < LIST_DRAG_SCROLL_MARGIN) return -1;
  if (clientY >= treeHeight - LIST_DRAG_SCROLL_MARGIN) return 1;
  return 0;
}
