#pragma once
// File and folder helpers, the command-line switch test and Base64.  Paths
// are system paths (backslashes allowed); they are made native inside.
#include <cstdint>
#include <string>

#include "platform/types.h"

// Only regular files are read (path_OpenRegularFile): a FIFO or device in a
// file's place gives -1 / 0 at once.
long long util_GetFileSize(const char* path);
int util_GetFileChecksum(const char* path, uint32_t* sum, long long startOffset);
// Creates an empty file exclusively and returns its path (the caller frees
// it with free()); null when none could be created.
char* util_CreateTempFile(const char* prefix);
// Like util_CreateTempFile but in the given folder, so that a later rename
// over a file of that folder is atomic.
std::string util_CreateTempFileIn(const std::string& folder, const char* prefix);
void util_CreateFolderPath(const char* path);
// The local time now, written by strftime's format (at most 63 characters).
std::string util_LocalTimeText(const char* format);
void util_DeleteToRecycleBin(const char* path);
int util_GetMyDocumentsFolder(std::string* out);
int util_FindSwitch(const char* commandLine, const char* sw, char* output, int outputSize, int* position);
int util_HasSwitch(const char* commandLine, const char* sw);
int util_Base64Encode(const BYTE* bytes, int count, char* output, int* size);
int util_Base64Decode(const char* text, BYTE* output, int capacity);
