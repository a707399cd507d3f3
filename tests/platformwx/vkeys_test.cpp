// The toolkit key code to virtual-key table, both ways.
#include "platform/wx/vkeys.h"

#include <gtest/gtest.h>
#include <wx/defs.h>

namespace {

// The mapping is many to one: Return and numpad Enter both give VK_RETURN, and 'z' gives 'Z'
// because virtual keys carry no letter case. Codes without a counterpart must give 0, as the last
// two rows check. The bare numbers count up from a named key: VK_F1 is 0x70, so F12 is 0x70 + 11 =
// 0x7B.
TEST(VKeysTest, FromToolkitKeys) {
  const struct {
    int wx;
    int vk;
  } cases[] = {
      {'A', 'A'},           {'z', 'Z'},
      {'0', '0'},           {'9', '9'},
      {WXK_RETURN, VK_RETURN},
      {WXK_NUMPAD_ENTER, VK_RETURN},
      {WXK_ESCAPE, VK_ESCAPE},
      {WXK_TAB, VK_TAB},
      {WXK_BACK, VK_BACK},
      {WXK_SPACE, VK_SPACE},
      {WXK_DELETE, VK_DELETE},
      {WXK_INSERT, VK_INSERT},
      {WXK_PAGEUP, VK_PRIOR},
      {WXK_PAGEDOWN, VK_NEXT},
      {WXK_NUMPAD_PAGEDOWN, VK_NEXT},
      {WXK_HOME, VK_HOME},
      {WXK_END, VK_END},
      {WXK_LEFT, VK_LEFT},
      {WXK_UP, VK_UP},
      {WXK_RIGHT, VK_RIGHT},
      {WXK_DOWN, VK_DOWN},
      {WXK_NUMPAD_DOWN, VK_DOWN},
      {WXK_F1, VK_F1},
      {WXK_F12, 0x7B},
      {WXK_F24, VK_F24},
      {WXK_NUMPAD0, VK_NUMPAD0},
      {WXK_NUMPAD7, 0x67},
      {WXK_SHIFT, VK_SHIFT},
      {WXK_CONTROL, VK_CONTROL},
      {WXK_ALT, VK_MENU},
      {WXK_MENU, VK_APPS},
      {WXK_ADD, VK_ADD},
      {WXK_NUMPAD_SUBTRACT, VK_SUBTRACT},
      {'-', VK_OEM_MINUS},
      {'.', VK_OEM_PERIOD},
      {'/', VK_OEM_2},
      {'[', VK_OEM_4},
      {'\'', VK_OEM_7},
      {WXK_NONE, 0},
      {WXK_SPECIAL1, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(vk_FromWxKey(c.wx), c.vk) << "wx key " << c.wx;
}

// Not an exact inverse, since several toolkit keys share a virtual key: VK_NEXT comes back as
// WXK_PAGEDOWN, not WXK_NUMPAD_PAGEDOWN. Left and right modifiers fold into one key, and the
// unmapped 0xFF gives 0.
TEST(VKeysTest, BackToToolkitKeysPrefersTheMainKey) {
  const struct {
    int vk;
    int wx;
  } cases[] = {
      {'Q', 'Q'},           {VK_RETURN, WXK_RETURN}, {VK_NEXT, WXK_PAGEDOWN}, {VK_DOWN, WXK_DOWN},
      {0x74, WXK_F5},      {0x63, WXK_NUMPAD3}, {VK_LSHIFT, WXK_SHIFT}, {VK_RCONTROL, WXK_CONTROL},
      {VK_OEM_PLUS, '='},   {VK_OEM_5, '\\'},         {VK_MENU, WXK_ALT},     {0xFF, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(vk_ToWxKey(c.vk), c.wx) << "virtual key " << c.vk;
}

}  // namespace
