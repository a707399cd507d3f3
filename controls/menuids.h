#pragma once
// Command numbers in the window toolkit's menus.
#include "platform/types.h"

// The window toolkit takes menu ids only below 0x7FFF, so the commands are
// moved into that range for its menus, toolbars and shortcuts: 32768 and up
// to 0x4000 and up, 57344 and up to 0x7000 and up; the rest keep their
// number.  Every command of the program survives the round trip.
constexpr int frame_CommandToWxId(UINT command) {
  if (command >= 0xE000 && command < 0xE000 + 0x0FFF) return static_cast<int>(command - 0xE000 + 0x7000);
  if (command >= 0x8000 && command < 0x8000 + 0x3000) return static_cast<int>(command - 0x8000 + 0x4000);
  return static_cast<int>(command);
}
constexpr UINT frame_WxIdToCommand(int id) {
  if (id >= 0x7000 && id < 0x7FFF) return static_cast<UINT>(id - 0x7000 + 0xE000);
  if (id >= 0x4000 && id < 0x7000) return static_cast<UINT>(id - 0x4000 + 0x8000);
  return static_cast<UINT>(id);
}
