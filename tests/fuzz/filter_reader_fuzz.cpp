// Every offset of arbitrary text read as a token, an operator, an expression and a rule.
#include "tests/fuzz/filter_fuzz_checks.h"

FILTER_FUZZ_TARGET(CheckReader)
