/*
 * Brings the program up in a fixed order and takes it down again. CSorvenixApp holds the order and
 * CAppServices makes most of the calls, so the sequence can run on another CAppServices given to
 * the constructor. InitInstance takes the instance lock first and then settles the install and
 * settings folders, because the later steps build their paths from g_appFolder and g_configFolder.
 * The services live in global pointers, which DeleteServices empties while it ends the users of a
 * service ahead of the service. The free functions at the end choose folders, read command texts
 * and append to the shutdown log.
 */
#include "shell/app.h"

#include <fcntl.h>
#include <limits.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>

#include "core/addresshelpers.h"
#include "core/fileutil.h"
#include "core/game.h"
#include "core/language.h"
#include "core/mapshots.h"
#include "core/namechars.h"
#include "core/recordhelpers.h"
#include "core/records.h"
#include "core/registry.h"
#include "core/serverset.h"
#include "core/settings.h"
#include "core/themes.h"
#include "core/xml.h"
#include "filters/events.h"
#include "filters/filterpanehooks.h"
#include "filters/filterstore.h"
#include "filters/friends.h"
#include "filters/history.h"
#include "filters/regions.h"
#include "filters/wx/regionbrowser.h"
#include "filters/watches.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/regstore.h"
#include "platform/sound.h"
#include "query/jobevents.h"
#include "query/lanbroadcast.h"
#include "query/lanstate.h"
#include "query/masterclient.h"
#include "query/modcatalogupdate.h"
#include "query/netsocket.h"
#include "query/pingframework.h"
#include "query/queryworker.h"
#include "query/refreshjob.h"
#include "query/scheduler.h"
#include "query/stopflags.h"
#include "shell/appicons.h"
#include "shell/stringtable.h"
#include "shell/commandservice.h"
#include "shell/gameicons_wx.h"
#include "shell/imagecache.h"
#include "shell/rcon.h"
#include "shell/settingsfile.h"
#include "shell/updates.h"

std::string g_appFolder = ".";
std::string g_configFolder;
std::atomic<int> g_userSpecificSettings{0};
std::atomic<int> g_firstRun{0};
std::atomic<int> g_resetGui{0};
std::string g_bindLocalIpAddress;
std::string g_defaultMapshotImage;
std::atomic<COLORREF> g_backgroundColor{0xFFFFFF};
std::atomic<int> g_backgroundColorOverride{0};
std::atomic<int> g_soundVolume{0};
std::atomic<int> g_currentTheme{0};
std::string g_themeCustomPathname;
std::string g_themeIniFile;
std::atomic<int> g_enableTooltips[APP_TOOLTIP_SWITCHES] = {1, 1, 1, 1};
std::atomic<int> g_spectateOnConnect{0};

namespace {

constexpr const char* kSettingsFile = "Settings.xml";
constexpr const char* kShutdownLogFile = "shutdownlog.txt";
// The URL protocol's open command, which the file-type registration writes.
constexpr const char* kProtocolCommandKey = "sorvenix\\Shell\\open\\command";
constexpr const char* kProgramFile = "Sorvenix";

// Parents stand before their children, since mkdir makes a single level: "slists" must exist
// before "slists\\masters" can be made.
const char* const kDataFolders[] = {"Data",     "html",     "slists", "slists\\masters",
                                    "Mapshots", "Settings", "Graphics", "Graphics\\Themes"};

// Entry i names the settings group that fills g_enableTooltips[i], so the order here fixes what
// each switch means.
const char* const kTooltipGroups[APP_TOOLTIP_SWITCHES] = {
    "Settings\\Window\\ContentsView", "Settings\\Window\\FriendsView", "Settings\\Window\\Servers\\Players",
    "Settings\\Window\\Servers\\Rules"};

// A system path ("Data\Languages") under a native folder.
std::string InFolder(const std::string& folder, const char* relative) {
  // Converted after joining, which lets the constants in this file keep their backslashes.
  return path_ToNative(path_Join(folder, relative));
}

std::string Hex(const void* pointer) {
  char text[32];
  std::snprintf(text, sizeof text, "%" PRIxPTR, reinterpret_cast<uintptr_t>(pointer));
  return text;
}

std::string Hex(DWORD value) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", value);
  return text;
}

