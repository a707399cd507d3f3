// Arbitrary reads into the remote console's parsers (see rcon_fuzz_checks.h
// for the input layout); a check that does not hold aborts the run.
#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/rcon_fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string fault = rconfuzz::Check(data, size);
  if (!fault.empty()) {
    fprintf(stderr, "%s\n", fault.c_str());
    abort();
  }
  return 0;
}
