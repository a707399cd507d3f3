#pragma once
// Connects the modification catalogue's update (core) to the HTTP client
// (query engine): the core may not call the query engine, so the start-up
// installs this download into the catalogue's hook before the update starts.

#include <cstdint>

// The ceiling of the catalogue's and an icon's download.
constexpr uint64_t MODCAT_DOWNLOAD_MAX_BYTES = 4u << 20;

// Fetches the URL synchronously into the native output path; 1 when the
// whole file arrived and replaced the output, else 0 (the output is then left
// as it was; a body over MODCAT_DOWNLOAD_MAX_BYTES is a failure).
int modcat_HttpDownload(const char* url, const char* outputPath);
// modcat_SetDownloadFunction(modcat_HttpDownload).
void modcat_InstallHttpDownload();
