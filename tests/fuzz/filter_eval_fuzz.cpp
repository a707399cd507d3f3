// A rule from the first line evaluated against a server that the other lines describe.
#include "tests/fuzz/filter_fuzz_checks.h"

FILTER_FUZZ_TARGET(CheckEvaluation)
