#pragma once
// Implemented by the window side (shell/mainframe_wnd.h); #include "shell/app.h" there.
#include "platform/clock.h"
