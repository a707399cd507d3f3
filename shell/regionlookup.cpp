/*
 * Marks each server as searching, then gives them with a prepared job to master_SubmitServers, and
 * puts the saved region ids back if that fails.
 */
#include "shell/regionlookup.h"

#include "core/recordhelpers.h"
#include "core/records.h"
#include "query/masterclient.h"

int frame_StartRegionLookup(const std::vector<CServerRecord*>& servers, RefreshServerCallback callback,
                            void* context) {
  if (servers.empty()) return 0;
  CRefreshJob* job = refresh_CreateJob();
  if (!job) return 0;
  job->serverCallback = callback;
  job->callbackContext = context;
  // Kept by position: before[i] belongs to servers[i] in the undo loop below.
  std::vector<int> before;
  // Marked before the submit, since a mark made later could overwrite a region the other thread
  // has already stored.
  for (CServerRecord* server : servers) {
    before.push_back(server->regionId.load());
    server->regionId.store(REGION_SEARCHING);
    srv_NotifyChanged(server);
  }
  if (master_SubmitServers(job, &servers)) return 1;
  // No thread: the job is gone and no reply will come.
  for (size_t i = 0; i < servers.size(); ++i) {
    servers[i]->regionId.store(before[i]);
    srv_NotifyChanged(servers[i]);
  }
  return 0;
}