void Log(const std::string& text) { app_WriteShutdownLog(text.c_str()); }

std::string CurrentFolder() {
  char buffer[PATH_MAX];
  // When the folder cannot be read, "." still lets relative paths work from wherever the process
  // stands.
  return getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string(".");
}

// The resolved form of a folder, empty when it does not exist.
std::string ExistingFolder(const std::string& folder) {
  char buffer[PATH_MAX];
  // realpath fails when a part of the path is missing, so a folder that is gone ends here; a plain
  // file is turned away by the next test.
  if (folder.empty() || !realpath(folder.c_str(), buffer)) return std::string();
  return path_IsDirectory(buffer) ? std::string(buffer) : std::string();
}

// A string value of the URL protocol's open command, up to its first NUL.
bool ReadProtocolText(const char* name, std::string* text) {
  RegValue value;
  if (!regstore_ReadValue(HKEY_CLASSES_ROOT, kProtocolCommandKey, name, &value) || value.type != REG_SZ) return false;
  // Registry strings may carry their closing NUL in the data. Without one, find returns npos and
  // substr takes the whole text.
  const std::string bytes(value.data.begin(), value.data.end());
  *text = bytes.substr(0, bytes.find('\0'));
  return true;
}

long long FileSize(const std::string& path) { return util_GetFileSize(path.c_str()); }

// write may take fewer bytes than asked, so the loop goes on from where it stopped. A call
// interrupted by a signal is repeated, while a return of 0 counts as failure so that the loop
// cannot spin.
bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Takes a descriptor rather than a path, so the owner that is checked belongs to the very folder
// the caller has opened and goes on to use.
bool IsOurFolder(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}

}  // namespace

// ---- the real services -----------------------------------------------------------------

std::string app_InstanceRefusedText(const std::string& problem) {
  // The problem is set into the middle of a sentence, so it has to be a phrase without a full
  // stop, such as "the instance lock cannot be made".
  return "Sorvenix cannot start: " + problem +
         ".\n\nThat folder holds the lock that keeps a second Sorvenix from using the same settings, so "
         "another Sorvenix may be running unseen.  Remove it, or make it a folder of your own that no one "
         "else may enter, and start Sorvenix again.";
}

InstanceHandle CAppServices::CreateInstanceMutex(const char* name, BOOL* alreadyExists, std::string* problem) {
  return inst_CreateMutex(name, alreadyExists, problem);
}
void CAppServices::CloseInstanceMutex(InstanceHandle handle) { inst_CloseMutex(handle); }
int CAppServices::HandOver(const char* commandLine) { return cmd_HandOver(commandLine); }
DWORD CAppServices::StartCommandService() { return cmd_StartService(); }
void CAppServices::StopCommandService(DWORD instance) { cmd_StopService(instance); }
void CAppServices::ShowMessage(const char* text) { app_MessageBox(0, text, APP_PRODUCT_NAME, MB_OK); }

// With nothrow a failed allocation gives null instead of an exception; OpenSettings tests for it
// and the start goes on without a settings store.
CSettingsFramework* CAppServices::NewSettingsFramework() { return new (std::nothrow) CSettingsFramework; }
void CAppServices::DeleteSettingsFramework(CSettingsFramework* settings) { delete settings; }
void CAppServices::InitEventQueue() { query_InitEventQueue(); }
void CAppServices::ShutdownEventQueue() { query_ShutdownEventQueue(); }

// Queries and rcon get the same local address. It must have been read from the settings by now,
// which is why ReadStartupSettings runs ahead of CreateQueryServices.
void CAppServices::InitSocketLayer(const char* bindAddress) {
  net_sp_Initialize();
  net_sp_SetBindAddress(bindAddress);
  rcon_SetBindAddress(bindAddress);
  lan_LoadIpxBroadcastSetting();
  query_InstallCoreHooks();
  master_InstallClient();
  modcat_InstallHttpDownload();
}

