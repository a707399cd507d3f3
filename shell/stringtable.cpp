/*
 * Turns a file of tab-separated ids and keys into a map and answers lookups from it. Loading
 * parses into a local map and swaps it in under g_lock, so a reader sees either the old table or
 * the whole new one, and a file that does not open leaves the old table in place.
 */
#include "shell/stringtable.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>

#include "core/language.h"
#include "platform/resources.h"

namespace {

std::mutex g_lock;
std::map<unsigned, std::string> g_keys;  // under g_lock

std::string KeyOf(unsigned id) { return app_StringKey(id); }

}  // namespace

int app_LoadStringTable(const std::string& path) {
  std::ifstream in(path);
  if (!in) return -1;
  std::map<unsigned, std::string> keys;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const size_t tab = line.find('\t');
    if (tab == std::string::npos || tab == 0 || tab + 1 >= line.size()) continue;
    char* end = nullptr;
    const unsigned long id = std::strtoul(line.c_str(), &end, 10);
    // Parsing must stop exactly at the tab: "12x" before the tab ends at the x, and the line is
    // dropped.
    if (end != line.c_str() + tab || id > 0xFFFFu) continue;
    keys[static_cast<unsigned>(id)] = line.substr(tab + 1);
  }
  std::lock_guard lock(g_lock);
  g_keys = std::move(keys);
  return static_cast<int>(g_keys.size());
}

std::string app_StringKey(unsigned id) {
  std::lock_guard lock(g_lock);
  // Only the low 16 bits count: 65541 finds id 5.
  auto found = g_keys.find(id & 0xFFFFu);
  return found == g_keys.end() ? std::string() : found->second;
}

int app_RegisterStringTable() {
  for (int id : {128, 764, 777, 828})
    res_Register(ResourceKind::kIcon, id, ("icons/" + std::to_string(id) + ".ico").c_str());
  const int read = app_LoadStringTable(res_Root() + "/strings/strings.tsv");
  lang_SetStringLoader(&KeyOf);
  return read;
}
