// How responsive the server list's window stays while its worker threads run
// over 10,000 and 100,000 server records.  The real window (a
// CContentsListView in a frame) runs its own drain and re-filter threads; a
// 10 ms timer on the window thread notes when it fires and scrolls the list a
// page every 50 ms, so painting and the fill callback run too.  A late tick
// is time the window thread could not answer the user.  A plain thread that
// only sleeps 10 ms at a time runs beside it: its gaps are the machine's
// (other processes holding the cores), not the window's.
//
// Phases, each measured on its own:
//   drain       every server queued as changed (from a worker, as queries
//               do) until the list shows them all and the backlog is empty;
//   refresh     (50,000 records, a run of its own) a worker marks the
//               servers changed at a refresh's pace, about 1,500 a second,
//               until the list shows them all: how long after the last
//               reply the rows are all there, and the gaps meanwhile;
//   idle        no worker busy, only the scrolling: the painting's share;
//   hide half   a filter that hides every other server, re-filtered until
//               the list shows half of them;
//   show all    the filter switched back, re-filtered until all are shown.
//
// Run under a display (xvfb-run -a); exits 1 without one.  An argument picks
// the runs: "list" (10,000 and 100,000 records) or "refresh"; both without.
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
// Far beyond what any phase should take (a drain that applied only its one
// batch of 16 per 16 ms pause would need 100 s for 100,000 servers), so a
// phase that stalls still ends.
constexpr auto kPhaseTimeout = std::chrono::seconds(240);
constexpr auto kIdleTime = std::chrono::seconds(3);
// A refresh with the best limits a user can set answers about 1,500 servers
// a second (the socket pool's cap).
constexpr int kFeedPerStep = 15;
constexpr auto kFeedStep = std::chrono::milliseconds(10);
constexpr int kListSmall = 10000;
constexpr int kListLarge = 100000;
constexpr int kRefreshServers = 50000;

class CBenchApp : public wxApp {
 public:
  bool OnInit() override { return true; }
};

// The gaps between successive wake-ups of one thread.
struct Gaps {
  int count = 0;
  double maxMs = 0;
  double p99Ms = 0;
  double maxEndS = 0;  // when the longest one ended, from the phase's start
};

struct PhaseFigures {
  bool finished = false;
  double seconds = 0;
  Gaps window;
  // A plain thread that only sleeps 10 ms at a time: its gaps are the
  // machine's (a busy host's scheduler), not the window's.
  Gaps sleeper;
};

struct RunFigures {
  PhaseFigures drain, idle, hide, show;
};

struct RefreshFigures {
  PhaseFigures phase;
  double feedSeconds = 0;      // first reply to last
  double rowsAfterLastMs = 0;  // last reply to every row shown
  int mostBehind = 0;          // replies not yet shown as rows, at worst
  double mostBehindAtS = 0;    // when, from the phase's start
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

Gaps Summarise(const std::vector<Clock::time_point>& wakes, Clock::time_point begin) {
  Gaps f;
  f.count = static_cast<int>(wakes.size()) - 1;
  std::vector<double> gaps;
  for (size_t i = 1; i < wakes.size(); ++i) {
    gaps.push_back(std::chrono::duration<double, std::milli>(wakes[i] - wakes[i - 1]).count());
    if (gaps.back() > f.maxMs) {
      f.maxMs = gaps.back();
      f.maxEndS = std::chrono::duration<double>(wakes[i] - begin).count();
    }
  }
  if (gaps.empty()) return f;
  std::sort(gaps.begin(), gaps.end());
  const size_t rank = static_cast<size_t>(std::ceil(0.99 * static_cast<double>(gaps.size())));
  f.p99Ms = gaps[std::max<size_t>(rank, 1) - 1];
  return f;
}

// Notes its wake-ups from 10 ms sleeps until stopped.
class Sleeper {
 public:
  Sleeper() : m_thread([this] { Loop(); }) {}
  std::vector<Clock::time_point> Stop() {
    m_stop.store(1);
    m_thread.join();
    return std::move(m_wakes);
  }

 private:
  void Loop() {
    m_wakes.reserve(30000);
    m_wakes.push_back(Clock::now());
    while (!m_stop.load()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(kTickMs));
      m_wakes.push_back(Clock::now());
    }
  }

  std::atomic<int> m_stop{0};
  std::vector<Clock::time_point> m_wakes;  // the thread's own until joined
  std::thread m_thread;
};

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
  Sleeper sleeper;
  start();
  loop.Run();
  timer.Stop();
  PhaseFigures f;
  f.finished = finished;
  f.seconds = std::chrono::duration<double>(end - begin).count();
  f.window = Summarise(ticks, begin);
  f.sleeper = Summarise(sleeper.Stop(), begin);
  return f;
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