void CAppServices::ShutdownSocketLayer() { net_sp_Shutdown(); }
CViewFramework* CAppServices::NewViewFramework() { return new (std::nothrow) CViewFramework; }
void CAppServices::DeleteViewFramework(CViewFramework* folders) { delete folders; }
void CAppServices::InitGameCatalogue(const char* dataFolder) { game_Initialize(dataFolder); }
void CAppServices::CreateWatchTable() { watch_CreateServerTable(); }
void CAppServices::DestroyWatchTable() { watch_DestroyServerTable(); }
CPingFramework* CAppServices::NewPingFramework() { return new (std::nothrow) CPingFramework; }
void CAppServices::DeletePingFramework(CPingFramework* ping) { delete ping; }
CRefreshSchedulerList* CAppServices::NewRefreshSchedulers() { return new (std::nothrow) CRefreshSchedulerList; }
void CAppServices::DeleteRefreshSchedulers(CRefreshSchedulerList* schedulers) { delete schedulers; }
void CAppServices::JoinQueryThreads() { query_JoinAll(); }
CHistoryFramework* CAppServices::NewHistoryFramework(const char* historyFile) {
  return history_CreateFramework(historyFile);
}
void CAppServices::DeleteHistoryFramework(CHistoryFramework* history) { delete history; }
CFriendFramework* CAppServices::NewFriendFramework() { return friends_CreateFramework(); }
void CAppServices::DeleteFriendFramework(CFriendFramework* friends) { delete friends; }
CRegionFramework* CAppServices::NewRegionFramework(CSettingsFramework* settings, const char* regionsFile,
                                                   const char* flagFolder) {
  // The loader reads the flags on its own thread, as pixels.
  regionicons_Install(g_appFolder);
  return region_CreateFramework(settings, regionsFile, flagFolder);
}
void CAppServices::DeleteRegionFramework(CRegionFramework* regions) { delete regions; }
CEventsFramework* CAppServices::NewEventsFramework(const char* eventsFile) {
  // Passes the address of g_soundVolume, not its value: the framework is created before
  // ReadDisplaySettings fills the volume in.
  return events_CreateFramework(eventsFile, g_appFolder.c_str(), &g_soundVolume);
}
void CAppServices::DeleteEventsFramework(CEventsFramework* events) { delete events; }
void CAppServices::LoadLanguage(const char* path) {
  app_RegisterStringTable();
  lang_LoadFile(path);
}
void CAppServices::FreeLanguage() { lang_Shutdown(); }
void CAppServices::LoadMapshots(const char* folder) { mapshot_LoadAll(folder); }
void CAppServices::FreeMapshots() { mapshot_Shutdown(); }
void CAppServices::InitImageCache() { img_InitCache(); }
void CAppServices::FreeImageCache() { img_ShutdownCache(); }
void CAppServices::LoadGameIcons(const char* folder) {
  // The ICO loader is the window side's; without it no icon loads.
  gfx_InstallIconLoader();
  game_LoadIcons(folder);
}
void CAppServices::LoadThemes(const char* folder) { theme_LoadAll(folder); }
void CAppServices::FreeThemes() { theme_FreeAll(); }
void CAppServices::SetupFilters(CSettingsFramework* settings, const char* installFolder) {
  filter_SetSettingsStore(settings);
  filter_SetRootFolder(installFolder);
  // The hooks read the globals when they are called, so a colour or flag that changes later is
  // seen without installing them again.
  CFilterPaneHooks hooks;
  hooks.installFolder = [] { return g_appFolder; };
  hooks.firstRun = [] { return g_firstRun.load(); };
  hooks.backgroundOverride = [] {
    // -1 means that no override is on. It lies outside 0x000000 to 0xFFFFFF and so cannot be
    // mistaken for a colour.
    return g_backgroundColorOverride.load() ? g_backgroundColor.load() : static_cast<COLORREF>(-1);
  };
  filterpane_SetHooks(hooks);
}
void CAppServices::FreeServers() { srv_FreeAll(); }

void CAppServices::CloseUpdateOffer() {
  // Taking the pointer out in one step means that a second call, or another thread, finds null and
  // cannot delete the same window again.
  CUpdatesAvailable* offer = g_pUpdatesAvailable.exchange(nullptr);
  if (!offer) return;
  offer->DestroyWindow();
  delete offer;
}

// ---- start-up ------------------------------------------------------------------------

CSorvenixApp::CSorvenixApp(CAppServices* services) : m_services(services ? services : &m_defaultServices) {}

