/*
 * pe_BuildImage puts the headers in the first 0x200 bytes and appends the section from
 * ResourceSection. That one fixes the places of all directories and data entries first, then lets
 * names and data grow behind them. Directory links are offsets from the section's start, while
 * data entries hold image addresses and so add kSectionRva. Put16 and Put32 write little-endian
 * and extend the string when needed.
 */
#pragma once
// Builds a minimal resource-only PE image (one ".rsrc" section) for tests:
// named resource types and names, one language each, so a reader of the
// resource directory can be checked on bytes composed in the test.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

struct PeResource {
  std::string type;
  std::string name;
  std::string data;
};

namespace pebuilder {

inline void Put16(std::string& out, size_t at, uint32_t value) {
  if (out.size() < at + 2) out.resize(at + 2, '\0');
  out[at] = static_cast<char>(value & 0xFF);
  out[at + 1] = static_cast<char>(value >> 8 & 0xFF);
}
inline void Put32(std::string& out, size_t at, uint32_t value) {
  Put16(out, at, value & 0xFFFF);
  Put16(out, at + 2, value >> 16);
}
inline size_t Align(size_t value, size_t to) { return (value + to - 1) / to * to; }

constexpr uint32_t kSectionRva = 0x1000;
// The headers must end before this; with the wide optional header the section table ends at 0x170.
constexpr uint32_t kRawOffset = 0x200;

// The ".rsrc" section's bytes: directories, data entries, names, data.
inline std::string ResourceSection(const std::vector<PeResource>& resources) {
  std::vector<std::string> types;
  // Each type is kept once, in order of first appearance; repeated names are not merged.
  for (const PeResource& r : resources)
    if (std::find(types.begin(), types.end(), r.type) == types.end()) types.push_back(r.type);
  std::string out;
  // A directory is a 16-byte header plus 8 bytes per entry: with two types the first type
  // directory starts at 32.
  size_t at = 16 + 8 * types.size();
  std::vector<size_t> typeDirs;
  for (const std::string& type : types) {
    typeDirs.push_back(at);
    size_t names = 0;
    for (const PeResource& r : resources) names += r.type == type;
    at += 16 + 8 * names;
  }
  const size_t langDirs = at;
  at += 24 * resources.size();
  const size_t dataEntries = at;
  at += 16 * resources.size();
  // Appends a 16-bit length and the name widened to 16-bit units, and returns its offset with the
  // high bit set, which marks a name instead of a number. "ab" takes 6 bytes, so the next name
  // starts 8 further on.
  auto putName = [&](const std::string& name) {
    const size_t where = at;
    Put16(out, where, static_cast<uint32_t>(name.size()));
    for (size_t i = 0; i < name.size(); ++i) Put16(out, where + 2 + 2 * i, static_cast<unsigned char>(name[i]));
    at = Align(where + 2 + 2 * name.size(), 4);
    return static_cast<uint32_t>(where) | 0x80000000u;
  };
  Put16(out, 12, static_cast<uint32_t>(types.size()));
  for (size_t t = 0; t < types.size(); ++t) {
    Put32(out, 16 + 8 * t, putName(types[t]));
    // Here the high bit means that the entry leads to another directory.
    Put32(out, 16 + 8 * t + 4, static_cast<uint32_t>(typeDirs[t]) | 0x80000000u);
    size_t slot = 0;
    Put16(out, typeDirs[t] + 12, 0);
    for (size_t i = 0; i < resources.size(); ++i) {
      if (resources[i].type != types[t]) continue;
      const size_t entry = typeDirs[t] + 16 + 8 * slot++;
      Put32(out, entry, putName(resources[i].name));
      Put32(out, entry + 4, static_cast<uint32_t>(langDirs + 24 * i) | 0x80000000u);
    }
    Put16(out, typeDirs[t] + 12, static_cast<uint32_t>(slot));
  }
  for (size_t i = 0; i < resources.size(); ++i) {
    const size_t lang = langDirs + 24 * i;
    // Languages are numbered entries, counted at offset 14; named ones are counted at 12.
    Put16(out, lang + 14, 1);
    Put32(out, lang + 16, 0x409);
    Put32(out, lang + 20, static_cast<uint32_t>(dataEntries + 16 * i));
  }
  for (size_t i = 0; i < resources.size(); ++i) {
    at = Align(at, 4);
    Put32(out, dataEntries + 16 * i, kSectionRva + static_cast<uint32_t>(at));
    Put32(out, dataEntries + 16 * i + 4, static_cast<uint32_t>(resources[i].data.size()));
    // The alignment may have moved at past the end, where replace would throw, so the string grows
    // first.
    out.resize(std::max(out.size(), at + resources[i].data.size()), '\0');
    out.replace(at, resources[i].data.size(), resources[i].data);
    at += resources[i].data.size();
  }
  out.resize(Align(std::max(out.size(), at), 0x200), '\0');
  return out;
}

}  // namespace pebuilder

// A whole image: PE32, or PE32+ when wide.
inline std::string pe_BuildImage(const std::vector<PeResource>& resources, bool wide = false) {
  using namespace pebuilder;
  const std::string section = ResourceSection(resources);
  std::string image(kRawOffset, '\0');
  image[0] = 'M';
  image[1] = 'Z';
  Put32(image, 0x3C, 0x40);
  Put32(image, 0x40, 0x00004550);
  const size_t coff = 0x44;
  const uint32_t optionalSize = wide ? 240 : 224;
  Put16(image, coff, wide ? 0x8664 : 0x14C);
  Put16(image, coff + 2, 1);
  Put16(image, coff + 16, optionalSize);
  Put16(image, coff + 18, 0x2102);
  const size_t optional = coff + 20;
  Put16(image, optional, wide ? 0x20B : 0x10B);
  // PE32+ has wider fields ahead of the directory count, which moves it from 92 to 108.
  const size_t countAt = optional + (wide ? 108 : 92);
  Put32(image, countAt, 16);
  // Directory entry 2 is the resource table, at 8 bytes per entry.
  Put32(image, countAt + 4 + 2 * 8, kSectionRva);
  Put32(image, countAt + 4 + 2 * 8 + 4, static_cast<uint32_t>(section.size()));
  const size_t table = optional + optionalSize;
  image.replace(table, 5, ".rsrc");
  Put32(image, table + 8, static_cast<uint32_t>(section.size()));
  Put32(image, table + 12, kSectionRva);
  Put32(image, table + 16, static_cast<uint32_t>(section.size()));
  Put32(image, table + 20, kRawOffset);
  image.resize(kRawOffset, '\0');
  return image + section;
}
