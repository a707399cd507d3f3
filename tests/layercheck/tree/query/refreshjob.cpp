#include "query/refreshjob.h"

#include "core/neighbours/mainframe.h"
#include "platform/clock.h"
#include "query/stopflags.h"