BOOL CSorvenixApp::CheckSingleInstance() {
  // The first answer is kept, so a second call neither tries for the lock again nor hands the
  // command line over twice.
  if (m_instanceChecked) return m_firstInstance;
  m_instanceChecked = TRUE;
  BOOL exists = FALSE;
  // Taking the lock is the test: two programs started at the same moment
  // cannot both find it free.
  std::string problem;
  // Three results are possible. A handle means this is the first instance; null with exists set
  // means another one runs and receives our command line; null without exists means that the lock
  // could not be made, and problem may say why.
  m_instanceMutex = m_services->CreateInstanceMutex(APP_INSTANCE_MUTEX_NAME, &exists, &problem);
  if (!m_instanceMutex && exists) {
    m_services->HandOver(m_commandLine.c_str());
    return FALSE;
  }
  if (!m_instanceMutex) {
    m_instanceProblem = app_InstanceRefusedText(problem.empty() ? "the instance lock cannot be made" : problem);
    return FALSE;
  }
  m_firstInstance = TRUE;
  return TRUE;
}

// Clearing m_firstInstance also makes a later ExitInstance skip DeleteServices. m_instanceChecked
// stays set, so CheckSingleInstance answers FALSE from then on instead of taking the lock again.
void CSorvenixApp::ReleaseInstance() {
  m_services->CloseInstanceMutex(m_instanceMutex);
  m_instanceMutex = nullptr;
  m_firstInstance = FALSE;
}

BOOL CSorvenixApp::InitInstance() {
  if (!CheckSingleInstance()) {
    // Handing over to a running instance is a normal end and leaves m_instanceProblem unset; a
    // lock that could not be made has a text to show.
    if (InstanceRefused()) m_services->ShowMessage(m_instanceProblem.c_str());
    return FALSE;
  }
  if (!m_services->InitSocketLibrary()) {
    m_services->ShowMessage(APP_SOCKETS_FAILED_TEXT);
    // No service exists yet, so giving the lock back is all the cleaning up that is needed, and
    // ExitInstance will not try to delete services.
    ReleaseInstance();
    return FALSE;
  }
  reg_SetAppName(APP_PRODUCT_NAME);
  m_ddeInstance = m_services->StartCommandService();
  ClearTables();
  // A first value, which ReadCommandLine uses as its fallback and may replace with the registered
  // install folder.
  g_appFolder = CurrentFolder();
  if (!m_commandLine.empty()) ReadCommandLine();

  int userSpecific = 0;
  std::string documents;
  util_GetMyDocumentsFolder(&documents);
  // Has to follow ReadCommandLine, because the shared settings folder lies below the install
  // folder, which that call can change.
  g_configFolder = app_ChooseSettingsFolder(g_appFolder, documents, &userSpecific);
  g_userSpecificSettings.store(userSpecific);
  while (g_appFolder.size() > 1 && g_appFolder.back() == '/') g_appFolder.pop_back();
  app_SetIconFolder(g_appFolder.c_str());

  // The order matters from here on: the store must be open before settings are read, the bind
  // address must be known before the sockets start, and the region and filter services are given
  // the settings pointer.
  OpenSettings();
  ReadStartupSettings();
  CreateQueryServices();
  CreateSubsystemServices();
  LoadDataFiles();
  ReadDisplaySettings();

  // A failure here keeps the lock and the services. m_firstInstance is still TRUE, so ExitInstance
  // goes through DeleteServices and frees them.
  if (!m_services->CreateMainFrame()) return FALSE;
  m_services->LoadAppIcon();
  CreateFolders();
  m_services->RegisterClipboardFormat(APP_SERVERS_CLIPBOARD_FORMAT);
  return TRUE;
}

void CSorvenixApp::ClearTables() {
  for (auto& active : g_gameActive) active.store(0);
  for (auto& active : g_gameActivePrev) active.store(0);
  lan_ResetBroadcastPortCache();
  folder_ResetQueryFlags();
}

