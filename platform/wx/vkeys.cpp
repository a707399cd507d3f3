/*
 * Translates key codes between wxWidgets and Windows virtual keys, and answers key-state queries
 * on top of that. Both directions handle contiguous ranges by arithmetic and search one shared
 * table for the rest, so a new row serves both. Several wx codes may share a virtual key, and the
 * way back takes the first match, so row order matters: WXK_NUMPAD_ENTER becomes VK_RETURN, which
 * goes back to WXK_RETURN.
 */
#include "platform/wx/vkeys.h"

#include <wx/defs.h>
#include <wx/utils.h>

namespace {

// One table row; wx is a WXK_ code or a plain character, and the same vk may stand in several
// rows.
struct KeyPair {
  int wx;
  int vk;
};

// Keys whose codes differ; letters, digits and the function and keypad
// digit ranges are mapped by arithmetic below.
constexpr KeyPair kKeys[] = {
    {WXK_BACK, VK_BACK},
    {WXK_TAB, VK_TAB},
    {WXK_RETURN, VK_RETURN},
    {WXK_ESCAPE, VK_ESCAPE},
    {WXK_SPACE, VK_SPACE},
    {WXK_DELETE, VK_DELETE},
    {WXK_LBUTTON, VK_LBUTTON},
    {WXK_RBUTTON, VK_RBUTTON},
    {WXK_CANCEL, VK_CANCEL},
    {WXK_MBUTTON, VK_MBUTTON},
    {WXK_CLEAR, VK_CLEAR},
    {WXK_SHIFT, VK_SHIFT},
    {WXK_ALT, VK_MENU},
    {WXK_CONTROL, VK_CONTROL},
    {WXK_RAW_CONTROL, VK_CONTROL},
    {WXK_MENU, VK_APPS},
    {WXK_PAUSE, VK_PAUSE},
    {WXK_CAPITAL, VK_CAPITAL},
    {WXK_END, VK_END},
    {WXK_HOME, VK_HOME},
    {WXK_LEFT, VK_LEFT},
    {WXK_UP, VK_UP},
    {WXK_RIGHT, VK_RIGHT},
    {WXK_DOWN, VK_DOWN},
    {WXK_SELECT, VK_SELECT},
    {WXK_PRINT, VK_PRINT},
    {WXK_EXECUTE, VK_EXECUTE},
    {WXK_SNAPSHOT, VK_SNAPSHOT},
    {WXK_INSERT, VK_INSERT},
    {WXK_HELP, VK_HELP},
    {WXK_MULTIPLY, VK_MULTIPLY},
    {WXK_ADD, VK_ADD},
    {WXK_SEPARATOR, VK_SEPARATOR},
    {WXK_SUBTRACT, VK_SUBTRACT},
    {WXK_DECIMAL, VK_DECIMAL},
    {WXK_DIVIDE, VK_DIVIDE},
    {WXK_NUMLOCK, VK_NUMLOCK},
    {WXK_SCROLL, VK_SCROLL},
    {WXK_PAGEUP, VK_PRIOR},
    {WXK_PAGEDOWN, VK_NEXT},
    {WXK_NUMPAD_SPACE, VK_SPACE},
    {WXK_NUMPAD_TAB, VK_TAB},
    {WXK_NUMPAD_ENTER, VK_RETURN},
    {WXK_NUMPAD_HOME, VK_HOME},
    {WXK_NUMPAD_LEFT, VK_LEFT},
    {WXK_NUMPAD_UP, VK_UP},
    {WXK_NUMPAD_RIGHT, VK_RIGHT},
    {WXK_NUMPAD_DOWN, VK_DOWN},
    {WXK_NUMPAD_PAGEUP, VK_PRIOR},
    {WXK_NUMPAD_PAGEDOWN, VK_NEXT},
    {WXK_NUMPAD_END, VK_END},
    {WXK_NUMPAD_BEGIN, VK_CLEAR},
    {WXK_NUMPAD_INSERT, VK_INSERT},
    {WXK_NUMPAD_DELETE, VK_DELETE},
    {WXK_NUMPAD_MULTIPLY, VK_MULTIPLY},
    {WXK_NUMPAD_ADD, VK_ADD},
    {WXK_NUMPAD_SEPARATOR, VK_SEPARATOR},
    {WXK_NUMPAD_SUBTRACT, VK_SUBTRACT},
    {WXK_NUMPAD_DECIMAL, VK_DECIMAL},
    {WXK_NUMPAD_DIVIDE, VK_DIVIDE},
    {WXK_WINDOWS_LEFT, VK_LWIN},
    {WXK_WINDOWS_RIGHT, VK_RWIN},
    {WXK_WINDOWS_MENU, VK_APPS},
    {';', VK_OEM_1},
    {':', VK_OEM_1},
    {'=', VK_OEM_PLUS},
    {'+', VK_OEM_PLUS},
    {',', VK_OEM_COMMA},
    {'<', VK_OEM_COMMA},
    {'-', VK_OEM_MINUS},
    {'_', VK_OEM_MINUS},
    {'.', VK_OEM_PERIOD},
    {'>', VK_OEM_PERIOD},
    {'/', VK_OEM_2},
    {'?', VK_OEM_2},
    {'`', VK_OEM_3},
    {'~', VK_OEM_3},
    {'[', VK_OEM_4},
    {'{', VK_OEM_4},
    {'\\', VK_OEM_5},
    {'|', VK_OEM_5},
    {']', VK_OEM_6},
    {'}', VK_OEM_6},
    {'\'', VK_OEM_7},
    {'"', VK_OEM_7},
    {WXK_NUMPAD_EQUAL, VK_OEM_PLUS},
};

}  // namespace

