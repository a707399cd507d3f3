#pragma once
// Writes zip archives for tests with minizip's writer, so each fixture pack
// is composed in the test that uses it.
#include <minizip/zip.h>
#include <zlib.h>

#include <string>
#include <vector>

struct ZipMember {
  std::string name;
  std::string data;
};

// True when the archive was written.
inline bool zipbuilder_Write(const std::string& path, const std::vector<ZipMember>& members) {
  zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
  if (!zip) return false;
  bool ok = true;
  for (const ZipMember& m : members) {
    zip_fileinfo info{};
    ok = ok && zipOpenNewFileInZip(zip, m.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                   Z_DEFAULT_COMPRESSION) == ZIP_OK;
    ok = ok && zipWriteInFileInZip(zip, m.data.data(), static_cast<unsigned>(m.data.size())) == ZIP_OK;
    ok = ok && zipCloseFileInZip(zip) == ZIP_OK;
  }
  return zipClose(zip, nullptr) == ZIP_OK && ok;
}