void CSorvenixApp::ReadCommandLine() {
  // The lowered copy serves the switch test alone, so "-ResetGui" works too; the start-up action
  // is made from the original text, where case may matter.
  std::string lowered = m_commandLine;
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  g_resetGui.store(util_HasSwitch(lowered.c_str(), "-resetgui") ? 1 : 0);
  // The tree's start-up thread carries the action out; nothing is posted.
  if (CStartupAction* action = cmd_MakeStartupAction(m_commandLine.c_str(), 0)) srv_ReplaceStartupAction(action);

  if (!regstore_KeyExists(HKEY_CLASSES_ROOT, kProtocolCommandKey)) return;
  // Later sources win: the current folder, then the folder named in the protocol's open command,
  // then the ApplicationsLocation value.
  std::string folder = g_appFolder;
  std::string text;
  if (ReadProtocolText("", &text)) {
    const std::string named = app_InstallFolderFromCommand(text);
    if (!named.empty()) folder = named;
  }
  if (ReadProtocolText("ApplicationsLocation", &text)) folder = text;
  // A registered folder that no longer exists (an old installation) would
  // send every data path nowhere: the current folder stays then.
  const std::string resolved = ExistingFolder(path_ToNative(folder));
  // g_appFolder changes only after chdir has succeeded, so it and the working directory name the
  // same place.
  if (!resolved.empty() && chdir(resolved.c_str()) == 0) g_appFolder = resolved;
}

void CSorvenixApp::OpenSettings() {
  CSettingsFramework* settings = m_services->NewSettingsFramework();
  g_pSettingsFramework = settings;
  // Without a store the start goes on: ReadStartupSettings uses its defaults and marks a first
  // run, and ReadDisplaySettings returns at once.
  if (!settings) return;
  // Told once, before the store reads: what stood at Settings.xml and where
  // the settings come from now.
  const CSettingsFileCheck check = app_PrepareSettingsFile(g_configFolder);
  if (!check.message.empty()) m_services->ShowMessage(check.message.c_str());
  settings->SetPath(check.path.c_str());
  settings->StartLoad(0);
}

void CSorvenixApp::ReadStartupSettings() {
  CSettingsFramework* settings = g_pSettingsFramework;
  // Set ahead of the test, so that both values hold something usable when there is no settings
  // store.
  g_bindLocalIpAddress = "0.0.0.0";
  g_defaultMapshotImage = InFolder(g_appFolder, "unknown.jpg");
  if (settings) {
    settings->GetString("Settings\\Network", "BindLocalIpAddress", &g_bindLocalIpAddress, "0.0.0.0", 1);
    // GetString writes into g_defaultMapshotImage. Passing that string's own c_str() as the
    // default would hand over a pointer into the text being replaced, hence the copy.
    const std::string fallback = g_defaultMapshotImage;
    settings->GetString("Settings\\Mapshots", "DefaultImage", &g_defaultMapshotImage, fallback.c_str(), 1);
    // A missing ConnectionSpeed value is what marks a first run when the store exists.
    if (!settings->Exists("Settings\\Network", "ConnectionSpeed")) g_firstRun.store(1);
    g_backgroundColor.store(settings->GetDword("Settings\\General", "BackgroundColor_Application", 0xFFFFFF, 1));
    g_backgroundColorOverride.store(settings->GetBool("Settings\\General", "Override_BackgroundColor_Application", 0, 1));
  } else {
    g_firstRun.store(1);
  }
  // The installer and the uplink program find the install folder here.
  reg_WriteString("Misc", "LastExecutionPath", g_appFolder.c_str());
}

// The event queue and the socket layer come up before the ping service and the schedulers, which
// DeleteServices ends ahead of both.
void CSorvenixApp::CreateQueryServices() {
  m_services->InitEventQueue();
  m_services->InitSocketLayer(g_bindLocalIpAddress.c_str());
  CViewFramework* folders = m_services->NewViewFramework();
  g_pViewFramework = folders;
  // Borrowed from the view framework, which owns the set. DeleteServices therefore sets
  // g_changedServers to null before it deletes the framework.
  if (folders) g_changedServers = folders->GetOrCreateSet(0);
  m_services->InitGameCatalogue(InFolder(g_appFolder, "Data").c_str());
  m_services->CreateWatchTable();
  m_services->StartImaging();

  CPingFramework* ping = m_services->NewPingFramework();
  g_pPingFramework.store(ping);
  // The query code receives a plain pointer to the ping service; DeleteServices must take it back
  // with query_SetPinger(nullptr) before the service is deleted.
  if (ping) query_SetPinger(ping);

  CRefreshSchedulerList* schedulers = m_services->NewRefreshSchedulers();
  g_pRefreshSchedulers.store(schedulers);
  // Both a missing list and a missing scheduler end as null here, and the set-up is then left out.
  if (CRefreshScheduler* queue = schedulers ? schedulers->GetScheduler(SRV_ONESHOT_SCHEDULER) : nullptr) {
    queue->SetOneShot(1);
    queue->SetInterval(0);
  }
}

