#pragma once
// Connects the modification catalogue's update (core) to the HTTP client
// (query engine): the core may not call the query engine, so the start-up
// installs this download into the catalogue's hook before the update starts.

// Fetches the URL synchronously into the native output path; 1 when the
// whole file arrived and replaced the output, else 0 (the output is then left
// as it was).
int modcat_HttpDownload(const char* url, const char* outputPath);
// modcat_SetDownloadFunction(modcat_HttpDownload).
void modcat_InstallHttpDownload();
