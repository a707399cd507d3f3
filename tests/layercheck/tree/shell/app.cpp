#include "shell/app.h"

#include "controls/listctrl.h"
#include "filters/events.h"
#include "launch/detect.h"
#include "platform/wx/window.h"
#include "query/refreshjob.h"