// History.xml and Events.xml lie in the settings folder, so they are per user when the personal
// folder was chosen. The region filters and flags are read from the install folder and are the
// same for everyone who uses it.
void CSorvenixApp::CreateSubsystemServices() {
  g_pHistoryFramework.store(m_services->NewHistoryFramework(InFolder(g_configFolder, "History.xml").c_str()));

  CFriendFramework* friends = m_services->NewFriendFramework();
  g_pFriendFramework.store(friends);
  if (friends) srv_SetFriendFramework(friends);

  g_pRegionFramework.store(m_services->NewRegionFramework(g_pSettingsFramework,
                                                          InFolder(g_appFolder, "Data\\region-filters.xml").c_str(),
                                                          (InFolder(g_appFolder, "Graphics\\Region Flags") + "/").c_str()));
  g_pEventsFramework.store(m_services->NewEventsFramework(InFolder(g_configFolder, "Events.xml").c_str()));
  // Started after the events framework, whose sounds it plays; DeleteServices ends the two the
  // other way round.
  sound_Initialize(0);
}

void CSorvenixApp::LoadDataFiles() {
  m_services->LoadLanguage(InFolder(g_appFolder, "Data\\Languages\\lang-en.xml").c_str());
  m_services->LoadMapshots(InFolder(g_appFolder, "Mapshots").c_str());
  m_services->InitImageCache();
  m_services->LoadGameIcons(InFolder(g_appFolder, "Graphics\\Game Icons").c_str());
  m_services->LoadThemes(InFolder(g_appFolder, "Graphics\\Themes").c_str());
  m_services->SetupFilters(g_pSettingsFramework, g_appFolder.c_str());
}

void CSorvenixApp::ReadDisplaySettings() {
  CSettingsFramework* settings = g_pSettingsFramework;
  // The globals then keep their initial values: volume 0, theme 0, all tooltips on and no
  // spectating.
  if (!settings) return;
  g_soundVolume.store(settings->GetInt("Settings\\Sound", "Volume", 0, 1));
  g_currentTheme.store(settings->GetInt("Settings\\Theme", "CurrentTheme", 0, 1));
  settings->GetString("Settings\\Theme", "CustomPathname", &g_themeCustomPathname, "", 1);
  settings->GetString("Settings\\Theme", "IniFile", &g_themeIniFile, "", 1);
  for (int i = 0; i < APP_TOOLTIP_SWITCHES; ++i)
    g_enableTooltips[i].store(settings->GetBool(kTooltipGroups[i], "EnableTooltips", 1, 1));
  g_spectateOnConnect.store(settings->GetBool("Settings\\Connect", "SpectateOnConnect", 0, 1));
}

void CSorvenixApp::CreateFolders() {
  // mkdir on a folder that is already there fails and changes nothing, so the loop can run at
  // every start. The process's umask narrows the mode 0777.
  for (const char* folder : kDataFolders) mkdir(InFolder(g_appFolder, folder).c_str(), 0777);
}

// ---- shut-down -----------------------------------------------------------------------

int CSorvenixApp::ExitInstance() {
  // Lines before and after a step show where an exit got stuck: the last line in the log names the
  // step that did not return.
  Log("dde_StopServer(" + Hex(m_ddeInstance) + ")");
  m_services->StopCommandService(m_ddeInstance);
  Log("dde_StopServer(" + Hex(m_ddeInstance) + ") exit");
  m_ddeInstance = 0;
  m_services->DestroyAppIcon();
  m_services->CloseUpdateOffer();
  Log("g_pUpdatesAvailable=NULL");
  srv_FreeStartupActions();
  Log("g_pStartupAction=NULL");
  // Skipped by a start that handed over, was refused, or gave the lock back in InitInstance, since
  // none of these created any services.
  if (m_firstInstance) DeleteServices();
  Log("return TRUE");
  return 1;
}