// The store, the records and the real window over them, as the program has
// them with a folder of n servers picked in the tree.
struct BenchWindow {
  CSettingsFramework* settings = nullptr;
  CServerSetPtr folder;
  std::vector<CServerRecord*> servers;
  wxFrame* frame = nullptr;
  CContentsListView* view = nullptr;
  CListCtrlEx* list = nullptr;
  bool viewGone = false;
};

void OpenWindow(int n, const std::string& folderPath, BenchWindow* w) {
  setenv("SV_REGISTRY_DIR", (folderPath + "/registry").c_str(), 1);
  w->settings = new CSettingsFramework;
  w->settings->SetPath((folderPath + "/Settings.xml").c_str());
  w->settings->StartLoad(0);
  g_pSettingsFramework = w->settings;
  g_pViewFramework = new CViewFramework;
  g_changedServers = g_pViewFramework->GetOrCreateSet(0);
  srv_InitRegistries();
  w->folder = g_pViewFramework->GetOrCreateSet(kFolder);
  // The folder store of a real run holds a set per tree node.
  for (DWORD game = 1; game <= 126; ++game) g_pViewFramework->GetOrCreateSet(0x10000000 | game);
  w->servers = MakeServers(n, w->folder);

  w->frame = new wxFrame(nullptr, wxID_ANY, "Servers", wxDefaultPosition, wxSize(1200, 900));
  w->view = new CContentsListView;
  if (!w->view->Create(w->frame, wxID_ANY, wxPoint(0, 0), wxSize(1200, 900)) || !w->view->GetListCtrl()) {
    std::fprintf(stderr, "the server list window could not be created\n");
    std::exit(1);
  }
  w->view->Bind(wxEVT_DESTROY, [w](wxWindowDestroyEvent& event) {
    if (event.GetEventObject() == w->view) w->viewGone = true;
    event.Skip();
  });
  w->list = w->view->GetListCtrl();
  w->view->OnInitialUpdate();
  w->frame->Show();
  // As the tree does when the user picks a folder.
  PostMessage(w->view->GetSafeHwnd(), WM_SV_SHOWFOLDER, 0, static_cast<LPARAM>(kFolder));
  Pump(500);
}

void CloseWindow(BenchWindow* w) {
  // The view stops its threads as it goes; nothing may use the store after.
  w->frame->Destroy();
  for (int i = 0; i < 500 && !w->viewGone; ++i) Pump(10);
  Pump(50);
  w->folder.reset();
  g_changedServers.reset();
  delete g_pViewFramework;
  g_pViewFramework = nullptr;
  srv_FreeRegistries();
  g_pSettingsFramework = nullptr;
  delete w->settings;
  unsetenv("SV_REGISTRY_DIR");
}

// Every server shown (and none queued) in the window.
bool AllShown(const BenchWindow& w) {
  return w.list->GetItemCount() == static_cast<int>(w.servers.size()) &&
         w.view->Model().GetDrainBacklog() == 0 && g_changedServers->GetCount() == 0;
}

RunFigures RunListPhases(int n, const std::string& folderPath) {
  RunFigures figures;
  BenchWindow w;
  OpenWindow(n, folderPath, &w);
  std::atomic<int> queued{0};
  std::thread notifier;
  figures.drain = RunPhase(
      w.list,
      [&] {
        notifier = std::thread([&] {
          for (CServerRecord* s : w.servers) srv_NotifyChanged(s);
          queued.store(1);
        });
      },
      [&] { return queued.load() && AllShown(w); });
  notifier.join();

  // What scrolling alone costs with every row shown, to tell the workers'
  // share from painting.
  const Clock::time_point idleEnd = Clock::now() + kIdleTime;
  figures.idle = RunPhase(w.list, [] {}, [&] { return Clock::now() >= idleEnd; });

  CServerListModel& model = w.view->Model();
  model.SetDecideFunction(&DecideHalf);
  g_hideOdd.store(1);
  figures.hide = RunPhase(
      w.list, [&] { PostMessage(w.view->GetSafeHwnd(), WM_SV_REFILTER, 0, 0); },
      [&] { return w.list->GetItemCount() == n / 2; });
  g_hideOdd.store(0);
  model.SetDecideFunction(nullptr);
  figures.show = RunPhase(
      w.list, [&] { PostMessage(w.view->GetSafeHwnd(), WM_SV_REFILTER, 0, 0); },
      [&] { return w.list->GetItemCount() == n; });
  CloseWindow(&w);
  return figures;
}

// Marks the servers changed as a refresh's replies do: kFeedPerStep every
// kFeedStep, each step due at its own time from the start so that a late
// wake-up does not slow the whole feed.  Counts them, and notes when the last
// one went.
void FeedAsRefresh(const std::vector<CServerRecord*>& servers, std::atomic<int>* fed, std::atomic<int64_t>* lastNs) {
  std::vector<CServerRecord*> order = servers;
  // Replies come back in no particular order.
  std::shuffle(order.begin(), order.end(), std::mt19937(99));
  const Clock::time_point begin = Clock::now();
  size_t next = 0;
  for (int step = 1; next < order.size(); ++step) {
    for (int i = 0; i < kFeedPerStep && next < order.size(); ++i) srv_NotifyChanged(order[next++]);
    fed->store(static_cast<int>(next));
    if (next < order.size()) std::this_thread::sleep_until(begin + step * kFeedStep);
  }
  lastNs->store(Clock::now().time_since_epoch().count());
}

