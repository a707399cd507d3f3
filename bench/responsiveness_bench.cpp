// How responsive the server list's window stays while its worker threads run
// over 10,000 and 100,000 server records.  The real window (a
// CContentsListView in a frame) runs its own drain and re-filter threads; a
// 10 ms timer on the window thread notes when it fires and scrolls the list a
// page every 50 ms, so painting and the fill callback run too.  A late tick
// is time the window thread could not answer the user.
//
// Phases, each measured on its own:
//   drain       every server queued as changed (from a worker, as queries
//               do) until the list shows them all and the backlog is empty;
//   idle        no worker busy, only the scrolling: the painting's share;
//   hide half   a filter that hides every other server, re-filtered until
//               the list shows half of them;
//   show all    the filter switched back, re-filtered until all are shown.
//
// Run under a display (xvfb-run -a); exits 1 without one.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/timer.h>

#include "bench/benchservers.h"
#include "controls/listctrl.h"
#include "core/messages.h"
#include "core/recordhelpers.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "core/serverset.h"
#include "core/settings.h"
#include "platform/wx/window.h"
#include "shell/contentsview.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr DWORD kFolder = 0xE0000001;
constexpr int kTickMs = 10;
constexpr auto kScrollEvery = std::chrono::milliseconds(50);
// The drain applies 16 servers per 16 ms pass by design, so 100,000 servers
// need at least 100 s; the bound leaves room for that.
constexpr auto kPhaseTimeout = std::chrono::seconds(240);
constexpr auto kIdleTime = std::chrono::seconds(3);

class CBenchApp : public wxApp {
 public:
  bool OnInit() override { return true; }
};

struct PhaseFigures {
  bool finished = false;
  double seconds = 0;
  int ticks = 0;
  double maxGapMs = 0;
  double p99GapMs = 0;
};

struct RunFigures {
  PhaseFigures drain, idle, hide, show;
};

bool HasDisplay() {
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (display && *display) || (wayland && *wayland);
}

// Lets the window thread handle what is queued for the given time (setup and
// tear-down only; phases run a real loop).
void Pump(int milliseconds) {
  wxEventLoopBase* loop = wxEventLoopBase::GetActive();
  const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
  while (Clock::now() < end) {
    if (loop)
      while (loop->Pending()) loop->Dispatch();
    if (wxTheApp) {
      wxTheApp->ProcessPendingEvents();
      wxTheApp->ProcessIdle();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// A page down as the scroll bar sends it; back to the top at the end.
void ScrollPage(CListCtrlEx* list) {
  const bool atEnd = list->GetTopIndex() + list->GetCountPerPage() >= list->GetItemCount();
  wxScrollWinEvent event(atEnd ? wxEVT_SCROLLWIN_TOP : wxEVT_SCROLLWIN_PAGEDOWN, 0, wxVERTICAL);
  event.SetEventObject(list);
  list->GetEventHandler()->ProcessEvent(event);
}

PhaseFigures Summarise(const std::vector<Clock::time_point>& ticks, Clock::time_point begin, Clock::time_point end,
                       bool finished) {
  PhaseFigures f;
  f.finished = finished;
  f.seconds = std::chrono::duration<double>(end - begin).count();
  f.ticks = static_cast<int>(ticks.size()) - 1;
  std::vector<double> gaps;
  for (size_t i = 1; i < ticks.size(); ++i)
    gaps.push_back(std::chrono::duration<double, std::milli>(ticks[i] - ticks[i - 1]).count());
  if (gaps.empty()) return f;
  std::sort(gaps.begin(), gaps.end());
  f.maxGapMs = gaps.back();
  const size_t rank = static_cast<size_t>(std::ceil(0.99 * static_cast<double>(gaps.size())));
  f.p99GapMs = gaps[std::max<size_t>(rank, 1) - 1];
  return f;
}

// Runs the window thread's own loop from start() until done() holds or the
// time is up, noting each timer tick.  done() is asked on the window thread.
PhaseFigures RunPhase(CListCtrlEx* list, const std::function<void()>& start, const std::function<bool()>& done) {
  std::vector<Clock::time_point> ticks;
  ticks.reserve(30000);
  wxGUIEventLoop loop;
  wxTimer timer;
  bool finished = false;
  const Clock::time_point begin = Clock::now();
  Clock::time_point lastScroll = begin;
  Clock::time_point end = begin;
  timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    const Clock::time_point now = Clock::now();
    ticks.push_back(now);
    if (now - lastScroll >= kScrollEvery) {
      ScrollPage(list);
      lastScroll = now;
    }
    if (done()) {
      finished = true;
      end = Clock::now();
      loop.Exit();
    } else if (now - begin > kPhaseTimeout) {
      end = Clock::now();
      loop.Exit();
    }
  });
  timer.Start(kTickMs);
  // The phase's start counts as the first tick, so a stall before the timer
  // first fires is seen too.
  ticks.push_back(begin);
  start();
  loop.Run();
  timer.Stop();
  return Summarise(ticks, begin, end, finished);
}

// Read by the re-filter thread.
std::atomic<int> g_hideOdd{0};

// Every other server (by its player count, which alternates by creation).
int DecideHalf(CServerRecord* server) {
  return g_hideOdd.load() && server->currentPlayers.load() % 2 == 1 ? 0 : 1;
}

std::vector<CServerRecord*> MakeServers(int n, const CServerSetPtr& folder) {
  std::mt19937 random(1234);
  std::vector<CServerRecord*> servers;
  servers.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    CServerRecord* s = bench_MakeServer(random, i, kFolder);
    const int game = s->gameType.load();
    s->currentPlayers.store(i % 32);
    // srv_Create made it a shown member of its folder; hidden until the drain
    // brings it in.
    folder->Add(s, 0);
    folder->UpdateInclusion(s, 0, 1, nullptr);
    g_pViewFramework->AddToSet(s, 0x10000000 | static_cast<DWORD>(game), 1);
    servers.push_back(s);
  }
  return servers;
}

