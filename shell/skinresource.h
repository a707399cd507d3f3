#pragma once
// The skin resource file of a theme pack extracted into a folder: the skin
// framework reads the skin's INI file line by line and asks for its images
// by name.  GTK has no skin engine, so nothing draws with these yet; the
// reader is here for the frame's theme support.
//
// Threads: window thread only.
#include <cstdio>
#include <string>

#include "platform/types.h"
#include "platform/wx/imaging.h"

// One image of a skin.  A 32-bit bitmap is an alpha bitmap: its fourth
// byte per pixel is kept as the picture's alpha.
class CSkinImage {
 public:
  CSkinImage(HIMAGE image, BOOL alphaBitmap) : m_image(image), m_alphaBitmap(alphaBitmap) {}
  ~CSkinImage() { imlib_Release(m_image); }
  CSkinImage(const CSkinImage&) = delete;
  CSkinImage& operator=(const CSkinImage&) = delete;
  HIMAGE Image() const { return m_image; }
  BOOL IsAlphaBitmap() const { return m_alphaBitmap; }

 private:
  HIMAGE m_image;
  BOOL m_alphaBitmap;
};

// What the skin framework drives, in slot order.
class CSkinManagerResourceFile {
 public:
  virtual ~CSkinManagerResourceFile() = default;
  virtual BOOL Open(const char* resourcePath, const char* iniFileName) = 0;
  virtual BOOL ReadString(std::string* line) = 0;
  virtual void Close() = 0;
  // Null when the image is missing or cannot be loaded; the caller owns it.
  virtual CSkinImage* LoadImage(const char* name) = 0;
};

class CSkinManagerExtResourceFile : public CSkinManagerResourceFile {
 public:
  ~CSkinManagerExtResourceFile() override { Close(); }
  // Opens resource path + "\" + INI file name for reading.
  BOOL Open(const char* resourcePath, const char* iniFileName) override;
  // The next line without its line end; FALSE (and the file closed) at its end.
  BOOL ReadString(std::string* line) override;
  void Close() override;
  CSkinImage* LoadImage(const char* name) override;

  const std::string& ResourcePath() const { return m_resourcePath; }
  const std::string& IniFileName() const { return m_iniFileName; }

 private:
  std::string m_resourcePath;
  std::string m_iniFileName;
  FILE* m_file = nullptr;
};

// The bit count of a BMP file's info header, 0 when the file is no BMP.
int skin_BitmapBitCount(const char* path);
