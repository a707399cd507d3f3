#include "core/ziputil.h"

#include <minizip/unzip.h>

#include <cstdio>
#include <vector>

#include "core/fileutil.h"
#include "core/strutil.h"
#include "platform/filewriter.h"
#include "platform/paths.h"

namespace {

constexpr size_t kMemberPiece = 8192;
constexpr size_t kExtractAllPiece = 16768;

class Archive {
 public:
  explicit Archive(const char* path) : m_zip(path ? unzOpen(path_ToNative(path).c_str()) : nullptr) {}
  ~Archive() {
    if (m_zip) unzClose(m_zip);
  }
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;
  unzFile Get() const { return m_zip; }

 private:
  unzFile m_zip;
};

bool Cancelled(const std::atomic<int>* cancel) { return cancel && cancel->load() == 1; }

// Read at its full length: a name is never cut short into another name.
bool CurrentMemberName(unzFile zip, std::string* name) {
  unz_file_info info{};
  if (unzGetCurrentFileInfo(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
  std::vector<char> buffer(info.size_filename + 1, 0);
  if (unzGetCurrentFileInfo(zip, &info, buffer.data(), info.size_filename, nullptr, 0, nullptr, 0) != UNZ_OK)
    return false;
  name->assign(buffer.data());
  return true;
}

// Positions the archive on the first member of that name (ASCII case ignored).
bool FindMember(unzFile zip, const char* member) {
  for (int status = unzGoToFirstFile(zip); status == UNZ_OK; status = unzGoToNextFile(zip)) {
    std::string name;
    if (CurrentMemberName(zip, &name) && str_Equal(name.c_str(), member, 0)) return true;
  }
  return false;
}

enum class Extraction { kDone, kNoOutput, kNoMember, kBroken, kCancelled };

Extraction CopyMember(unzFile zip, CReplacementFile* output, size_t pieceSize, const std::atomic<int>* cancel) {
  if (unzOpenCurrentFile(zip) != UNZ_OK) return Extraction::kNoMember;
  std::vector<char> piece(pieceSize);
  bool broken = false;
  for (;;) {
    if (Cancelled(cancel)) {
      unzCloseCurrentFile(zip);
      return Extraction::kCancelled;
    }
    const int got = unzReadCurrentFile(zip, piece.data(), static_cast<unsigned>(piece.size()));
    if (got == 0) break;
    if (got < 0 || output->Write(piece.data(), static_cast<size_t>(got)) != 0) {
      broken = true;
      break;
    }
  }
  // minizip checks the CRC only when the member was read to its declared
  // size; a data stream that ends early would otherwise pass as whole.
  if (!broken && unzeof(zip) != 1) broken = true;
  if (unzCloseCurrentFile(zip) != UNZ_OK) broken = true;
  return broken ? Extraction::kBroken : Extraction::kDone;
}

Extraction ExtractCurrent(unzFile zip, const std::string& target, size_t pieceSize, const std::atomic<int>* cancel) {
  // A member replaces the target in one rename, so a failed one leaves the
  // target as it was; it keeps the mode its user gave the target.
  CReplacementFile output;
  if (output.Open(target, filewriter_ModeOf(target, 0644)) != 0) return Extraction::kNoOutput;
  const Extraction copied = CopyMember(zip, &output, pieceSize, cancel);
  if (copied != Extraction::kDone) return copied;
  if (Cancelled(cancel)) return Extraction::kCancelled;
  return output.Commit() == 0 ? Extraction::kDone : Extraction::kBroken;
}

// Names come from the archive: none may reach outside the destination folder.
bool IsSafeMemberName(const std::string& name) {
  if (name.empty() || name[0] == '/') return false;
  if (name.find(':') != std::string::npos) return false;  // a drive letter
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  return true;
}

std::string SlashedMemberName(std::string name) {
  for (char& c : name)
    if (c == '\\') c = '/';
  return name;
}

std::string TargetPath(const char* destination, const std::string& member) {
  std::string target = destination;
  if (target.empty() || (target.back() != '/' && target.back() != '\\')) target.push_back('/');
  return target + member;
}

}  // namespace

int zip_HasMember(const char* archive, const char* member) {
  if (!member) return 0;
  Archive zip(archive);
  if (!zip.Get()) return 0;
  for (int status = unzGoToFirstFile(zip.Get()); status == UNZ_OK; status = unzGoToNextFile(zip.Get())) {
    std::string name;
    if (!CurrentMemberName(zip.Get(), &name) || !str_Equal(name.c_str(), member, 0)) continue;
    if (unzOpenCurrentFile(zip.Get()) == UNZ_OK) {
      unzCloseCurrentFile(zip.Get());
      return 1;
    }
  }
  return 0;
}

int zip_ExtractMember(const char* archive, const char* member, const char* outputPath) {
  if (!member || !outputPath) return 0;
  Archive zip(archive);
  if (!zip.Get() || !FindMember(zip.Get(), member)) return 0;
  return ExtractCurrent(zip.Get(), path_ToNative(outputPath), kMemberPiece, nullptr) == Extraction::kDone ? 1 : 0;
}

int zip_ExtractAll(const char* archive, const char* destination, const char* onlyMember,
                   std::vector<std::string>* extracted, const std::atomic<int>* cancel,
                   std::vector<std::string>* failed) {
  if (!destination) return 0;
  Archive zip(archive);
  if (!zip.Get()) return 0;
  int result = 1;
  for (int status = unzGoToFirstFile(zip.Get()); status == UNZ_OK && !Cancelled(cancel);
       status = unzGoToNextFile(zip.Get())) {
    std::string stored;
    if (!CurrentMemberName(zip.Get(), &stored)) {
      result = 0;
      continue;
    }
    const std::string member = SlashedMemberName(stored);
    if (!IsSafeMemberName(member)) {
      result = 0;
      continue;
    }
    if (onlyMember && *onlyMember && !str_Equal(stored.c_str(), onlyMember, 0)) continue;
    const std::string target = TargetPath(destination, member);
    util_CreateFolderPath(target.c_str());
    if (member.back() == '/') continue;  // a folder entry
    const std::string nativeTarget = path_ToNative(target);
    const Extraction outcome = ExtractCurrent(zip.Get(), nativeTarget, kExtractAllPiece, cancel);
    if (outcome == Extraction::kCancelled) break;
    if (outcome == Extraction::kDone) {
      if (extracted) extracted->push_back(nativeTarget);
      continue;
    }
    result = 0;
    if (outcome != Extraction::kNoOutput && failed) failed->push_back(nativeTarget);
  }
  return result;
}
