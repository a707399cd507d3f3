/*
 * Runs the tree's slow start-up work on a worker thread and hands the results to the window thread
 * as heap-allocated steps. tree_StartStartupThread launches tree_RunStartup, which builds the
 * images, walks the game ids, loads folder servers and picks the first selection, posting steps as
 * it goes; the window passes each one to tree_ApplyStartupStep. The order of the posts matters,
 * because the image step empties the tree, later steps fill it, and the selection step needs the
 * rows added before it. A successful post gives the step away, a failed one leaves it to be
 * deleted here. The context's function members stand for the outside services, and FillDefaults
 * fills those left empty.
 */
#include "shell/treestartup.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "core/modcatalog.h"
#include "core/passwords.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "core/serverset.h"
#include "core/settings.h"
#include "core/messages.h"
#include "core/addresshelpers.h"
#include "launch/detect.h"
#include "platform/icon.h"
#include "platform/paths.h"
#include "platform/wx/imaging.h"
#include "query/directplay.h"
#include "query/netsocket.h"
#include "query/lanstate.h"
#include "shell/addservermodel.h"
#include "shell/treemodel.h"

namespace {

constexpr const char* kImageStrip = "Graphics\\Game Icons\\Game Icons-Small.bmp";
constexpr const char* kAppIconFolder = "Graphics\\Icons\\Application";
constexpr const char* kModificationIcons = "Graphics\\Icons\\Modifications";
// The strip's transparent colour, RGB(0, 255, 255).
constexpr COLORREF kStripMask = 0x00FFFF00;
// Longest host name put on a record, in bytes. Only the record's text is cut; the settings store
// keeps the name as it was.
constexpr size_t kHostNameMax = 96;
// A stored region is clamped to 0 through this value, so 70000 becomes 65535 and -5 becomes 0.
constexpr int kRegionMax = 65535;

// Server entries are keyed by their index in lower-case hexadecimal without padding: index 10 is
// "a" and index 16 is "10". Any other format would miss the stored keys.
std::string Hex(DWORD value) {
  char text[16];
  std::snprintf(text, sizeof(text), "%x", value);
  return text;
}

std::string Native(const std::string& folder, const char* relative) {
  return path_ToNative(path_Join(folder, relative));
}

HICON BlankImage() { return icon_Create(TREE_IMAGE_WIDTH, TREE_IMAGE_HEIGHT, nullptr); }

// A 16-pixel icon in a 17 x 16 cell, its extra column transparent.
HICON CellOf(HICON icon) {
  const CIconImage* image = icon_Image(icon);
  if (!image || image->width < 1 || image->height < 1) return nullptr;
  // Zero is a fully transparent pixel, so whatever the icon does not cover stays clear. A 16 x 16
  // icon leaves column 16 empty; a larger icon is cropped at the right and bottom, not scaled.
  std::vector<uint32_t> pixels(TREE_IMAGE_WIDTH * TREE_IMAGE_HEIGHT, 0);
  for (int y = 0; y < TREE_IMAGE_HEIGHT && y < image->height; ++y)
    for (int x = 0; x < TREE_IMAGE_WIDTH && x < image->width; ++x)
      pixels[y * TREE_IMAGE_WIDTH + x] = image->argb[static_cast<size_t>(y) * image->width + x];
  return icon_Create(TREE_IMAGE_WIDTH, TREE_IMAGE_HEIGHT, pixels.data());
}

// Stores a copy of the icon at a fixed index, growing the list with blanks until that index
// exists: index 6 on an empty list makes seven entries. An icon without usable pixels leaves the
// list as it was, so an image already there survives.
void PutImage(std::vector<HICON>* images, size_t index, HICON icon) {
  HICON cell = CellOf(icon);
  if (!cell) return;
  while (images->size() <= index) images->push_back(BlankImage());
  // The list owns its handles, so the blank or older image at this place has to be destroyed
  // before the new cell overwrites it.
  DestroyIcon((*images)[index]);
  (*images)[index] = cell;
}

// The query-as-LAN flag is kept only for games whose LAN servers answer a
// different query.
bool KeepsQueryAsLan(DWORD game) { return game_HasFact(game, GAME_FACT_KEEPS_QUERY_AS_LAN) != 0; }

bool Stopped(const CTreeStartupContext& context) { return context.stop && context.stop->load() != 0; }

// After a successful post the window may already have applied and freed the step, so nothing may
// touch it from then on.
void Post(const CTreeStartupContext& context, CTreeStartupStep* step) {
  const int kind = step->kind;
  // A window that is gone cannot take the step: the sender still owns it.
  if (!PostMessage(context.tree, WM_SV_TREESTARTUP, static_cast<WPARAM>(kind), reinterpret_cast<LPARAM>(step)))
    delete step;
}

void PostStep(const CTreeStartupContext& context, int kind, DWORD value = 0, CServerRecord* server = nullptr) {
  auto* step = new CTreeStartupStep;
  step->kind = kind;
  step->value = value;
  step->server = server;
  Post(context, step);
}

// ---- the real services -----------------------------------------------------------------

int RealDetect(DWORD game, int* found) {
  // The pointer is loaded once, so the test and the call use the same function. Without one the
  // game counts as not detected and *found keeps the caller's value.
  DetectFindInstalledGameFunction detect = g_detectFindInstalledGame.load();
  if (!detect) return 0;
  return detect(static_cast<int>(game), 0, found, nullptr, nullptr, nullptr, nullptr);
}

CServerRecord* RealRunStartupAction() {
  if (!g_pStartupAction.load()) return nullptr;
  srv_RunStartupAction();
  // The global is read again after the run instead of reusing the earlier pointer, since it may
  // have changed meanwhile. Null then just means that there is no server to select.
  CStartupAction* action = g_pStartupAction.load();
  return action ? action->server.load() : nullptr;
}

int RealLoadStrip(const std::string& path, std::vector<unsigned char>* rgb, int* width, int* height) {
  HIMAGE image = imlib_LoadFile(path.c_str());
  const IMAGEINFO* info = imlib_GetInfo(image);
  const unsigned char* pixels = imlib_GetPixels(image);
  int ok = 0;
  if (info && pixels) {
    *width = info->biWidth;
    *height = info->biHeight;
    // The pixels are copied before the image is released, so the result does not depend on the
    // handle. Rows follow each other without padding at three bytes a pixel: a 34 x 16 strip gives
    // 1632 bytes.
    rgb->assign(pixels, pixels + static_cast<size_t>(*width) * *height * 3);
    ok = 1;
  }
  imlib_Release(image);
  return ok;
}

// Fills only the members that are empty, so a function supplied by the caller is kept. It must run
// before anything else in the worker, which calls these members without testing them.
void FillDefaults(CTreeStartupContext* context) {
  if (!context->detect) context->detect = RealDetect;
  if (!context->importLogin) context->importLogin = [](DWORD) {};
  if (!context->clearLobbyCommandLines) context->clearLobbyCommandLines = [] {
    lan_ClearJediKnightLobbyCommandLine();
    lan_ClearSithLobbyCommandLine();
  };
  if (!context->runStartupAction) context->runStartupAction = RealRunStartupAction;
  if (!context->startCatalogueUpdate) context->startCatalogueUpdate = [](HWND tree, const std::string& folder) {
    modcat_StartUpdate(tree, folder.c_str(), 1);
  };
  if (!context->loadStrip) context->loadStrip = RealLoadStrip;
  if (!context->gameIcon) context->gameIcon = [](DWORD game) { return game_GetIcon(game, 16); };
  if (!context->loadFolderServers) {
    // Only the settings pointer is captured, not the context: the function is stored inside that
    // same context and must stay valid when the context is copied or moved.
    CSettingsFramework* settings = context->settings;
    context->loadFolderServers = [settings](DWORD slot) { tree_LoadFolderServers(settings, slot); };
  }
}

// Returns null when there is no loader or no such file, and the image at that place then stays
// what it was. A non-null result must go back through FreeAppIcon.
HICON LoadAppIcon(const CTreeStartupContext& context, unsigned number) {
  if (!context.iconLoader) return nullptr;
  const std::string path = Native(context.appFolder, kAppIconFolder) + "/" + std::to_string(number) + ".ico";
  if (!path_Exists(path)) return nullptr;
  return context.iconLoader->LoadIcon(path, 16);
}

void FreeAppIcon(const CTreeStartupContext& context, HICON icon) {
  if (icon && context.iconLoader) context.iconLoader->DestroyIcon(icon);
}

CTreeStartupStep* BuildImages(const CTreeStartupContext& context) {
  auto* step = new CTreeStartupStep;
  step->kind = TREE_STEP_IMAGES;
  std::vector<unsigned char> rgb;
  int width = 0;
  int height = 0;
  // A strip that cannot be decoded leaves the list empty; tree_ComposeImages then builds it from
  // the icons and transparent filler alone.
  if (context.loadStrip(Native(context.appFolder, kImageStrip), &rgb, &width, &height))
    step->images = tree_SliceStrip(rgb.data(), width, height, kStripMask);
  CTreeAppIcons icons;
  icons.folder11 = LoadAppIcon(context, 11);
  icons.folderOff7 = LoadAppIcon(context, 7);
  icons.branch53 = LoadAppIcon(context, 53);
  icons.allServers21 = LoadAppIcon(context, 21);
  icons.lan40 = LoadAppIcon(context, 40);
  tree_ComposeImages(&step->images, context.gameIcon, icons);
  // Composing has copied the pixels into new cells, so the loaded application icons can be freed
  // now. The handles returned by gameIcon are not freed here.
  for (HICON icon : {icons.folder11, icons.folderOff7, icons.branch53, icons.allServers21, icons.lan40})
    FreeAppIcon(context, icon);
  return step;
}

// On the first run detection decides and the result is stored; later runs read the stored value,
// with 1 as the default. A game detected with found 0 on the first run is stored as 0 and stays
// off at the next start, while a game with no stored value is on. GAME_MUSIC starts off even when
// found. Without a settings store each game is inactive.
int ReadActive(const CTreeStartupContext& context, DWORD game, int detected, int found) {
  std::string key;
  game_GetCompactName(game, &key);
  const std::string group = tree_LocationGroup(key);
  if (!context.settings) return 0;
  if (context.firstRun == 1) {
    const int active = detected && found == 1 && game != GAME_MUSIC ? 1 : 0;
    context.settings->SetBool(group.c_str(), "Active", active);
    return active;
  }
  return context.settings->GetBool(group.c_str(), "Active", 1, 1) ? 1 : 0;
}

void PrepareGameFolders(const CTreeStartupContext& context, DWORD game) {
  if (!context.settings) return;
  const DWORD count = std::min<DWORD>(context.settings->GetDword("Folders", "Count", 0, 1), TREE_FOLDER_SLOTS);
  for (DWORD slot = 0; slot < count; ++slot) {
    // The folder list is scanned once for each active game and only that game's slots are
    // prepared, so folders of an inactive game are not loaded at start-up.
    if (context.settings->GetInt(tree_FolderGroup(slot).c_str(), "GameType", 0, 1) == static_cast<int>(game))
      tree_PrepareFolderSet(context.settings, context.folders, slot, context.loadFolderServers);
  }
}

void AddGames(const CTreeStartupContext& context) {
  for (DWORD game = 1; game <= GAME_MAX_ID && !Stopped(context); ++game) {
    context.importLogin(game);
    int found = 0;
    const int detected = context.detect(game, &found);
    const int active = ReadActive(context, game, detected, found);
    // Both tables get the same value, so the comparison in the tree view's ReadHtmlUpdateInterval
    // sees no change and does not add the game a second time.
    g_gameActive[game].store(static_cast<BYTE>(active));
    g_gameActivePrev[game].store(static_cast<BYTE>(active));
    if (!active) continue;
    // The folders' servers are loaded here, off the window thread (host
    // names are resolved); the window then finds the sets ready.
    PrepareGameFolders(context, game);
    PostStep(context, TREE_STEP_ADDGAME, game);
  }
}

// Picks the first row to select. A server from the start-up action wins over the saved folder, and
// All Servers is the last resort. Calling this runs the action, so it is not a plain query.
DWORD InitialSelection(const CTreeStartupContext& context, CServerRecord** server) {
  *server = context.runStartupAction();
  if (*server) return (*server)->treeItemCode.load();
  if (!context.settings) return TREEITEM_ALL_SERVERS;
  return context.settings->GetDword("Settings\\Folders", "SelectedFolder", TREEITEM_ALL_SERVERS, 1);
}

// Guards g_worker against a start and a join at the same time. A worker whose body has ended stays
// joinable, so a new start is refused until tree_JoinStartupThread has collected it.
std::mutex g_workerLock;
std::thread g_worker;

}  // namespace

