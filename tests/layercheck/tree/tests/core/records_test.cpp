#include "core/records.h"
#include "tests/support/tempdir.h"
