/*
 * Answers colour lookups from an installed source function or, without one, from a fixed table of
 * 31 entries. The source pointer is atomic, while the listener map and its id counter have no
 * lock. Installing a source notifies nobody: listeners hear of it through syscolor_NotifyChanged.
 */
#include "platform/syscolors.h"

#include <atomic>
#include <map>
#include <vector>

namespace {

constexpr COLORREF kClassic[31] = {
    RGB(212, 208, 200), RGB(58, 110, 165),  RGB(10, 36, 106),   RGB(128, 128, 128), RGB(212, 208, 200),
    RGB(255, 255, 255), RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(255, 255, 255),
    RGB(212, 208, 200), RGB(212, 208, 200), RGB(128, 128, 128), RGB(10, 36, 106),   RGB(255, 255, 255),
    RGB(212, 208, 200), RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0),       RGB(212, 208, 200),
    RGB(255, 255, 255), RGB(64, 64, 64),    RGB(212, 208, 200), RGB(0, 0, 0),       RGB(255, 255, 225),
    RGB(181, 181, 181), RGB(0, 0, 128),     RGB(166, 202, 240), RGB(192, 192, 192), RGB(49, 106, 197),
    RGB(212, 208, 200),
};

std::atomic<SysColorSource> g_source{nullptr};
std::map<int, std::function<void()>> g_listeners;
int g_nextListener = 1;

}  // namespace

COLORREF syscolor_Classic(int index) {
  if (index < 0 || index > 30) return 0;
  return kClassic[index];
}

COLORREF GetSysColor(int index) {
  if (index < 0 || index > 30) return 0;
  const SysColorSource source = g_source.load();
  // The pointer was loaded once, so a source removed between test and call cannot cause a null
  // call. The mask drops the byte above the three channels.
  return source ? (source(index) & 0xFFFFFF) : kClassic[index];
}

void syscolor_SetSource(SysColorSource source) { g_source.store(source); }

COLORREF syscolor_Mix(COLORREF a, COLORREF b, int percent) {
  // Adding 50 rounds to nearest: 50 percent of 255 and 0 gives (12750 + 50) / 100 = 128.
  auto mix = [percent](int x, int y) { return (percent * x + (100 - percent) * y + 50) / 100; };
  return RGB(mix(GetRValue(a), GetRValue(b)), mix(GetGValue(a), GetGValue(b)), mix(GetBValue(a), GetBValue(b)));
}

int syscolor_AddListener(std::function<void()> listener) {
  const int id = g_nextListener++;
  // Ids only rise, so the map's key order is the order of adding.
  g_listeners[id] = std::move(listener);
  return id;
}

void syscolor_RemoveListener(int id) { g_listeners.erase(id); }

void syscolor_NotifyChanged() {
  // A listener may remove itself (or others) while we walk: walk a copy of
  // the ids and skip the ones that are gone.
  std::vector<int> ids;
  for (const auto& entry : g_listeners) ids.push_back(entry.first);
  for (int id : ids) {
    auto it = g_listeners.find(id);
    if (it == g_listeners.end()) continue;
    // The copy keeps the function object alive when the listener erases its own map entry during
    // the call.
    auto listener = it->second;
    listener();
  }
}