// Frees images that were never taken over, as when the post failed. After the sink has cleared the
// vector there is nothing left to free.
CTreeStartupStep::~CTreeStartupStep() {
  for (HICON icon : images) DestroyIcon(icon);
}

// ---- images ----------------------------------------------------------------------------

std::vector<HICON> tree_SliceStrip(const unsigned char* rgb, int width, int height, COLORREF mask) {
  std::vector<HICON> images;
  if (!rgb || width < TREE_IMAGE_WIDTH || height < TREE_IMAGE_HEIGHT) return images;
  // A COLORREF keeps red in its lowest byte: 0x00FFFF00 splits into red 0, green 255 and blue 255.
  const unsigned maskRed = mask & 0xFF;
  const unsigned maskGreen = (mask >> 8) & 0xFF;
  const unsigned maskBlue = (mask >> 16) & 0xFF;
  std::vector<uint32_t> pixels(TREE_IMAGE_WIDTH * TREE_IMAGE_HEIGHT);
  // Only whole cells are cut. A strip 40 pixels wide gives two images, and its columns 34 to 39
  // are ignored, as are rows below the sixteenth.
  for (int cell = 0; (cell + 1) * TREE_IMAGE_WIDTH <= width; ++cell) {
    for (int y = 0; y < TREE_IMAGE_HEIGHT; ++y) {
      for (int x = 0; x < TREE_IMAGE_WIDTH; ++x) {
        // Rows span the whole strip, not one cell. In a strip 34 wide, cell 1 at x 2, y 3 is pixel
        // 3 * 34 + 17 + 2 = 121, which starts at byte 363.
        const unsigned char* p = rgb + (static_cast<size_t>(y) * width + cell * TREE_IMAGE_WIDTH + x) * 3;
        const bool masked = p[0] == maskRed && p[1] == maskGreen && p[2] == maskBlue;
        // The output is ARGB with red in bits 16 to 23, the reverse of COLORREF, so the bytes are
        // placed one by one. Unmasked pixels get full opacity.
        pixels[y * TREE_IMAGE_WIDTH + x] =
            masked ? 0u : (0xFF000000u | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | uint32_t(p[2]));
      }
    }
    images.push_back(icon_Create(TREE_IMAGE_WIDTH, TREE_IMAGE_HEIGHT, pixels.data()));
  }
  return images;
}

