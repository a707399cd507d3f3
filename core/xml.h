#pragma once
// The system's own XML reader: one pass over a buffer edited in place, names
// and values point into it.  Attributes become child nodes.  Texts are not
// unescaped; callers unescape what they read.
#include <string>
#include <vector>

struct CXmlNode {
  char* name = nullptr;
  char* value = nullptr;  // null when the element had no text
  std::vector<CXmlNode*> children;
  ~CXmlNode();
};

struct CXmlDocument {
  std::vector<CXmlNode*> nodes;
  char* buffer = nullptr;  // malloc'ed
  ~CXmlDocument();
};

CXmlDocument* xml_LoadFile(const char* path, int keepLineEnds);
// Takes ownership of `text` (malloc'ed, length + 1 bytes with a zero at the end)
// on success; on failure the caller still owns it.
CXmlDocument* xml_ParseBuffer(char* text, int length, int keepLineEnds);
CXmlNode* xml_FindTopNode(CXmlDocument* document, const char* name);
CXmlNode* xml_FindChild(CXmlNode* node, const char* name, int* position);

int xml_Escape(std::string* text);
int xml_Unescape(std::string* text);

struct CXmlTag {
  int kind = 2;  // 1 element tag, 2 anything else
  int endTag = 0;
  int empty = 0;
  std::string text;
  std::vector<std::string> attributeNames;
  std::vector<std::string> attributeValues;
  int length = 0;
};

CXmlTag* xml_ReadTag(const char* start, const char* end);
CXmlTag* xml_NewTag();
void xml_FlattenToPaths(const char* text, int length, std::vector<std::string>* paths,
                        std::vector<std::string>* values);

// Loading and flattening pause 1 ms at fixed intervals so that a worker
// thread reading a large file leaves the processor to others.  Tests that
// parse thousands of texts set 0 (no pause); returns the previous value.
int xml_SetPoliteSleep(int milliseconds);
