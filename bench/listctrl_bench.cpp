// The list with an owner-data source of 100,000 rows: painting a page after
// a scroll, the owner's sort on WM_SV_LISTSORT by a numeric and by a text
// column, and the re-fill of the rows shown after a change.  Painting goes
// to a recording canvas, so no display is needed; the fill counter shows
// that only the rows shown are ever filled.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

#include "controls/listdraw.h"
#include "controls/listmodel.h"
#include "platform/recordingcanvas.h"

namespace {

constexpr int kRows = 100000;
constexpr int kPageRows = 40;  // a 560-pixel high list of 14-pixel rows

struct Source {
  std::vector<int> order;
  std::vector<std::string> names;
  std::vector<int> pings;
  Source() {
    order.resize(kRows);
    std::iota(order.begin(), order.end(), 0);
    for (int i = 0; i < kRows; ++i) {
      char name[40];
      std::snprintf(name, sizeof name, "Server %06d [clan %d]", (i * 7919) % kRows, i % 97);
      names.push_back(name);
      pings.push_back((i * 31) % 999);
    }
  }
};

int Fill(int row, int, CListItemRecord* record, void* context) {
  auto* source = static_cast<Source*>(context);
  const int index = source->order[static_cast<size_t>(row)];
  list_SetRecordText(&record->text[0], source->names[static_cast<size_t>(index)].c_str());
  char ping[16];
  std::snprintf(ping, sizeof ping, "%d", source->pings[static_cast<size_t>(index)]);
  list_SetRecordText(&record->text[1], ping);
  record->sortValue[1] = source->pings[static_cast<size_t>(index)];
  list_SetRecordText(&record->text[2], "de_dust2");
  record->rowValue = index;
  return 1;
}

struct Fixture {
  Source source;
  CListModel model;
  CListPaint paint;
  CListGeometry geometry;
  Fixture() {
    model.SetOwnerData(1);
    model.SetVirtualCount(kRows);
    model.SetFillItemCallback(Fill, &source);
    paint.columns = {{0, 250, 0, 0, 1}, {1, 60, 1, 0, 1}, {2, 120, 0, 0, 1}};
    paint.sortColumn = 1;
    geometry.client = RECT{0, 0, 600, 24 + kPageRows * 14};
    geometry.columnsWidth = 430;
  }
  int PaintPage(ICanvas& canvas) {
    return list_PaintList(canvas, model, paint, geometry, geometry.client, 0, FontDesc{"Arial", 14});
  }
};

void BM_ScrollPage(benchmark::State& state) {
  Fixture f;
  CRecordingCanvas canvas(600, 600, 6);
  for (auto _ : state) {
    f.geometry.topIndex = (f.geometry.topIndex + kPageRows) % (kRows - kPageRows);
    canvas.Clear();
    benchmark::DoNotOptimize(f.PaintPage(canvas));
  }
  state.counters["fills/page"] = static_cast<double>(f.model.FillCount()) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ScrollPage)->Unit(benchmark::kMicrosecond);

void SortBy(benchmark::State& state, bool numeric) {
  Fixture f;
  std::vector<CListSortKey> keys(kRows);
  for (int i = 0; i < kRows; ++i) {
    if (numeric) keys[static_cast<size_t>(i)].value = f.source.pings[static_cast<size_t>(i)];
    else keys[static_cast<size_t>(i)].text = f.source.names[static_cast<size_t>(i)];
  }
  int ascending = 1;
  for (auto _ : state) {
    ascending = !ascending;
    list_SortByKeys(keys, f.source.order, ascending);
    benchmark::DoNotOptimize(f.source.order.data());
  }
}
void BM_SortNumericColumn(benchmark::State& state) { SortBy(state, true); }
void BM_SortTextColumn(benchmark::State& state) { SortBy(state, false); }
BENCHMARK(BM_SortNumericColumn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortTextColumn)->Unit(benchmark::kMillisecond);

// A row changed: the owner updates its data and the rows shown are filled
// and painted again.
void BM_RefillAfterChange(benchmark::State& state) {
  Fixture f;
  CRecordingCanvas canvas(600, 600, 6);
  f.geometry.topIndex = kRows / 2;
  int tick = 0;
  for (auto _ : state) {
    f.source.pings[static_cast<size_t>(f.source.order[kRows / 2 + 3])] = ++tick % 999;
    canvas.Clear();
    benchmark::DoNotOptimize(f.PaintPage(canvas));
  }
}
BENCHMARK(BM_RefillAfterChange)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
