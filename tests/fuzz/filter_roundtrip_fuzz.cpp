// Rules read from arbitrary text and rules built from the bytes, written and read back.
#include "tests/fuzz/filter_fuzz_checks.h"

FILTER_FUZZ_TARGET(CheckRoundTrip)
