#include "shell/framelayout.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "core/xml.h"
#include "platform/paths.h"

namespace {

std::string ChildText(CXmlNode* node, const char* name) {
  CXmlNode* child = xml_FindChild(node, name, nullptr);
  std::string text = child && child->value ? child->value : "";
  xml_Unescape(&text);
  return text;
}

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

int WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    done += static_cast<size_t>(n);
  }
  return 0;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string frame_LayoutReadPath(const std::string& configFolder, const std::string& appFolder) {
  const std::string configured = frame_LayoutWritePath(configFolder);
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
  if (!section) return -1;
  layout->commandBars = ChildText(section, "CommandBars");
  layout->dockingPanes = ChildText(section, "DockingPane");
  return 0;
}

int frame_WriteLayoutFile(const std::string& path, const CFrameLayout& layout) {
  if (path.empty()) return -1;
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Settings>\n  <NormalLayout>\n";
  AppendElement(&text, "CommandBars", layout.commandBars);
  AppendElement(&text, "DockingPane", layout.dockingPanes);
  text += "  </NormalLayout>\n</Settings>\n";

  std::string temp = FolderOf(path) + "/.FrameSettingsXXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) return -1;
  int rc = fchmod(fd, S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH);
  if (rc == 0) rc = WriteAll(fd, text);
  if (rc == 0) rc = fsync(fd);
  if (close(fd) != 0) rc = -1;
  if (rc == 0) rc = rename(temp.c_str(), path.c_str());
  if (rc != 0) {
    unlink(temp.c_str());
    return -1;
  }
  return 0;
}
