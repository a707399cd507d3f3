/*
 * Supplies the customize dialog with its lists and edits the shortcuts behind it. The commands
 * side reads the frame's flat menu table: TopMenus finds where each menu starts and
 * AddMenuCommands collects from there. Categories and CommandsOf both name a menu through
 * customize_MenuText, so a category string from the first matches in the second. The keyboard side
 * changes the model's own copy of the shortcut table, and the frame's built-in table is read only
 * by a reset. The format and parse functions carry that table to text and back.
 */
#include "shell/customizemodel.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <set>

#include "platform/vkeys.h"
#include "shell/commandids.h"

namespace {

constexpr const char* kAllCommands = "All Commands";
constexpr const char* kBuiltInMenus = "Built-in Menus";
constexpr const char* kNewMenu = "New Menu";
constexpr size_t kMaxShortcuts = 512;  // a damaged file gives no longer table

// customize_KeyText searches this table before it tries function keys, letters and digits. A key
// in none of these groups shows as a hex code.
const struct {
  int key;
  const char* name;
} kKeyNames[] = {
    {VK_BACK, "Backspace"}, {VK_TAB, "Tab"},         {VK_RETURN, "Enter"},   {VK_ESCAPE, "Esc"},
    {VK_SPACE, "Space"},    {VK_PRIOR, "Page Up"},   {VK_NEXT, "Page Down"}, {VK_END, "End"},
    {VK_HOME, "Home"},      {VK_LEFT, "Left"},       {VK_UP, "Up"},          {VK_RIGHT, "Right"},
    {VK_DOWN, "Down"},      {VK_INSERT, "Insert"},   {VK_DELETE, "Delete"},  {VK_PAUSE, "Pause"},
};

// Reads the decimal number that fills [from, to) completely. from_chars stops at the first
// character it cannot use, so the end check refuses "12x"; an empty range and an overflow fail
// too. A minus sign is accepted, so callers check the range themselves.
bool ReadNumber(const std::string& text, size_t from, size_t to, long* value) {
  if (from >= to) return false;
  const auto result = std::from_chars(text.data() + from, text.data() + to, *value);
  return result.ec == std::errc() && result.ptr == text.data() + to;
}

// The virtual key codes of letters and digits equal their upper-case ASCII codes, so a code can be
// compared with, and printed as, a character.
bool IsLetterOrDigit(int key) { return (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'); }

// The commands of one top-level menu of the menu bar (its sub-menus too).
void AddMenuCommands(size_t start, std::vector<CCustomizeCommand>* out) {
  // start must be the index of a MENU_POPUP entry, as TopMenus returns it; otherwise the depth
  // count does not close at the right end mark.
  const std::vector<CMenuSpec>& menu = frame_MenuBar();
  int depth = 0;
  for (size_t i = start; i < menu.size(); ++i) {
    const CMenuSpec& item = menu[i];
    if (item.kind == MENU_POPUP) ++depth;
    // The popup at start makes the depth 1 and a sub-menu makes it 2, so it falls to 0 just at the
    // end of the menu asked for. The decrement runs for end marks only, because && stops before it
    // otherwise.
    if (item.kind == MENU_END && --depth == 0) return;
    if ((item.kind == MENU_ITEM || item.kind == MENU_CHECK) && item.text)
      out->push_back({item.id, customize_MenuText(item.text)});
  }
}

// The indexes of the top-level menus.
std::vector<size_t> TopMenus() {
  std::vector<size_t> tops;
  int depth = 0;
  const std::vector<CMenuSpec>& menu = frame_MenuBar();
  for (size_t i = 0; i < menu.size(); ++i) {
    // The depth is raised for every popup but compared before the raise, so a sub-menu is counted
    // without being listed as a top menu.
    if (menu[i].kind == MENU_POPUP && depth++ == 0) tops.push_back(i);
    if (menu[i].kind == MENU_END) --depth;
  }
  return tops;
}

}  // namespace

int customize_PageOfCommand(UINT command) {
  switch (command) {
    case ID_CUSTOMIZE:
    case ID_CUSTOMIZE_TOOLBARS: return CUSTOMIZE_TOOLBARS;
    case ID_CUSTOMIZE_MENUS: return CUSTOMIZE_COMMANDS;
    case ID_CUSTOMIZE_KEYBOARD: return CUSTOMIZE_KEYBOARD;
    default: return -1;
  }
}

std::string customize_MenuText(const char* text) {
  std::string out;
  for (const char* p = text ? text : ""; *p; ++p) {
    // A single "&" is dropped, also at the end of the text. Of a pair, the first falls through to
    // the next line, which steps to the second and keeps it: "&Cut && Paste" gives "Cut & Paste".
    if (*p == '&' && p[1] != '&') continue;
    if (*p == '&') ++p;
    out += *p;
  }
  // A text that is nothing but "..." stays, so the name does not become empty.
  if (out.size() > 3 && out.compare(out.size() - 3, 3, "...") == 0) out.resize(out.size() - 3);
  return out;
}

// Modifiers 2, key 88 and command 57 give "2+88=57;". Table order is kept, which matters because
// CommandOfKey takes the first match.
std::string customize_FormatShortcuts(const std::vector<CAccelSpec>& shortcuts) {
  std::string text;
  for (const CAccelSpec& accel : shortcuts)
    text += std::to_string(accel.modifiers) + "+" + std::to_string(accel.virtualKey) + "=" +
            std::to_string(accel.command) + ";";
  return text;
}

int customize_ParseShortcuts(const std::string& text, std::vector<CAccelSpec>* shortcuts) {
  std::vector<CAccelSpec> parsed;
  size_t start = 0;
  // The limit counts accepted entries; malformed ones do not use it up.
  while (start < text.size() && parsed.size() < kMaxShortcuts) {
    size_t end = text.find(';', start);
    // The last entry may lack its ";".
    if (end == std::string::npos) end = text.size();
    // Both searches may run past this entry into a later one. The test below therefore wants plus
    // < equals < end; a separator that is absent gives npos, the largest size_t, and fails the
    // same test.
    const size_t plus = text.find('+', start), equals = text.find('=', start);
    long modifiers = 0, key = 0, command = 0;
    if (plus < equals && equals < end && ReadNumber(text, start, plus, &modifiers) &&
        ReadNumber(text, plus + 1, equals, &key) && ReadNumber(text, equals + 1, end, &command) &&
        modifiers >= 0 && modifiers <= (ACCEL_SHIFT | ACCEL_CTRL | ACCEL_ALT) && key > 0 && key < 256 &&
        command > 0 && command <= 0xFFFF)
      parsed.push_back({static_cast<int>(modifiers), static_cast<int>(key), static_cast<UINT>(command)});
    start = end + 1;
  }
  // The caller's table is untouched up to here, so a failed parse leaves it as it was.
  if (parsed.empty() || !shortcuts) return -1;
  *shortcuts = std::move(parsed);
  return 0;
}

std::string customize_KeyText(int modifiers, int virtualKey) {
  std::string text;
  if (modifiers & ACCEL_CTRL) text += "Ctrl+";
  if (modifiers & ACCEL_ALT) text += "Alt+";
  if (modifiers & ACCEL_SHIFT) text += "Shift+";
  for (const auto& name : kKeyNames)
    if (name.key == virtualKey) return text + name.name;
  // The function key codes are consecutive: VK_F5 - VK_F1 + 1 gives 5, hence "F5".
  if (virtualKey >= VK_F1 && virtualKey <= VK_F24) return text + "F" + std::to_string(virtualKey - VK_F1 + 1);
  if (IsLetterOrDigit(virtualKey)) return text + static_cast<char>(virtualKey);
  char code[16];
  // A key without a name gets its code in two hex digits, so 0xBA shows as "#BA".
  std::snprintf(code, sizeof(code), "#%02X", static_cast<unsigned>(virtualKey & 0xFF));
  return text + code;
}

CCustomizeModel::CCustomizeModel(std::vector<CCustomizeToolbar> toolbars, std::vector<CAccelSpec> shortcuts)
    : m_toolbars(std::move(toolbars)), m_shortcuts(std::move(shortcuts)) {}

void CCustomizeModel::SetToolbarVisible(size_t index, bool visible) {
  if (index < m_toolbars.size()) m_toolbars[index].visible = visible;
}

std::vector<std::string> CCustomizeModel::Categories() {
  std::vector<std::string> categories;
  for (size_t top : TopMenus()) categories.push_back(customize_MenuText(frame_MenuBar()[top].text));
  categories.insert(categories.end(), {kAllCommands, kBuiltInMenus, kNewMenu});
  return categories;
}

std::vector<CCustomizeCommand> CCustomizeModel::CommandsOf(const std::string& category) {
  std::vector<CCustomizeCommand> commands;
  const std::vector<CMenuSpec>& menu = frame_MenuBar();
  // Menus and the new-menu entry are not commands; they carry the id 0.
  if (category == kNewMenu) return {{0, kNewMenu}};
  for (size_t top : TopMenus()) {
    const std::string name = customize_MenuText(menu[top].text);
    if (category == kBuiltInMenus) commands.push_back({0, name});
    if (category == name || category == kAllCommands) AddMenuCommands(top, &commands);
  }
  if (category != kAllCommands) return commands;
  // Each command once, by name.
  std::stable_sort(commands.begin(), commands.end(),
                   [](const CCustomizeCommand& a, const CCustomizeCommand& b) { return a.text < b.text; });
  // A command may stand in several menus under different names. As the list is sorted by now, the
  // name that sorts first is the one that stays.
  std::set<UINT> seen;
  std::erase_if(commands, [&](const CCustomizeCommand& c) { return !seen.insert(c.command).second; });
  return commands;
}

std::vector<std::string> CCustomizeModel::KeysOf(UINT command) const {
  std::vector<std::string> keys;
  for (const CAccelSpec& accel : m_shortcuts)
    if (accel.command == command) keys.push_back(customize_KeyText(accel.modifiers, accel.virtualKey));
  return keys;
}

// The first match wins, since a table read from the layout may hold a key twice.
UINT CCustomizeModel::CommandOfKey(int modifiers, int virtualKey) const {
  for (const CAccelSpec& accel : m_shortcuts)
    if (accel.modifiers == modifiers && accel.virtualKey == virtualKey) return accel.command;
  return 0;
}

long CCustomizeModel::Assign(UINT command, int modifiers, int virtualKey) {
  if (virtualKey <= 0 || virtualKey > 0xFF) return -1;
  // Shift alone does not help a letter or digit, because Shift+A is still typing; Ctrl or Alt must
  // be held.
  if (IsLetterOrDigit(virtualKey) && (modifiers & (ACCEL_CTRL | ACCEL_ALT)) == 0) return -1;
  // The previous owner has to be looked up before the erase, which removes every entry of the key,
  // duplicates included. With Ctrl+X on command 10, assigning it to 20 returns 10; assigning it to
  // 20 again returns 0.
  const UINT previous = CommandOfKey(modifiers, virtualKey);
  std::erase_if(m_shortcuts, [&](const CAccelSpec& a) { return a.modifiers == modifiers && a.virtualKey == virtualKey; });
  m_shortcuts.push_back({modifiers, virtualKey, command});
  return previous == command ? 0 : static_cast<long>(previous);
}

// All three values must match, so a key that now belongs to another command is left alone and the
// result is -1.
int CCustomizeModel::Remove(UINT command, int modifiers, int virtualKey) {
  const size_t before = m_shortcuts.size();
  std::erase_if(m_shortcuts, [&](const CAccelSpec& a) {
    return a.command == command && a.modifiers == modifiers && a.virtualKey == virtualKey;
  });
  return m_shortcuts.size() < before ? 0 : -1;
}

void CCustomizeModel::ResetShortcuts() { m_shortcuts = frame_Accelerators(); }
