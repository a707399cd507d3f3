/*
 * Finds a resource by type and name in the bytes of a Windows PE file and copies out its data.
 * ReadHeaders collects the section table and the address of the resource directory, RvaToOffset
 * turns such addresses into file offsets, and FindEntry is called once per level of the resource
 * tree. The headers must be read first, since address conversion relies on the sections they fill
 * in. Reads go through CPeBytes, which checks offsets against the file size.
 */
#include "core/peresource.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/packtext.h"

namespace {

constexpr uint32_t kHighBit = 0x80000000u;
constexpr size_t kSectionHeaderBytes = 40;
constexpr size_t kDirectoryBytes = 16;
constexpr size_t kEntryBytes = 8;
// Index of the resource table among the optional header's data directories, which are 8 bytes
// each.
constexpr uint32_t kResourceDirectory = 2;

// The file's bytes, read only through bounded accessors.
class CPeBytes {
 public:
  CPeBytes(const unsigned char* data, size_t size) : m_data(data), m_size(size) {}
  // Testing the offset first keeps the subtraction from wrapping, and comparing this way avoids
  // offset + count, which could overflow.
  bool Has(uint64_t offset, uint64_t count) const { return offset <= m_size && count <= m_size - offset; }
  bool U16(uint64_t offset, uint32_t* value) const {
    if (!Has(offset, 2)) return false;
    *value = m_data[offset] | static_cast<uint32_t>(m_data[offset + 1]) << 8;
    return true;
  }
  bool U32(uint64_t offset, uint32_t* value) const {
    uint32_t low = 0, high = 0;
    if (!U16(offset, &low) || !U16(offset + 2, &high)) return false;
    *value = low | high << 16;
    return true;
  }
  // Does no check of its own: the caller must have established with Has that the bytes are there.
  const unsigned char* At(uint64_t offset) const { return m_data + offset; }

 private:
  const unsigned char* m_data;
  size_t m_size;
};

struct CSection {
  uint32_t virtualAddress = 0;
  uint32_t virtualSize = 0;
  uint32_t rawSize = 0;
  uint32_t rawOffset = 0;
};

struct CImage {
  std::vector<CSection> sections;
  uint32_t resourceRva = 0;
};

// File offset of `count` bytes at the address, when one section's raw data
// holds them all.
bool RvaToOffset(const CImage& image, const CPeBytes& bytes, uint32_t rva, uint32_t count, uint64_t* offset) {
  for (const CSection& section : image.sections) {
    if (rva < section.virtualAddress) continue;
    const uint64_t into = static_cast<uint64_t>(rva) - section.virtualAddress;
    // The 64-bit sum cannot wrap. With a section at address 0x1000, raw size 0x200 and raw offset
    // 0x400, 16 bytes at 0x1010 lie at file offset 0x410, while 16 bytes at 0x11F8 would end at
    // 0x208 and do not fit.
    if (into + count > section.rawSize) continue;
    *offset = section.rawOffset + into;
    // The section header may promise more raw data than the file holds, so the result is checked
    // against the file size too.
    return bytes.Has(*offset, count);
  }
  return false;
}

bool ReadHeaders(const CPeBytes& bytes, CImage* image) {
  uint32_t mz = 0, peOffset = 0, signature = 0;
  if (!bytes.U16(0, &mz) || mz != 0x5A4D || !bytes.U32(0x3C, &peOffset)) return false;
  if (!bytes.U32(peOffset, &signature) || signature != 0x00004550) return false;
  // Widened before adding, because peOffset comes from the file and could wrap in 32 bits. The
  // COFF header follows the 4-byte signature and is 20 bytes long.
  const uint64_t coff = static_cast<uint64_t>(peOffset) + 4;
  uint32_t sectionCount = 0, optionalSize = 0, magic = 0;
  if (!bytes.U16(coff + 2, &sectionCount) || !bytes.U16(coff + 16, &optionalSize)) return false;
  const uint64_t optional = coff + 20;
  if (!bytes.U16(optional, &magic)) return false;
  // PE32 and PE32+ differ in where the data directories begin.
  const uint64_t countAt = magic == 0x10B ? 92 : magic == 0x20B ? 108 : 0;
  if (countAt == 0) return false;
  uint32_t directoryCount = 0;
  if (!bytes.U32(optional + countAt, &directoryCount) || directoryCount <= kResourceDirectory) return false;
  const uint64_t resourceEntry = optional + countAt + 4 + kResourceDirectory * 8;
  // The entry must lie inside the optional header's declared size: for PE32 it starts at 92 + 4 +
  // 16 = 112, so at least 120 bytes are needed.
  if (resourceEntry + 8 > optional + optionalSize) return false;
  if (!bytes.U32(resourceEntry, &image->resourceRva) || image->resourceRva == 0) return false;
  const uint64_t table = optional + optionalSize;
  // The whole table is checked once here, which is why the reads in the loop ignore their results.
  if (!bytes.Has(table, static_cast<uint64_t>(sectionCount) * kSectionHeaderBytes)) return false;
  for (uint32_t i = 0; i < sectionCount; ++i) {
    const uint64_t at = table + i * kSectionHeaderBytes;
    CSection section;
    bytes.U32(at + 8, &section.virtualSize);
    bytes.U32(at + 12, &section.virtualAddress);
    bytes.U32(at + 16, &section.rawSize);
    bytes.U32(at + 20, &section.rawOffset);
    image->sections.push_back(section);
  }
  return true;
}

// The entry's name equals `wanted` (a named entry: a length-prefixed
// UTF-16 string at an offset into the resource section).
bool NameMatches(const CPeBytes& bytes, uint64_t root, uint32_t nameField, const char* wanted) {
  // Without the high bit the field is a numeric id, so an entry identified by number does not
  // match a wanted name.
  if ((nameField & kHighBit) == 0) return false;
  const uint64_t at = root + (nameField & ~kHighBit);
  uint32_t length = 0;
  // The length counts UTF-16 units, not bytes, so the text takes twice as many bytes after the
  // 2-byte length.
  if (!bytes.U16(at, &length) || length != strlen(wanted)) return false;
  for (uint32_t i = 0; i < length; ++i) {
    uint32_t c = 0;
    // Only ASCII is compared; a unit above 0x7F makes the name differ.
    if (!bytes.U16(at + 2 + i * 2, &c) || c > 0x7F) return false;
    if (tolower(static_cast<int>(c)) != tolower(static_cast<unsigned char>(wanted[i]))) return false;
  }
  return true;
}

// The offset field of the directory's entry whose name matches (null
// wanted: the first entry), or false.
bool FindEntry(const CPeBytes& bytes, uint64_t root, uint64_t directory, const char* wanted, uint32_t* target) {
  uint32_t named = 0, ids = 0;
  if (!bytes.U16(directory + 12, &named) || !bytes.U16(directory + 14, &ids)) return false;
  const uint64_t count = static_cast<uint64_t>(named) + ids;
  // Named and id entries form one array, so one check covers both and the entry reads below stay
  // within it.
  if (!bytes.Has(directory + kDirectoryBytes, count * kEntryBytes)) return false;
  for (uint64_t i = 0; i < count; ++i) {
    uint32_t nameField = 0;
    const uint64_t entry = directory + kDirectoryBytes + i * kEntryBytes;
    bytes.U32(entry, &nameField);
    if (wanted && !NameMatches(bytes, root, nameField, wanted)) continue;
    return bytes.U32(entry + 4, target);
  }
  return false;
}

}  // namespace

