#include "shell/app.h"
#include "tests/query/qstat_runner.h"
