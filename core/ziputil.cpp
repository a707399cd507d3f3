#include "core/ziputil.h"

#include <minizip/unzip.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/fileutil.h"
#include "core/strutil.h"
#include "platform/filewriter.h"
#include "platform/paths.h"

namespace {

constexpr size_t kMemberPiece = 8192;
constexpr size_t kExtractAllPiece = 16768;

// minizip opens with fopen, which waits on a FIFO: only a regular file is
// handed to it.
unzFile OpenArchive(const char* path) {
  if (!path) return nullptr;
  const std::string native = path_ToNative(path);
  const int fd = path_OpenRegularFile(native);
  if (fd < 0) return nullptr;
  close(fd);
  return unzOpen64(native.c_str());
}

class Archive {
 public:
  explicit Archive(const char* path) : m_zip(OpenArchive(path)) {}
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

enum class Extraction { kDone, kNoOutput, kNoMember, kBroken, kCancelled, kTooLarge };

// The bytes one extraction has left, over all its members.
struct Budget {
  CZipLimits limits;
  uint64_t written = 0;
};

// What the current member may inflate to: its own cap, its share of the
// ratio and what is left of the total, whichever is least.
uint64_t MemberAllowance(unzFile zip, const Budget& budget) {
  unz_file_info64 info{};
  if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return 0;
  uint64_t allowance = budget.limits.memberBytes;
  if (budget.limits.ratio != 0) {
    const uint64_t base = std::max<uint64_t>(info.compressed_size, ZIP_RATIO_FLOOR);
    const uint64_t byRatio = base > UINT64_MAX / budget.limits.ratio ? UINT64_MAX : base * budget.limits.ratio;
    allowance = std::min(allowance, byRatio);
  }
  const uint64_t left = budget.written < budget.limits.totalBytes ? budget.limits.totalBytes - budget.written : 0;
  return std::min(allowance, left);
}

Extraction CopyMember(unzFile zip, CReplacementFile* output, size_t pieceSize, const std::atomic<int>* cancel,
                      Budget* budget) {
  const uint64_t allowance = MemberAllowance(zip, *budget);
  if (unzOpenCurrentFile(zip) != UNZ_OK) return Extraction::kNoMember;
  std::vector<char> piece(pieceSize);
  uint64_t copied = 0;
  bool broken = false;
  for (;;) {
    if (Cancelled(cancel)) {
      unzCloseCurrentFile(zip);
      return Extraction::kCancelled;
    }
    const int got = unzReadCurrentFile(zip, piece.data(), static_cast<unsigned>(piece.size()));
    if (got == 0) break;
    // A member past its allowance is a bomb or not what the caller expected:
    // it fails before more of it reaches the disk.
    if (got > 0 && static_cast<uint64_t>(got) > allowance - copied) {
      unzCloseCurrentFile(zip);
      return Extraction::kTooLarge;
    }
    if (got > 0) copied += static_cast<uint64_t>(got);
    if (got < 0 || output->Write(piece.data(), static_cast<size_t>(got)) != 0) {
      broken = true;
      break;
    }
  }
  // minizip checks the CRC only when the member was read to its declared
  // size; a data stream that ends early would otherwise pass as whole.
  if (!broken && unzeof(zip) != 1) broken = true;
  if (unzCloseCurrentFile(zip) != UNZ_OK) broken = true;
  budget->written += copied;
  return broken ? Extraction::kBroken : Extraction::kDone;
}

Extraction ExtractCurrent(unzFile zip, const std::string& target, size_t pieceSize, const std::atomic<int>* cancel,
                          Budget* budget) {
  // A member replaces the target in one rename, so a failed one leaves the
  // target as it was; it keeps the mode its user gave the target.
  CReplacementFile output;
  if (output.Open(target, filewriter_ModeOf(target, 0644)) != 0) return Extraction::kNoOutput;
  const Extraction copied = CopyMember(zip, &output, pieceSize, cancel, budget);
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

Budget BudgetOf(const CZipLimits* limits) {
  Budget budget;
  if (limits) budget.limits = *limits;
  return budget;
}

}  // namespace

CZipLimits zip_LimitsForKnownSize(uint64_t unpackedBytes) {
  const uint64_t margin = unpackedBytes / 8 + (1ull << 20);
  const uint64_t cap = unpackedBytes > UINT64_MAX - margin ? UINT64_MAX : unpackedBytes + margin;
  CZipLimits limits;
  limits.memberBytes = cap;
  limits.totalBytes = cap;
  limits.ratio = 0;
  return limits;
}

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

int zip_ExtractMember(const char* archive, const char* member, const char* outputPath, const CZipLimits* limits) {
  if (!member || !outputPath) return 0;
  Archive zip(archive);
  if (!zip.Get() || !FindMember(zip.Get(), member)) return 0;
  Budget budget = BudgetOf(limits);
  return ExtractCurrent(zip.Get(), path_ToNative(outputPath), kMemberPiece, nullptr, &budget) == Extraction::kDone
             ? 1
             : 0;
}

int zip_ExtractAll(const char* archive, const char* destination, const char* onlyMember,
                   std::vector<std::string>* extracted, const std::atomic<int>* cancel,
                   std::vector<std::string>* failed, const CZipLimits* limits) {
  if (!destination) return 0;
  Archive zip(archive);
  if (!zip.Get()) return 0;
  Budget budget = BudgetOf(limits);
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
    const Extraction outcome = ExtractCurrent(zip.Get(), nativeTarget, kExtractAllPiece, cancel, &budget);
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
