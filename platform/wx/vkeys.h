#pragma once
// The table between the toolkit's key codes and the virtual keys of
// platform/vkeys.h.
#include "platform/vkeys.h"

// The window side's key code for a virtual key and back (0 when there is
// none).
int vk_FromWxKey(int wxKeyCode);
int vk_ToWxKey(int virtualKey);
// Whether the key is down now (high bit set, like GetKeyState); only the
// modifier and lock keys are known on every platform.
short GetKeyState(int virtualKey);
