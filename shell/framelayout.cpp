/*
 * Turns the four layout texts into a small XML file and back. Writing escapes each text into its
 * own element and hands the finished document over in one piece; reading finds the section, then
 * copies and unescapes each element. The element names are spelled out in both directions and have
 * to match.
 */
#include "shell/framelayout.h"

#include <memory>

#include "core/xml.h"
#include "platform/filewriter.h"
#include "platform/paths.h"

namespace {

// A missing child and one without a value both give an empty string, so a caller cannot tell them
// apart. Unescaping works on the copy and leaves the document's own text alone.
std::string ChildText(CXmlNode* node, const char* name) {
  CXmlNode* child = xml_FindChild(node, name, nullptr);
  std::string text = child && child->value ? child->value : "";
  xml_Unescape(&text);
  return text;
}

// Only the value is escaped; the name goes out as it is and has to be a valid element name.
void AppendElement(std::string* out, const char* name, const std::string& value) {
  std::string escaped = value;
  xml_Escape(&escaped);
  *out += "    <";
  *out += name;
  *out += ">";
  *out += escaped;
  *out += "</";
  *out += name;
  *out += ">\n";
}

}  // namespace

std::string frame_LayoutReadPath(const std::string& configFolder, const std::string& appFolder) {
  const std::string configured = frame_LayoutWritePath(configFolder);
  // Only existence counts: a file that is there but cannot be parsed is still chosen over the
  // shipped copy.
  if (path_Exists(configured)) return configured;
  return path_ToNative(path_Join(appFolder, std::string("Data\\") + FRAME_SETTINGS_FILE));
}

std::string frame_LayoutWritePath(const std::string& configFolder) {
  return path_ToNative(path_Join(configFolder, FRAME_SETTINGS_FILE));
}

int frame_ReadLayoutFile(const std::string& path, CFrameLayout* layout) {
  if (!layout || path.empty()) return -1;
  std::unique_ptr<CXmlDocument> document(xml_LoadFile(path.c_str(), 0));
  if (!document) return -1;
  CXmlNode* root = xml_FindTopNode(document.get(), FRAME_LAYOUT_ROOT);
  CXmlNode* section = root ? xml_FindChild(root, FRAME_LAYOUT_SECTION, nullptr) : nullptr;
  // The last check stands before the first assignment, which is what leaves the layout untouched
  // on failure. Past it all four texts are replaced, with empty ones for absent elements.
  if (!section) return -1;
  layout->commandBars = ChildText(section, "CommandBars");
  layout->shortcuts = ChildText(section, "Shortcuts");
  layout->options = ChildText(section, "Options");
  layout->dockingPanes = ChildText(section, "DockingPane");
  return 0;
}

int frame_WriteLayoutFile(const std::string& path, const CFrameLayout& layout) {
  if (path.empty()) return -1;
  // The root and section tags are literals here, while the reader looks for FRAME_LAYOUT_ROOT and
  // FRAME_LAYOUT_SECTION; a changed name has to be changed in both.
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Settings>\n  <NormalLayout>\n";
  AppendElement(&text, "CommandBars", layout.commandBars);
  AppendElement(&text, "Shortcuts", layout.shortcuts);
  AppendElement(&text, "Options", layout.options);
  AppendElement(&text, "DockingPane", layout.dockingPanes);
  text += "  </NormalLayout>\n</Settings>\n";

  // the layout is no secret: readable by all, like the copy in the install folder
  return filewriter_Replace(path, text, 0644);
}
