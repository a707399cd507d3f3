/*
 * Reads a skin from a folder. Open remembers the folder and opens the INI file in it, ReadString
 * hands out lines until the end closes that file, and LoadImage looks in the remembered folder, so
 * it needs an earlier Open but not a file that is still open.
 */
#include "shell/skinresource.h"

#include <unistd.h>

#include <new>

#include "platform/paths.h"

namespace {

std::string InFolder(const std::string& folder, const char* name) {
  return path_ToNative(folder + "\\" + (name ? name : ""));
}

}  // namespace

int skin_BitmapBitCount(const char* path) {
  if (!path) return 0;
  const int fd = path_OpenRegularFile(path_ToNative(path));
  if (fd < 0) return 0;
  unsigned char header[30];
  const ssize_t got = read(fd, header, sizeof header);
  close(fd);
  if (got != static_cast<ssize_t>(sizeof header) || header[0] != 'B' || header[1] != 'M') return 0;
  // The count is stored low byte first: bytes 32 and 0 give 32.
  return header[28] | header[29] << 8;
}

BOOL CSkinManagerExtResourceFile::Open(const char* resourcePath, const char* iniFileName) {
  Close();
  m_resourcePath = resourcePath ? resourcePath : "";
  m_iniFileName = iniFileName ? iniFileName : "";
  const int fd = path_OpenRegularFile(InFolder(m_resourcePath, iniFileName));
  m_file = fd >= 0 ? fdopen(fd, "rb") : nullptr;
  // fdopen takes over the descriptor only when it succeeds.
  if (!m_file && fd >= 0) close(fd);
  return m_file ? TRUE : FALSE;
}

BOOL CSkinManagerExtResourceFile::ReadString(std::string* line) {
  if (!m_file || !line) return FALSE;
  line->clear();
  // Reading one character ahead tells the file's end from an empty line, and a last line without a
  // line feed is still returned.
  int c = std::fgetc(m_file);
  if (c == EOF) {
    Close();
    return FALSE;
  }
  for (; c != EOF && c != '\n'; c = std::fgetc(m_file)) line->push_back(static_cast<char>(c));
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return TRUE;
}

void CSkinManagerExtResourceFile::Close() {
  if (m_file) std::fclose(m_file);
  m_file = nullptr;
}

CSkinImage* CSkinManagerExtResourceFile::LoadImage(const char* name) {
  if (!name) return nullptr;
  const std::string path = InFolder(m_resourcePath, name);
  if (!path_Exists(path) || path_IsDirectory(path)) return nullptr;
  HIMAGE image = imlib_LoadFile(path.c_str());
  if (!image) return nullptr;
  const BOOL alpha = skin_BitmapBitCount(path.c_str()) == 32 ? TRUE : FALSE;
  CSkinImage* skinImage = new (std::nothrow) CSkinImage(image, alpha);
  // The image object releases the picture in its destructor; without one it must be released here.
  if (!skinImage) imlib_Release(image);
  return skinImage;
}