// Works from users to used: threads that may still touch a service are ended first, then the
// services go, and the lock is given up at the very end. Moving a step up can leave a worker or a
// record with a pointer to something already freed.
void CSorvenixApp::DeleteServices() {
  // The frame sets both flags when it closes; a start that failed before
  // the frame existed has not, and every worker ends on them.
  g_shutdown.store(1);
  // Must be set before JoinQueryThreads, which would otherwise wait for workers that have no
  // reason to end.
  g_lanShutdown.store(1);
  Log("g_pFriendFramework=" + Hex(g_pFriendFramework.load()));
  // The exchange empties the global before the delete starts, so code that loads it from now on
  // gets null instead of a dying object. The other atomic service pointers below are treated
  // alike.
  m_services->DeleteRefreshSchedulers(g_pRefreshSchedulers.exchange(nullptr));
  // Job controllers and query workers use the ping service, the sockets,
  // the folder store, the settings and the records freed below.
  m_services->JoinQueryThreads();
  if (CFriendFramework* friends = g_pFriendFramework.load()) {
    // The record code holds its own pointer to the friend service, so that one is cleared first,
    // then the global, and the object is deleted last.
    srv_SetFriendFramework(nullptr);
    g_pFriendFramework.store(nullptr);
    m_services->DeleteFriendFramework(friends);
    Log("g_pFriendFramework deleted");
  }
  // The sounds' workers end before the events that started them go.
  sound_Shutdown();
  Log("g_pEventsFramework=" + Hex(g_pEventsFramework.load()));
  m_services->DeleteEventsFramework(g_pEventsFramework.exchange(nullptr));
  Log("g_pEventsFramework deleted");
  Log("g_pRegionFramework=" + Hex(g_pRegionFramework.load()));
  m_services->DeleteRegionFramework(g_pRegionFramework.exchange(nullptr));
  Log("g_pRegionFramework deleted");
  Log("g_pHistoryFramework=" + Hex(g_pHistoryFramework.load()));
  m_services->DeleteHistoryFramework(g_pHistoryFramework.exchange(nullptr));
  Log("g_pHistoryFramework deleted");
  Log("g_pPingFramework=" + Hex(g_pPingFramework.load()));
  // Takes back the pointer given out in CreateQueryServices before the object behind it goes.
  query_SetPinger(nullptr);
  m_services->DeletePingFramework(g_pPingFramework.exchange(nullptr));
  Log("g_pPingFramework deleted");

  m_services->DestroyWatchTable();
  m_services->FreeServers();
  m_services->FreeImageCache();
  m_services->FreeMapshots();
  m_services->FreeThemes();
  m_services->FreeLanguage();
  m_services->ShutdownImaging();
  Log("ImgShutdown() completed");
  // The queue and the sockets can close now because the query threads were joined above, and
  // nothing of theirs posts or sends any more.
  m_services->ShutdownEventQueue();
  m_services->ShutdownSocketLayer();
  Log("net_sp_Shutdown() completed");
  // The set belongs to the view framework that is deleted just below, so the borrowed pointer is
  // dropped first.
  g_changedServers = nullptr;

  Log("g_pViewFramework=" + Hex(g_pViewFramework));
  CViewFramework* folders = g_pViewFramework;
  g_pViewFramework = nullptr;
  m_services->DeleteViewFramework(folders);
  Log("g_pViewFramework deleted");
  Log("g_pSettingsFramework=" + Hex(g_pSettingsFramework));
  // Deleted after the other services, since the region framework and the filter code were given
  // this pointer at start-up.
  CSettingsFramework* settings = g_pSettingsFramework;
  g_pSettingsFramework = nullptr;
  m_services->DeleteSettingsFramework(settings);
  Log("g_pSettingsFramework deleted");
  // Given up last, so a new start cannot take the lock and open the same settings while this
  // instance is still closing them.
  ReleaseInstance();
}

// ---- rules ---------------------------------------------------------------------------

