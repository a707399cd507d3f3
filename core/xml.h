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

// Elements nested deeper than this are refused: a document from outside must
// not decide how deep anything that walks the tree goes.
constexpr int XML_MAX_DEPTH = 256;

enum {
  XML_OK = 0,
  XML_ERROR_READ = 1,       // missing, empty, unreadable or too large
  XML_ERROR_MEMORY = 2,
  XML_ERROR_TOO_DEEP = 3,   // elements nested deeper than XML_MAX_DEPTH
};
// A short English text for an XML_ error code.
const char* xml_ErrorText(int error);

// Null on failure, with the reason in *error when error is not null.
CXmlDocument* xml_LoadFile(const char* path, int keepLineEnds, int* error = nullptr);
// Takes ownership of `text` (malloc'ed, length + 1 bytes with a zero at the end)
// on success; on failure the caller still owns it.
CXmlDocument* xml_ParseBuffer(char* text, int length, int keepLineEnds, int* error = nullptr);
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
