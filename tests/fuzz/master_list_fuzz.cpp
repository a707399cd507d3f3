// Arbitrary bytes as a master's list reply, through the list reader and the
// line parser.  The first byte picks the job: a game's list, the music list
// or a submit reply; the rest is the stream.  The list limit is small, so a
// long input also crosses the cut.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/game.h"
#include "core/intern.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "query/masterclient.h"
#include "query/refreshjob.h"

namespace {

constexpr int kLimit = 16;
constexpr size_t kMaxInput = 1 << 14;

void InitOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  str_InternInit();
  srv_InitRegistries();
  atexit([] {
    srv_FreeRegistries();
    srv_FreeAll();
  });
}

// Every line names a new server, and records live until they are all freed:
// start the registries and records again now and then, or memory grows
// without end over a long run.
void ForgetServersNowAndThen() {
  static unsigned runs = 0;
  if (++runs % 2048 != 0) return;
  srv_FreeRegistries();
  srv_FreeAll();  // the interned strings go with the records
  str_InternInit();
  srv_InitRegistries();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InitOnce();
  ForgetServersNowAndThen();
  if (size < 1 || size > kMaxInput) return 0;
  CRefreshJob* job = refresh_CreateJob();
  if (job == nullptr) return 0;
  const uint8_t mode = data[0] % 3;
  job->gameType = mode == 1 ? GAME_MUSIC : GAME_QUAKE3;
  job->treeItemCode = 0x20000000u | static_cast<DWORD>(job->gameType.load());
  job->submitFlag = mode == 2 ? 1 : 0;
  bool cut = false;
  const int lines =
      master_ReadListBytes(job, reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1), kLimit, &cut);
  if (lines > kLimit || (cut && lines != kLimit)) abort();
  refresh_FreeJob(job);
  return 0;
}