RunFigures Run(int n, const std::string& folderPath) {
  RunFigures figures;
  setenv("SV_REGISTRY_DIR", (folderPath + "/registry").c_str(), 1);
  auto* settings = new CSettingsFramework;
  settings->SetPath((folderPath + "/Settings.xml").c_str());
  settings->StartLoad(0);
  g_pSettingsFramework = settings;
  g_pViewFramework = new CViewFramework;
  g_changedServers = g_pViewFramework->GetOrCreateSet(0);
  srv_InitRegistries();
  CServerSetPtr folder = g_pViewFramework->GetOrCreateSet(kFolder);
  // The folder store of a real run holds a set per tree node.
  for (DWORD game = 1; game <= 126; ++game) g_pViewFramework->GetOrCreateSet(0x10000000 | game);
  const std::vector<CServerRecord*> servers = MakeServers(n, folder);

  auto* frame = new wxFrame(nullptr, wxID_ANY, "Servers", wxDefaultPosition, wxSize(1200, 900));
  auto* view = new CContentsListView;
  if (!view->Create(frame, wxID_ANY, wxPoint(0, 0), wxSize(1200, 900)) || !view->GetListCtrl()) {
    std::fprintf(stderr, "the server list window could not be created\n");
    std::exit(1);
  }
  bool viewGone = false;
  view->Bind(wxEVT_DESTROY, [&viewGone, view](wxWindowDestroyEvent& event) {
    if (event.GetEventObject() == view) viewGone = true;
    event.Skip();
  });
  CListCtrlEx* list = view->GetListCtrl();
  view->OnInitialUpdate();
  frame->Show();
  // As the tree does when the user picks a folder.
  PostMessage(view->GetSafeHwnd(), WM_SV_SHOWFOLDER, 0, static_cast<LPARAM>(kFolder));
  Pump(500);

  CServerListModel& model = view->Model();
  std::atomic<int> queued{0};
  std::thread notifier;
  figures.drain = RunPhase(
      list,
      [&] {
        notifier = std::thread([&] {
          for (CServerRecord* s : servers) srv_NotifyChanged(s);
          queued.store(1);
        });
      },
      [&] {
        return queued.load() && list->GetItemCount() == n && model.GetDrainBacklog() == 0 &&
               g_changedServers->GetCount() == 0;
      });
  notifier.join();

  // What scrolling alone costs with every row shown, to tell the workers'
  // share from painting.
  const Clock::time_point idleEnd = Clock::now() + kIdleTime;
  figures.idle = RunPhase(list, [] {}, [&] { return Clock::now() >= idleEnd; });

  model.SetDecideFunction(&DecideHalf);
  g_hideOdd.store(1);
  figures.hide = RunPhase(
      list, [&] { PostMessage(view->GetSafeHwnd(), WM_SV_REFILTER, 0, 0); },
      [&] { return list->GetItemCount() == n / 2; });
  g_hideOdd.store(0);
  model.SetDecideFunction(nullptr);
  figures.show = RunPhase(
      list, [&] { PostMessage(view->GetSafeHwnd(), WM_SV_REFILTER, 0, 0); },
      [&] { return list->GetItemCount() == n; });

  // The view stops its threads as it goes; nothing may use the store after.
  frame->Destroy();
  for (int i = 0; i < 500 && !viewGone; ++i) Pump(10);
  Pump(50);
  folder.reset();
  g_changedServers.reset();
  delete g_pViewFramework;
  g_pViewFramework = nullptr;
  srv_FreeRegistries();
  g_pSettingsFramework = nullptr;
  delete settings;
  unsetenv("SV_REGISTRY_DIR");
  return figures;
}

