#include "query/modcatalogupdate.h"

#include "core/modcatalog.h"
#include "query/httpdownload.h"

int modcat_HttpDownload(const char* url, const char* outputPath) {
  if (!url || !outputPath || !*outputPath) return 0;
  CHttpRequest* request = http_CreateRequest();
  if (!request) return 0;
  if (!http_ParseUrl(request, url)) {
    http_FreeRequest(request);
    return 0;
  }
  request->outputFile = outputPath;
  // the catalogue and its icons are small; an endless answer must not fill the disk
  request->maxBytes = MODCAT_DOWNLOAD_MAX_BYTES;
  return http_Download(request);
}

void modcat_InstallHttpDownload() { modcat_SetDownloadFunction(modcat_HttpDownload); }
