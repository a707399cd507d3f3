#pragma once
// Pack archives (zip) through minizip.
#include <atomic>
#include <string>
#include <vector>

int zip_HasMember(const char* archive, const char* member);
int zip_ExtractMember(const char* archive, const char* member, const char* outputPath);
int zip_ExtractAll(const char* archive, const char* destination, const char* onlyMember,
                   std::vector<std::string>* extracted, const std::atomic<int>* cancel,
                   std::vector<std::string>* failed);
