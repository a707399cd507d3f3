#pragma once
// libcurl's process-wide start-up, done once before the first transfer of
// any thread (curl_global_init is not safe to race on every build).
int net_curl_GlobalInit();  // 1 when libcurl is ready