void tree_ComposeImages(std::vector<HICON>* images, const std::function<HICON(DWORD game)>& gameIcon,
                        const CTreeAppIcons& appIcons) {
  if (!images) return;
  for (DWORD game = 1; game <= GAME_MAX_ID; ++game)
    if (HICON icon = gameIcon ? gameIcon(game) : nullptr) PutImage(images, game + TREE_IMAGE_BRANCH, icon);
  PutImage(images, TREE_IMAGE_FOLDER_QUERIED, appIcons.folder11);
  PutImage(images, TREE_IMAGE_FOLDER_NOT_QUERIED, appIcons.folderOff7);
  PutImage(images, TREE_IMAGE_BRANCH, appIcons.branch53);
  // Icon 53 goes in first as a stand-by for All Servers; the next line replaces it when icon 21 is
  // there. Swapping the two would hide icon 21.
  PutImage(images, TREE_IMAGE_ALL_SERVERS, appIcons.branch53);
  PutImage(images, TREE_IMAGE_ALL_SERVERS, appIcons.allServers21);
  PutImage(images, TREE_IMAGE_LAN, appIcons.lan40);
  // Every fixed image exists, even without files.
  while (images->size() <= TREE_IMAGE_BRANCH) images->push_back(BlankImage());
}

// ---- folders ---------------------------------------------------------------------------

