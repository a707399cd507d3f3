/*
 * Builds a registry of friendly game-type names from the XML game data and answers lookups in it.
 * Loading walks down from games through their "types" groups to single "type" elements, and each
 * usable one becomes an entry that the vector owns and the key map merely points to. Lookups build
 * their keys with the same helpers as loading, so a change of key format must stay in those
 * helpers. Loading doesn't clear the registry, so a second load merges into what is there.
 */
#include "core/gametypes.h"

#include <cstdio>
#include <cstring>

#include "core/game.h"
#include "core/namechars.h"
#include "core/strutil.h"
#include "core/xml.h"
#include "platform/paths.h"

CGameTypeNames g_gameTypeNames;

namespace {

// Game 5, type "CTF" and qualifier "Pro" give "5-ctf|pro"; an empty qualifier gives "5-ctf|", the
// game's general name.
std::string EntryKey(DWORD gameType, const std::string& typeName, const std::string& qualifier) {
  std::string key = std::to_string(gameType) + "-" + typeName + "|" + qualifier;
  str_ToLower(key);
  return key;
}

// The bar directly after the number keeps these keys apart from entry keys, where a dash follows
// it.
std::string ModificationKey(DWORD gameType, const std::string& modification) {
  std::string key = std::to_string(gameType) + "|" + modification;
  str_ToLower(key);
  return key;
}

// The element text of a child, unescaped; empty when the child is missing or
// has no text.
std::string ChildText(CXmlNode* node, const char* name) {
  CXmlNode* child = xml_FindChild(node, name, nullptr);
  if (!child || !child->value) return std::string();
  std::string text = child->value;
  xml_Unescape(&text);
  return text;
}

// The mode takes precedence over the modification as the qualifier. For a key already held, only
// the friendly name is taken over and the new entry is destroyed on return.
void AddEntry(std::unique_ptr<CGameTypeEntry> entry) {
  const std::string& qualifier = entry->mode.empty() ? entry->modification : entry->mode;
  const std::string key = EntryKey(entry->gameType, entry->typeName, qualifier);
  auto found = g_gameTypeNames.keys.find(key);
  if (found != g_gameTypeNames.keys.end() && found->second) {
    // A later element for the same value wins.
    found->second->friendlyName = entry->friendlyName;
    return;
  }
  if (!entry->modification.empty())
    g_gameTypeNames.keys.emplace(ModificationKey(entry->gameType, entry->modification), nullptr);
  // The raw pointer stays valid while the vector grows, because the entry itself lives on the heap
  // and only its owner moves.
  g_gameTypeNames.keys[key] = entry.get();
  g_gameTypeNames.entries.push_back(std::move(entry));
}

// An element needs a friendly name and at least a name or a mode. With a mode alone the type name
// stays empty, giving a key such as "5-|ctf".
void LoadType(CXmlNode* type, DWORD gameType, const std::string& modification) {
  std::unique_ptr<CGameTypeEntry> entry;
  const std::string name = ChildText(type, "name");
  if (!name.empty()) {
    entry.reset(game_NewGameTypeEntry());
    entry->gameType = gameType;
    entry->typeName = name;
    entry->modification = modification;
  }
  const std::string mode = ChildText(type, "mode");
  if (!mode.empty()) {
    if (!entry) {
      entry.reset(game_NewGameTypeEntry());
      entry->gameType = gameType;
      entry->modification = modification;
    }
    entry->mode = mode;
  }
  const std::string friendly = ChildText(type, "friendly_name");
  if (friendly.empty() || !entry) return;
  entry->friendlyName = friendly;
  AddEntry(std::move(entry));
}

void LoadGame(CXmlNode* game) {
  const std::string key = ChildText(game, "name");
  const DWORD gameType = game_IdFromCompactName(key.c_str());
  if (!gameType) return;
  int typesPos = -1;
  while (CXmlNode* types = xml_FindChild(game, "types", &typesPos)) {
    const std::string modification = ChildText(types, "modification");
    int typePos = -1;
    while (CXmlNode* type = xml_FindChild(types, "type", &typePos)) LoadType(type, gameType, modification);
  }
}

}  // namespace

CGameTypeEntry* game_NewGameTypeEntry() { return new CGameTypeEntry(); }

void game_FreeGameTypes() {
  // The keys go first, since they point into the entries.
  g_gameTypeNames.keys.clear();
  g_gameTypeNames.entries.clear();
}

int game_LoadGameTypes() {
  const std::string path = path_ToNative(g_gameDataFolder + "\\gametypes.xml");
  std::unique_ptr<CXmlDocument> document(xml_LoadFile(path.c_str(), 0));
  if (!document) return 0;
  CXmlNode* root = xml_FindTopNode(document.get(), "sorvenix-data");
  CXmlNode* games = xml_FindChild(root, "games", nullptr);
  int gamePos = -1;
  while (CXmlNode* game = xml_FindChild(games, "game", &gamePos)) LoadGame(game);
  return static_cast<int>(g_gameTypeNames.entries.size());
}

int game_LookupGameTypeName(DWORD gameType, const char* typeValue, const char* text, std::string* out) {
  if (!typeValue) return 0;
  const auto& keys = g_gameTypeNames.keys;
  auto found = keys.find(EntryKey(gameType, typeValue, text ? text : ""));
  if (found != keys.end() && found->second) {
    if (out) *out = found->second->friendlyName;
    return 1;
  }
  // Without a text the first lookup already used the general key.
  if (!text || !*text) return 0;
  // A modification the file knows does not fall back to the game's general
  // names: its own list is complete.
  if (keys.count(ModificationKey(gameType, text))) return 0;
  found = keys.find(EntryKey(gameType, typeValue, ""));
  if (found == keys.end() || !found->second) return 0;
  if (out) *out = found->second->friendlyName;
  return 1;
}

// The result tells whether a name was found even when there is no buffer to receive it.
int game_GetGameTypeFriendlyName(DWORD gameType, const char* typeValue, char* buffer, int bufferSize,
                                 const char* text) {
  std::string name;
  const int result = game_LookupGameTypeName(gameType, typeValue, text, &name);
  if (buffer && bufferSize > 0) str_CopyN(buffer, name.c_str(), bufferSize, 0);
  return result;
}
