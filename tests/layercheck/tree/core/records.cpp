#include "core/records.h"

#include "core/neighbours/mainframe.h"
#include "platform/clock.h"
