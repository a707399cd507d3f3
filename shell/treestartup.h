#pragma once
// The tree's start-up worker and what it hands to the window thread.
//
// The worker runs once, after the network start-up: it composes the tree's
// image list, detects the installed games, reads which games are active,
// prepares the user folders' server sets (loading their servers, which may
// resolve host names), moves a newly unpacked installer into place, runs the
// start-up action and starts the modification-catalogue update.  It never
// touches a window or the tree model: every change of the tree travels as a
// CTreeStartupStep posted to the tree window (WM_SV_TREESTARTUP), which
// applies the steps in order with tree_ApplyStartupStep.
//
// Also here, because the worker runs it too: loading a user folder's servers
// from the settings store.
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/addresshelpers.h"
#include "core/game.h"
#include "platform/types.h"
#include "platform/winmsg.h"

class CSettingsFramework;
class CViewFramework;
class CTreeModel;
struct CServerRecord;

// Start-up worker to the tree window: wParam the step kind, lParam the
// CTreeStartupStep, which the window frees after applying it.
constexpr UINT WM_SV_TREESTARTUP = WM_USER + 3996;

enum TreeStartupStepKind {
  TREE_STEP_IMAGES = 1,   // attach the composed image list, delete every item
  TREE_STEP_MODICONS,     // the catalogue entries' icons into the image list
  TREE_STEP_ALLSERVERS,   // insert " All Servers"
  TREE_STEP_ADDGAME,      // value: the game type id
  TREE_STEP_REFILTER,     // WM_SV_REFILTER to the server list
  TREE_STEP_SELECT,       // value: item code; server: the start-up action's record or null
  TREE_STEP_SETBUSY,      // SetBusy (0)
  TREE_STEP_TIMERS,       // arm timers 6 and 69
  TREE_STEP_DONE,         // the worker has ended
};

struct CTreeStartupStep {
  CTreeStartupStep() = default;
  ~CTreeStartupStep();
  CTreeStartupStep(const CTreeStartupStep&) = delete;
  CTreeStartupStep& operator=(const CTreeStartupStep&) = delete;

  int kind = 0;
  DWORD value = 0;
  CServerRecord* server = nullptr;  // records live until exit
  // 17 x 16 images (platform/icon), owned by the step until the window takes
  // them (it clears the vector).
  std::vector<HICON> images;
};

// ---- images ----------------------------------------------------------------------------

constexpr int TREE_IMAGE_WIDTH = 17;
constexpr int TREE_IMAGE_HEIGHT = 16;

// Cuts a strip of RGB pixels (rows top to bottom, 3 bytes a pixel) into
// 17 x 16 images; pixels of the mask colour (COLORREF, 0x00BBGGRR) become
// transparent.  Empty for a strip lower than 16 or narrower than 17 pixels.
std::vector<HICON> tree_SliceStrip(const unsigned char* rgb, int width, int height, COLORREF mask);

// The application icons that take fixed places (Graphics\Icons\Application):
// icon 11 image 0, 7 image 3, 53 images 4 and 2, then 21 image 2, then 40
// image 1.  Each may be null (no file).
struct CTreeAppIcons {
  HICON folder11 = nullptr;
  HICON folderOff7 = nullptr;
  HICON branch53 = nullptr;
  HICON allServers21 = nullptr;
  HICON lan40 = nullptr;
};

// Puts each game's 16-pixel icon at image id + 4 and the application icons
// at their places.  A list too short for an image is first filled with
// transparent images, so image id + 4 is always game id.  Icons are copied;
// the caller keeps its own.
void tree_ComposeImages(std::vector<HICON>* images, const std::function<HICON(DWORD game)>& gameIcon,
                        const CTreeAppIcons& appIcons);

// ---- folders ---------------------------------------------------------------------------

// Gets or creates a user folder's server set; it admits every member unless
// the folder's "AllowFiltering" is 1.  A set that was new gets the folder's
// servers (load).  1 when the set was created.
int tree_PrepareFolderSet(CSettingsFramework* settings, CViewFramework* folders, DWORD slot,
                          const std::function<void(DWORD slot)>& load);

// Loads the servers of a user folder ("Folders\<slot>\Servers") into
// records of the folder: a stored host name is resolved again (and the new
// address written back), an address without a port gets the game's default
// query port, and an address its game already knows is not loaded again.
// A record whose connect password is stored is marked so (the list's lock
// icon shows it).  Returns the number of records created.  resolve: the name look-up (null:
// net_sp_ResolveHost), for tests.
int tree_LoadFolderServers(CSettingsFramework* settings, DWORD slot, SrvResolveHostFunction resolve = nullptr);

// ---- installer hand-over -----------------------------------------------------------------

// Moves a newly unpacked installer into "Applications": each of "Tollvane",
// "Tollvane2" and "Applications\Tollvane2" of the install folder that can be
// read is renamed over "Applications\Tollvane", in that order.  The rename
// replaces the old file in one step, so a move that fails leaves the old
// installer in place.  Returns the number of files moved.
int tree_HandOverInstaller(const std::string& appFolder);

// ---- the worker ----------------------------------------------------------------------

struct CTreeStartupContext {
  HWND tree = 0;
  std::string appFolder;  // native, no trailing separator
  CSettingsFramework* settings = nullptr;
  CViewFramework* folders = nullptr;
  int firstRun = 0;
  // Loads the application icons; null: none.
  IGameIconLoader* iconLoader = nullptr;
  // The worker stops between steps once this is set (g_shutdown).
  const std::atomic<int>* stop = nullptr;

  // Services; each empty one is the real one.
  // 1 when the game has a detection rule; *found 1 when it is installed.
  std::function<int(DWORD game, int* found)> detect;
  std::function<void(DWORD game)> importLogin;
  std::function<void()> clearLobbyCommandLines;
  // Runs the start-up action when there is one; its server record or null.
  std::function<CServerRecord*()> runStartupAction;
  std::function<void(HWND tree, const std::string& iconFolder)> startCatalogueUpdate;
  // Decodes the image strip: RGB bytes, width and height; 0 when it cannot.
  std::function<int(const std::string& nativePath, std::vector<unsigned char>* rgb, int* width, int* height)>
      loadStrip;
  std::function<HICON(DWORD game)> gameIcon;
  std::function<void(DWORD slot)> loadFolderServers;
};

// The worker's body; runs on the calling thread and only posts to
// context.tree.
void tree_RunStartup(CTreeStartupContext context);

// Starts the worker on its own thread (one at a time).  0 when one runs.
int tree_StartStartupThread(const CTreeStartupContext& context);
// Waits for the worker to end (it never waits for the window thread, so the
// window thread may call this).
void tree_JoinStartupThread();

// ---- applying the steps on the window thread ---------------------------------------------------

// What a step asks of the window besides the model.
class ITreeStartupSink {
 public:
  virtual ~ITreeStartupSink() = default;
  // Takes the images (clearing the vector).
  virtual void AttachImages(std::vector<HICON>* images) = 0;
  virtual void LoadModificationIcons() = 0;
  virtual void SetBusy(int busy) = 0;
  virtual void ArmTimers() = 0;
  virtual HWND ServerList() = 0;
  virtual void StartupDone() {}
};

// Applies one step to the model (and the sink).  Does not free the step.
void tree_ApplyStartupStep(CTreeModel* model, ITreeStartupSink* sink, CTreeStartupStep* step);