int tree_PrepareFolderSet(CSettingsFramework* settings, CViewFramework* folders, DWORD slot,
                          const std::function<void(DWORD slot)>& load) {
  if (!folders) return 0;
  const DWORD code = TREEITEM_FOLDER | slot;
  // Has to be read before GetOrCreateSet, after which a new set can no longer be told from an old
  // one. It keeps the servers from being loaded twice.
  const bool existed = folders->FindSet(code) != nullptr;
  CServerSetPtr set = folders->GetOrCreateSet(code);
  // This also applies to a set that already existed. Inclusion is only switched on here, never
  // off, and a missing settings store counts as filtering not allowed.
  if (set && !(settings && settings->GetBool(tree_FolderGroup(slot).c_str(), "AllowFiltering", 0, 1) == 1))
    set->SetIncludeAll(1);
  if (existed) return 0;
  if (load) load(slot);
  return 1;
}

int tree_LoadFolderServers(CSettingsFramework* settings, DWORD slot, SrvResolveHostFunction resolve) {
  if (!settings || slot >= TREE_FOLDER_SLOTS) return 0;
  const std::string folder = tree_FolderGroup(slot);
  const std::string servers = folder + "\\Servers";
  const int gameValue = settings->GetInt(folder.c_str(), "GameType", 0, 1);
  // The range is tested while the value is still signed; a negative type would otherwise turn into
  // a large DWORD.
  if (gameValue < 1 || gameValue > static_cast<int>(GAME_MAX_ID)) return 0;
  const DWORD game = static_cast<DWORD>(gameValue);
  const DWORD count = settings->GetDword(servers.c_str(), "Count", 0, 1);
  int created = 0;
  for (DWORD i = 0; i < count; ++i) {
    const std::string id = Hex(i);
    int region = settings->GetInt(servers.c_str(), (id + "-Region").c_str(), 0, 0);
    region = std::max(0, std::min(region, kRegionMax));
    std::string hostName;
    std::string address;
    settings->GetString(servers.c_str(), (id + "-Hostname").c_str(), &hostName, "", 0);
    settings->GetString(servers.c_str(), id.c_str(), &address, "", 0);
    char resolved[64];
    if (!hostName.empty() && (resolve ? resolve : &net_sp_ResolveHost)(hostName.c_str(), resolved, sizeof(resolved))) {
      // Only the host part is replaced. An address stored with port 28070 keeps ":28070" behind
      // the newly resolved host; one without a colon stays without a port until it is normalized
      // below.
      const size_t colon = address.find(':');
      address = std::string(resolved) + (colon == std::string::npos ? std::string() : address.substr(colon));
      // Written back so that a later start whose look-up fails can still use the last address that
      // resolved.
      settings->SetString(servers.c_str(), id.c_str(), address.c_str());
    }
    if (address.empty()) continue;
    address = addr_NormalizeHostPort(address, game);
    // The test follows normalization, so an entry without a port and one that spells out the
    // default port count as the same server.
    if (srv_FindServerByAddress(static_cast<int>(game), address.c_str())) continue;
    // The record is created with the entry's own index, so skipped entries leave gaps: if entry 1
    // of 0, 1 and 2 is a duplicate, the records are created with 0 and 2.
    CServerRecord* record = srv_Create(nullptr, nullptr, address.c_str(), nullptr, nullptr, nullptr,
                                       TREEITEM_FOLDER | slot, i, static_cast<int>(game));
    if (!record) continue;
    record->regionId.store(region);
    if (hostName.size() > kHostNameMax) hostName.resize(kHostNameMax);
    srv_SetText(record, SRV_TEXT_HOSTNAME, hostName.c_str());
    std::string comments;
    settings->GetString(servers.c_str(), (id + "-Comments").c_str(), &comments, "", 0);
    srv_SetText(record, SRV_TEXT_COMMENTS, comments.c_str());
    record->ipFlag.store(1);
    if (KeepsQueryAsLan(game))
      record->queryAsLan.store(settings->GetBool(servers.c_str(), (id + "-QueryAsLAN").c_str(), 0, 0) ? 1 : 0);
    std::string password;
    srv_GetPassword(record, SRV_PASSWORD_CONNECT, &password);
    record->storedPassword.store(password.empty() ? 0 : 1);
    // Registered last, once the texts, flags and region are filled in.
    srv_RegisterServer(static_cast<int>(game), record, 0);
    ++created;
  }
  return created;
}