void Line(const char* what, const char* unit, double small, double large, int precision) {
  std::printf("%-34s %10.*f %-2s %12.*f %-2s\n", what, precision, small, unit, precision, large, unit);
}

void PrintPhase(const char* title, const PhaseFigures& a, const PhaseFigures& b) {
  std::printf("%s\n", title);
  if (!a.finished || !b.finished)
    std::printf("  %-32s %13s %15s\n", "finished", a.finished ? "yes" : "did not finish",
                b.finished ? "yes" : "did not finish");
  Line("  duration", "s", a.seconds, b.seconds, 2);
  Line("  10 ms ticks seen", "", a.ticks, b.ticks, 0);
  Line("  longest gap between ticks", "ms", a.maxGapMs, b.maxGapMs, 1);
  Line("  99th percentile gap", "ms", a.p99GapMs, b.p99GapMs, 1);
}

}  // namespace

int main(int argc, char** argv) {
  if (!HasDisplay()) {
    std::fprintf(stderr, "no display: run this benchmark under xvfb-run -a\n");
    return 1;
  }
  wxApp::SetInstance(new CBenchApp);
  if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
    std::fprintf(stderr, "wx could not start on the display\n");
    return 1;
  }
  // A log message must never open a modal box that nobody closes.
  delete wxLog::SetActiveTarget(new wxLogStderr);
  wxInitAllImageHandlers();
  wnd_InitWindowLayer();

  char folderTemplate[] = "/tmp/sv-responsiveness-XXXXXX";
  if (!mkdtemp(folderTemplate)) {
    std::fprintf(stderr, "no temporary folder\n");
    return 1;
  }
  const std::string folderPath = folderTemplate;

  std::printf("server list window, %d and %d server records, %d ms timer\n", 10000, 100000, kTickMs);
  RunFigures a, b;
  {
    wxGUIEventLoop outer;
    wxEventLoopActivator activate(&outer);
    a = Run(10000, folderPath);
    b = Run(100000, folderPath);
  }
  std::printf("%-34s %13s %15s\n", "", "10k", "100k");
  PrintPhase("drain of every server", a.drain, b.drain);
  PrintPhase("idle, scrolling only (3 s)", a.idle, b.idle);
  PrintPhase("re-filter hiding every other server", a.hide, b.hide);
  PrintPhase("re-filter showing all again", a.show, b.show);

  srv_FreeAll();
  wxTheApp->OnExit();
  wxEntryCleanup();
  std::error_code ignored;
  std::filesystem::remove_all(folderPath, ignored);
  return 0;
}