void NoteBehind(int behind, Clock::time_point begin, RefreshFigures* figures) {
  if (behind <= figures->mostBehind) return;
  figures->mostBehind = behind;
  figures->mostBehindAtS = std::chrono::duration<double>(Clock::now() - begin).count();
}

RefreshFigures RunRefresh(int n, const std::string& folderPath) {
  RefreshFigures figures;
  BenchWindow w;
  OpenWindow(n, folderPath, &w);
  std::atomic<int> fed{0};
  std::atomic<int64_t> lastNs{0};
  Clock::time_point shown;
  Clock::time_point begin;
  std::thread feeder;
  figures.phase = RunPhase(
      w.list,
      [&] {
        begin = Clock::now();
        feeder = std::thread([&] { FeedAsRefresh(w.servers, &fed, &lastNs); });
      },
      [&] {
        NoteBehind(fed.load() - w.list->GetItemCount(), begin, &figures);
        if (!lastNs.load() || !AllShown(w)) return false;
        shown = Clock::now();
        return true;
      });
  feeder.join();
  const Clock::time_point last{Clock::duration(lastNs.load())};
  figures.feedSeconds = std::chrono::duration<double>(last - begin).count();
  if (figures.phase.finished) figures.rowsAfterLastMs = std::chrono::duration<double, std::milli>(shown - last).count();
  CloseWindow(&w);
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
  Line("  10 ms ticks seen", "", a.window.count, b.window.count, 0);
  Line("  longest gap between ticks", "ms", a.window.maxMs, b.window.maxMs, 1);
  Line("  99th percentile gap", "ms", a.window.p99Ms, b.window.p99Ms, 1);
  Line("  plain thread's longest gap", "ms", a.sleeper.maxMs, b.sleeper.maxMs, 1);
}

void PrintRefresh(const RefreshFigures& r) {
  std::printf("refresh of %d servers (%d every %d ms)\n", kRefreshServers, kFeedPerStep,
              static_cast<int>(kFeedStep.count()));
  if (!r.phase.finished) std::printf("  %-32s %13s\n", "finished", "did not finish");
  std::printf("  %-32s %10.2f s  (%.0f servers/s)\n", "replies, first to last", r.feedSeconds,
              r.feedSeconds > 0 ? kRefreshServers / r.feedSeconds : 0.0);
  if (r.phase.finished) std::printf("  %-32s %10.0f ms\n", "rows shown after the last reply", r.rowsAfterLastMs);
  std::printf("  %-32s %10d    (at %.2f s)\n", "replies not yet rows, at worst", r.mostBehind, r.mostBehindAtS);
  std::printf("  %-32s %10d\n", "10 ms ticks seen", r.phase.window.count);
  std::printf("  %-32s %10.1f ms (ended at %.2f s)\n", "longest gap between ticks", r.phase.window.maxMs,
              r.phase.window.maxEndS);
  std::printf("  %-32s %10.1f ms\n", "99th percentile gap", r.phase.window.p99Ms);
  std::printf("  %-32s %10.1f ms (ended at %.2f s)\n", "plain thread's longest gap", r.phase.sleeper.maxMs,
              r.phase.sleeper.maxEndS);
}

void RunAndPrintList(const std::string& folderPath) {
  std::printf("server list window, %d and %d server records, %d ms timer\n", kListSmall, kListLarge, kTickMs);
  const RunFigures a = RunListPhases(kListSmall, folderPath);
  const RunFigures b = RunListPhases(kListLarge, folderPath);
  std::printf("%-34s %13s %15s\n", "", "10k", "100k");
  PrintPhase("drain of every server", a.drain, b.drain);
  PrintPhase("idle, scrolling only (3 s)", a.idle, b.idle);
  PrintPhase("re-filter hiding every other server", a.hide, b.hide);
  PrintPhase("re-filter showing all again", a.show, b.show);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string only = argc > 1 ? argv[1] : "";
  if (!only.empty() && only != "list" && only != "refresh") {
    std::fprintf(stderr, "usage: %s [list|refresh]\n", argv[0]);
    return 2;
  }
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
  {
    wxGUIEventLoop outer;
    wxEventLoopActivator activate(&outer);
    if (only != "refresh") RunAndPrintList(folderPath);
    if (only != "list") PrintRefresh(RunRefresh(kRefreshServers, folderPath));
  }

  srv_FreeAll();
  wxTheApp->OnExit();
  wxEntryCleanup();
  std::error_code ignored;
  std::filesystem::remove_all(folderPath, ignored);
  return 0;
}
