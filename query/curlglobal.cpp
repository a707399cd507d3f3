/*
 * Runs libcurl's start-up once and gives every caller that first result, failure included.
 */
#include "query/curlglobal.h"

#include <curl/curl.h>

#include <mutex>

int net_curl_GlobalInit() {
  static std::once_flag once;
  static CURLcode result = CURLE_FAILED_INIT;
  std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
  return result == CURLE_OK ? 1 : 0;
}