int pe_FindResource(const unsigned char* data, size_t size, const char* type, const char* name, std::string* out) {
  if (!data || !type || !name || !out) return PE_ERROR_FORMAT;
  const CPeBytes bytes(data, size);
  CImage image;
  if (!ReadHeaders(bytes, &image)) return PE_ERROR_FORMAT;
  uint64_t root = 0;
  if (!RvaToOffset(image, bytes, image.resourceRva, kDirectoryBytes, &root)) return PE_ERROR_FORMAT;
  // Three levels: type, name, language.  Each step must lead to a further
  // directory until the last, which leads to a data entry.
  const char* wanted[] = {type, name, nullptr};
  uint64_t directory = root;
  uint32_t target = 0;
  for (int level = 0; level < 3; ++level) {
    if (!FindEntry(bytes, root, directory, wanted[level], &target)) return PE_ERROR_NO_RESOURCE;
    const bool isDirectory = (target & kHighBit) != 0;
    // Levels 0 and 1 need the high bit set and level 2 needs it clear; the fixed three steps also
    // end the walk when directories point back at each other.
    if (isDirectory != (level < 2)) return PE_ERROR_FORMAT;
    // Offsets in the tree count from the resource root, not from the current directory: 0x80000030
    // leads to root + 0x30. After the last level this is the position of the data entry.
    directory = root + (target & ~kHighBit);
  }
  uint32_t dataRva = 0, dataSize = 0;
  if (!bytes.U32(directory, &dataRva) || !bytes.U32(directory + 4, &dataSize)) return PE_ERROR_FORMAT;
  uint64_t dataOffset = 0;
  // Unlike the offsets in the tree, the data entry holds an image address, so it has to go through
  // the sections again.
  if (!RvaToOffset(image, bytes, dataRva, dataSize, &dataOffset)) return PE_ERROR_FORMAT;
  // The only write to *out, so it keeps its old content on every error.
  out->assign(reinterpret_cast<const char*>(bytes.At(dataOffset)), dataSize);
  return PE_OK;
}

int pe_ReadResourceFile(const char* path, const char* type, const char* name, std::string* out) {
  std::string data;
  if (pack_ReadFileBounded(path, PE_MAX_FILE_BYTES, &data) != 0) return PE_ERROR_READ;
  return pe_FindResource(reinterpret_cast<const unsigned char*>(data.data()), data.size(), type, name, out);
}
