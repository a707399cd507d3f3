#pragma once
#include <wx/window.h>

#include "platform/clock.h"
