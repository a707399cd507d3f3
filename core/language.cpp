#include "core/language.h"

#include <atomic>
#include <memory>

#include "core/strutil.h"

// Filled once by the start-up thread before any window asks for texts, then
// only read by the window thread; it needs no lock.
CLanguageStrings g_languageStrings;

namespace {

std::atomic<StringResourceLoader> g_stringLoader{nullptr};

// The text of a child element or attribute, unescaped; empty when absent.
std::string ChildText(CXmlNode* node, const char* name) {
  CXmlNode* child = xml_FindChild(node, name, nullptr);
  if (!child || !child->value) return std::string();
  std::string text = child->value;
  xml_Unescape(&text);
  return text;
}

std::string ReadId(CXmlNode* node) {
  std::string id = ChildText(node, "id");
  str_ToLower(id);
  return id;
}

std::string JoinKey(const std::vector<std::string>& ids) {
  std::string key;
  for (size_t i = 0; i < ids.size(); ++i) {
    if (i) key.push_back('.');
    key += ids[i];
  }
  return key;
}

void AddEntry(CXmlNode* node, const std::string& id, const std::vector<std::string>& ids) {
  auto entry = std::make_unique<CLanguageEntry>();
  entry->id = id;
  entry->caption = ChildText(node, "caption");
  entry->title = ChildText(node, "title");
  entry->description = ChildText(node, "description");
  // A later element with the same key wins the lookup; the earlier one stays
  // owned by the array until the table is cleared.
  g_languageStrings.map[JoinKey(ids)] = entry.get();
  g_languageStrings.entries.push_back(entry.release());
}

const CLanguageEntry* FindEntry(const char* key) {
  if (!key) return nullptr;
  auto found = g_languageStrings.map.find(key);
  return found == g_languageStrings.map.end() ? nullptr : found->second;
}

}  // namespace

// Walks the section with a stack of its own, so the depth of a document
// never becomes the depth of the call stack.
void lang_ReadSection(CXmlNode* element, std::vector<std::string>* idStack) {
  if (!element || !idStack) return;
  struct Level {
    CXmlNode* node;
    size_t next;   // the child to visit next
    bool pushed;   // the node's id is on idStack
  };
  std::vector<Level> levels{{element, 0, false}};
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next >= level.node->children.size()) {
      if (level.pushed) idStack->pop_back();
      levels.pop_back();
      continue;
    }
    CXmlNode* child = level.node->children[level.next++];
    const std::string id = ReadId(child);
    if (!id.empty()) {
      idStack->push_back(id);
      AddEntry(child, id, *idStack);
    }
    levels.push_back({child, 0, !id.empty()});
  }
}

int lang_LoadFile(const char* path) {
  std::unique_ptr<CXmlDocument> document(xml_LoadFile(path, 0));
  if (!document) return 0;
  lang_Clear();
  CXmlNode* data = xml_FindChild(xml_FindTopNode(document.get(), "sorvenix-data"), "language_data", nullptr);
  int position = -1;
  std::vector<std::string> ids;
  while (CXmlNode* section = xml_FindChild(data, "section", &position)) {
    ids.clear();
    const std::string id = ReadId(section);
    if (!id.empty()) ids.push_back(id);
    lang_ReadSection(section, &ids);
  }
  return 1;
}

int lang_GetCaption(const char* key, std::string* out) {
  const CLanguageEntry* entry = FindEntry(key);
  if (!entry) return 0;
  if (out) *out = entry->caption;
  return 1;
}

int lang_GetTitleAndDescription(const char* key, std::string* title, std::string* description) {
  const CLanguageEntry* entry = FindEntry(key);
  if (!entry) return 0;
  if (title) *title = entry->title;
  if (description) *description = entry->description;
  return 1;
}

void lang_SetStringLoader(StringResourceLoader loader) { g_stringLoader.store(loader); }

namespace {

std::string LoadKey(unsigned id) {
  StringResourceLoader loader = g_stringLoader.load();
  return loader ? loader(id) : std::string();
}

}  // namespace

int lang_GetCaptionById(unsigned id, std::string* out) {
  const std::string key = LoadKey(id);
  return key.empty() ? 0 : lang_GetCaption(key.c_str(), out);
}

int lang_GetTitleById(unsigned id, std::string* title, std::string* description) {
  const std::string key = LoadKey(id);
  return key.empty() ? 0 : lang_GetTitleAndDescription(key.c_str(), title, description);
}

void lang_Clear() {
  g_languageStrings.map.clear();
  for (CLanguageEntry* entry : g_languageStrings.entries) lang_DestroyEntry(entry);
  g_languageStrings.entries.clear();
}

void lang_Shutdown() { lang_Clear(); }

void lang_DestroyEntry(CLanguageEntry* entry) { delete entry; }
