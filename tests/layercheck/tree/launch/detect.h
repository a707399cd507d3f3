#pragma once
#include "filters/events.h"
#include "shell/app.h"
