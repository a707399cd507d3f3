#pragma once
// Pack archives (zip) through minizip.
#include <atomic>
#include <string>
#include <vector>

#include <cstdint>

// What one extraction may write.  A member stops (and fails, leaving no
// file) once it passes memberBytes or `ratio` times its compressed size
// (counted from at least ZIP_RATIO_FLOOR bytes), and so does a member that
// would take everything written past totalBytes.  The bytes actually
// inflated count, not the sizes the archive declares.  ratio 0: no ratio
// check.
constexpr uint64_t ZIP_DEFAULT_MEMBER_BYTES = 256ull << 20;
constexpr uint64_t ZIP_DEFAULT_TOTAL_BYTES = 1ull << 30;
constexpr uint64_t ZIP_DEFAULT_RATIO = 200;
constexpr uint64_t ZIP_RATIO_FLOOR = 1024;
struct CZipLimits {
  uint64_t memberBytes = ZIP_DEFAULT_MEMBER_BYTES;
  uint64_t totalBytes = ZIP_DEFAULT_TOTAL_BYTES;
  uint64_t ratio = ZIP_DEFAULT_RATIO;
};
// For a pack whose unpacked size the caller knows: that size plus an
// eighth and 1 MiB for every cap, no ratio check (the size bounds it).
CZipLimits zip_LimitsForKnownSize(uint64_t unpackedBytes);

// Null limits: the defaults.  The archive must be a regular file.
int zip_HasMember(const char* archive, const char* member);
int zip_ExtractMember(const char* archive, const char* member, const char* outputPath,
                      const CZipLimits* limits = nullptr);
int zip_ExtractAll(const char* archive, const char* destination, const char* onlyMember,
                   std::vector<std::string>* extracted, const std::atomic<int>* cancel,
                   std::vector<std::string>* failed, const CZipLimits* limits = nullptr);