// ---- installer hand-over -----------------------------------------------------------------

int tree_HandOverInstaller(const std::string& appFolder) {
  // Later sources win: if the first and the third both exist, the third ends up as the target and
  // the result is 2.
  static const char* const kSources[] = {"Tollvane", "Tollvane2", "Applications\\Tollvane2"};
  const std::string target = Native(appFolder, "Applications\\Tollvane");
  int moved = 0;
  for (const char* source : kSources) {
    const std::string path = Native(appFolder, source);
    // Only a regular file, opened without blocking on anything else.
    const int fd = path_OpenRegularFile(path);
    if (fd < 0) continue;
    // The descriptor only showed that the path opens as a regular file; the rename works on the
    // path, so it is closed first.
    close(fd);
    // The old installer is not deleted first: rename replaces it in one
    // step, and a failed rename leaves it where it was.
    if (std::rename(path.c_str(), target.c_str()) == 0) ++moved;
  }
  return moved;
}

// ---- the worker ----------------------------------------------------------------------

void tree_RunStartup(CTreeStartupContext context) {
  FillDefaults(&context);
  Post(context, BuildImages(context));
  PostStep(context, TREE_STEP_MODICONS);
  PostStep(context, TREE_STEP_ALLSERVERS);
  if (context.folders) {
    for (DWORD code : {TREEITEM_ALL_SERVERS, TREEITEM_LAN_NODE})
      if (CServerSetPtr set = context.folders->GetOrCreateSet(code)) set->SetFilterCallback(tree_IncludeAnswered);
  }
  context.clearLobbyCommandLines();
  AddGames(context);
  // A stop during the games skips the installer move, the start-up action and the catalogue update
  // as well as their steps.
  if (!Stopped(context)) {
    PostStep(context, TREE_STEP_REFILTER);
    tree_HandOverInstaller(context.appFolder);
    CServerRecord* server = nullptr;
    // Runs after AddGames, so the folder servers of active games are loaded before the action
    // looks for its server, and the rows to select have been posted.
    const DWORD code = InitialSelection(context, &server);
    PostStep(context, TREE_STEP_SELECT, code, server);
    PostStep(context, TREE_STEP_SETBUSY);
    context.startCatalogueUpdate(context.tree, Native(context.appFolder, kModificationIcons));
    PostStep(context, TREE_STEP_TIMERS);
  }
  // Posted after a stop too, so the sink hears of the worker's end either way.
  PostStep(context, TREE_STEP_DONE);
}

