#pragma once
// Dialog and window texts looked up by dotted lower-case keys.
#include <string>
#include <unordered_map>
#include <vector>

#include "core/xml.h"

struct CLanguageEntry {
  std::string id;
  std::string caption;
  std::string title;
  std::string description;
};

struct CLanguageStrings {
  std::unordered_map<std::string, CLanguageEntry*> map;
  std::vector<CLanguageEntry*> entries;
};
extern CLanguageStrings g_languageStrings;

int lang_LoadFile(const char* path);
void lang_ReadSection(CXmlNode* element, std::vector<std::string>* idStack);
int lang_GetCaption(const char* key, std::string* out);
int lang_GetTitleAndDescription(const char* key, std::string* title, std::string* description);
// String-table ids resolve through a resource table that the window side
// registers; until then every id gives the empty key.
using StringResourceLoader = std::string (*)(unsigned id);
void lang_SetStringLoader(StringResourceLoader loader);
int lang_GetCaptionById(unsigned id, std::string* out);
int lang_GetTitleById(unsigned id, std::string* title, std::string* description);
void lang_Clear();
void lang_Shutdown();
// Frees the entry together with its four texts.
void lang_DestroyEntry(CLanguageEntry* entry);
