#pragma once
#include "core/neighbours/mainframe.h"