int tree_StartStartupThread(const CTreeStartupContext& context) {
  std::lock_guard<std::mutex> guard(g_workerLock);
  if (g_worker.joinable()) return 0;
  g_worker = std::thread(tree_RunStartup, context);
  return 1;
}

void tree_JoinStartupThread() {
  std::thread worker;
  {
    std::lock_guard<std::mutex> guard(g_workerLock);
    // The thread is moved out under the lock and joined outside it, so the lock is not held during
    // the wait. A second caller finds nothing joinable and returns at once.
    worker = std::move(g_worker);
  }
  if (worker.joinable()) worker.join();
}

// ---- applying the steps ----------------------------------------------------------------

void tree_ApplyStartupStep(CTreeModel* model, ITreeStartupSink* sink, CTreeStartupStep* step) {
  if (!model || !sink || !step) return;
  switch (step->kind) {
    case TREE_STEP_IMAGES:
      // The images are attached before the tree is emptied, so the rows added by later steps find
      // the new list in place.
      sink->AttachImages(&step->images);
      model->DeleteAllItems();
      break;
    case TREE_STEP_MODICONS:
      sink->LoadModificationIcons();
      break;
    case TREE_STEP_ALLSERVERS:
      model->InsertAllServers();
      break;
    case TREE_STEP_ADDGAME:
      model->AddGameToTree(step->value);
      break;
    case TREE_STEP_REFILTER:
      if (HWND list = sink->ServerList()) PostMessage(list, WM_SV_REFILTER, 0, 0);
      break;
    case TREE_STEP_SELECT:
      // With a server, its row is selected and the list is asked to select the record. Without
      // one, value is a saved code whose row may be gone, for example a folder of a game now
      // inactive; All Servers is selected then.
      if (step->server) {
        model->SelectTreeItem(model->FindItemByData(step->value), 1);
        if (HWND list = sink->ServerList())
          PostMessage(list, WM_SV_SELECTSERVER, 0, reinterpret_cast<LPARAM>(step->server));
      } else if (!model->SelectByCode(step->value, 1)) {
        model->SelectByCode(TREEITEM_ALL_SERVERS, 1);
      }
      break;
    case TREE_STEP_SETBUSY:
      sink->SetBusy(0);
      break;
    case TREE_STEP_TIMERS:
      sink->ArmTimers();
      break;
    case TREE_STEP_DONE:
      sink->StartupDone();
      break;
    default:
      break;
  }
}
