#pragma once
// A small reader of the resource directory of a PE file (a visual style
// library).  It reads bytes only: no code of the file is ever loaded or
// run.  Every header, directory entry, name and data block is checked
// against the size of the bytes before it is read.
#include <cstddef>
#include <string>

// Files larger than this are not style libraries of ours.
constexpr long long PE_MAX_FILE_BYTES = 64ll << 20;

enum {
  PE_OK = 0,
  PE_ERROR_READ = 1,        // missing, unreadable or too large
  PE_ERROR_FORMAT = 2,      // no PE image, or a header or offset outside the file
  PE_ERROR_NO_RESOURCE = 3  // no resource of that type and name
};

// The bytes of the resource of that type and name (both compared without
// regard to ASCII case; the first language found), into *out.
int pe_FindResource(const unsigned char* data, size_t size, const char* type, const char* name, std::string* out);
// The same for a file (a system path), read whole up to PE_MAX_FILE_BYTES.
int pe_ReadResourceFile(const char* path, const char* type, const char* name, std::string* out);