std::string app_BuildCommandLine(int argc, char** argv) {
  std::string line;
  // Starts at 1 to leave out the program's own name.
  for (int i = 1; i < argc; ++i) {
    if (!argv[i]) continue;
    if (!line.empty()) line += ' ';
    const std::string argument = argv[i];
    // Arguments with a blank or tab are quoted to stay in one piece, and an empty one is quoted
    // because it would otherwise vanish. The arguments -game, a b and an empty one give: -game "a
    // b" "".
    const bool quote = argument.empty() || argument.find_first_of(" \t") != std::string::npos;
    line += quote ? "\"" + argument + "\"" : argument;
  }
  return line;
}

std::string app_InstallFolderFromCommand(const std::string& command) {
  const size_t length = std::strlen(kProgramFile);
  // The program may sit in a folder of the same name, so the search goes on past hits that are not
  // the program file. In /opt/Sorvenix/Sorvenix.exe the first hit is followed by a slash and
  // rejected; the second passes, and the result is /opt/Sorvenix/ with its closing slash.
  for (size_t at = command.find(kProgramFile); at != std::string::npos; at = command.find(kProgramFile, at + 1)) {
    const bool afterSeparator = at == 0 || command[at - 1] == '/' || command[at - 1] == '\\';
    const char next = at + length < command.size() ? command[at + length] : '\0';
    // at + length is at most the size of command, so compare does not throw even when the name
    // ends the text; it then compares an empty piece and finds no match.
    const bool exe = command.compare(at + length, 4, ".exe") == 0;
    if (afterSeparator && (exe || next == '\0' || next == ' ' || next == '"')) return command.substr(0, at);
  }
  return std::string();
}

std::string app_ChooseSettingsFolder(const std::string& installFolder, const std::string& documents,
                                     int* userSpecific) {
  if (userSpecific) *userSpecific = 0;
  const std::string personal =
      documents.empty() ? std::string() : InFolder(documents, "Sorvenix\\Configuration Files");
  const std::string shared = InFolder(installFolder, "Configuration Files");
  // A size above 0 is required, so an empty Settings.xml does not make a folder count as in use.
  if (!personal.empty() && FileSize(InFolder(personal, kSettingsFile)) > 0) {
    if (userSpecific) *userSpecific = 1;
    return personal;
  }
  // Existing shared settings win over starting a new personal folder; *userSpecific stays 0 in
  // that case.
  if (FileSize(InFolder(shared, kSettingsFile)) > 0) return shared;
  // Neither folder holds settings yet: the personal one is preferred, and the shared one serves
  // when no documents folder is known. Of the three ways out, this is the one that creates the
  // folder.
  const std::string chosen = personal.empty() ? shared : personal;
  if (userSpecific) *userSpecific = personal.empty() ? 0 : 1;
  util_CreateFolderPath((chosen + "/").c_str());
  return chosen;
}

std::string app_ShutdownLogFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  // A relative or empty XDG_STATE_HOME is ignored and HOME is tried next. If that is not absolute
  // either, the empty result turns the log off.
  if (state && state[0] == '/') return path_Join(state, "sorvenix/logs");
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return path_Join(home, ".local/state/sorvenix/logs");
  return std::string();
}

// Opens and closes the file for each line, so what was written before a crash or a hang during the
// exit is already in the file. The folder is not created here: if it is missing, nothing is
// logged.
void app_WriteShutdownLog(const char* text) {
  const std::string folder = app_ShutdownLogFolder();
  if (folder.empty() || !text) return;
  // O_NOFOLLOW refuses a link in the last part of the path and O_DIRECTORY refuses anything but a
  // folder. The file is then opened relative to this descriptor, so it lands in the folder that
  // IsOurFolder checked, even if the path is replaced meanwhile.
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) return;
  if (!IsOurFolder(dir)) {
    close(dir);
    return;
  }
  // No link is followed and nothing but a plain file is written (a FIFO in
  // its place must not block the exit).
  const int fd = openat(dir, kShutdownLogFile, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                        0600);
  close(dir);
  if (fd < 0) return;
  struct stat st {};
  // O_NONBLOCK makes opening a FIFO without a reader fail at once; one that has a reader opens,
  // but is stopped by the S_ISREG test. A line is fourteen digits of local time, a colon and the
  // text.
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) WriteAll(fd, util_LocalTimeText("%Y%m%d%H%M%S") + ":" + text + "\n");
  close(fd);
}
