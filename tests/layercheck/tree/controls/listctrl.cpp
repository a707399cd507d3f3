#include "controls/listctrl.h"

#include <wx/listctrl.h>

#include "core/records.h"
#include "platform/wx/window.h"
#include "query/refreshjob.h"