// Letters of either case give the capital's code: 'c' (99) becomes 99 - 97 + 65 = 67, which is
// 'C'. A key without a row, such as '!', gives 0.
int vk_FromWxKey(int key) {
  if (key >= 'A' && key <= 'Z') return key;
  if (key >= 'a' && key <= 'z') return key - 'a' + 'A';
  if (key >= '0' && key <= '9') return key;
  if (key >= WXK_F1 && key <= WXK_F24) return VK_F1 + (key - WXK_F1);
  if (key >= WXK_NUMPAD0 && key <= WXK_NUMPAD9) return VK_NUMPAD0 + (key - WXK_NUMPAD0);
  // The four keypad function keys fold onto F1 to F4, so the way back gives WXK_F1, not
  // WXK_NUMPAD_F1.
  if (key >= WXK_NUMPAD_F1 && key <= WXK_NUMPAD_F4) return VK_F1 + (key - WXK_NUMPAD_F1);
  for (const KeyPair& pair : kKeys) {
    if (pair.wx == key) return pair.vk;
  }
  return 0;
}

int vk_ToWxKey(int vk) {
  // Only capitals count as letters here, because the lower-case range overlaps other virtual keys:
  // 0x61 is 'a' as a character but VK_NUMPAD1 as a virtual key, and the keypad range below takes
  // it.
  if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) return vk;
  if (vk >= VK_F1 && vk <= VK_F24) return WXK_F1 + (vk - VK_F1);
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return WXK_NUMPAD0 + (vk - VK_NUMPAD0);
  // Left and right variants share one wx code, so GetKeyState cannot tell the two sides apart.
  if (vk == VK_LSHIFT || vk == VK_RSHIFT) return WXK_SHIFT;
  if (vk == VK_LCONTROL || vk == VK_RCONTROL) return WXK_CONTROL;
  if (vk == VK_LMENU || vk == VK_RMENU) return WXK_ALT;
  // The first row for a virtual key is its main key (the table lists the
  // main keys before the keypad and shifted variants).
  for (const KeyPair& pair : kKeys) {
    if (pair.vk == vk && pair.vk != 0) return pair.wx;
  }
  return 0;
}

// The result is 0 or 0x8000. As a short the latter is negative, so callers may test the high bit
// or test for less than zero; the low bit is never set.
short GetKeyState(int vk) {
  const int key = vk_ToWxKey(vk);
  if (!key) return 0;
  switch (key) {
    case WXK_SHIFT:
    case WXK_CONTROL:
    case WXK_ALT:
    case WXK_CAPITAL:
    case WXK_NUMLOCK:
    case WXK_SCROLL:
      break;
    default:
      // Letters and digits are asked for as well; other keys, the arrows for example, give 0
      // without asking the toolkit.
      if (key >= 'A' && key <= 'Z') break;
      if (key >= '0' && key <= '9') break;
      return 0;
  }
  return wxGetKeyState(static_cast<wxKeyCode>(key)) ? static_cast<short>(0x8000) : 0;
}
