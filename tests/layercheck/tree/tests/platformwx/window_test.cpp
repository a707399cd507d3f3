#include "platform/wx/window.h"
#include "tests/guisupport/gui.h"
