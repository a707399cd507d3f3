#pragma once
// The customize dialog without windows: its pages, the toolbars it shows or
// hides, the command categories of the menu bar and the keyboard shortcuts
// it edits.  The frame keeps the result in the layout's "CommandBars" (the
// toolbars) and "Shortcuts" (the shortcut table).
#include <string>
#include <vector>

#include "platform/types.h"
#include "shell/frametables.h"

enum { CUSTOMIZE_TOOLBARS = 0, CUSTOMIZE_COMMANDS = 1, CUSTOMIZE_KEYBOARD = 2, CUSTOMIZE_OPTIONS = 3 };

// The page a command opens the dialog on: Toolbars and Customize the first,
// Menus the commands page, Keyboard Shortcuts the keyboard page; -1 for
// any other command.
int customize_PageOfCommand(UINT command);

// "Shortcuts" as the layout stores it: "modifiers+key=command;" per entry.
std::string customize_FormatShortcuts(const std::vector<CAccelSpec>& shortcuts);
// 0 and the table when the text holds at least one well-formed entry (other
// entries are skipped); -1 and nothing when it holds none, so the table
// stays as it was.
int customize_ParseShortcuts(const std::string& text, std::vector<CAccelSpec>* shortcuts);
// "Ctrl+Shift+F5", "Alt+Backspace", "Ctrl+X".
std::string customize_KeyText(int modifiers, int virtualKey);

// A menu text as a command's name: "&" marks gone ("&&" stays one "&"),
// a closing "..." dropped.
std::string customize_MenuText(const char* text);

struct CCustomizeCommand {
  UINT command;
  std::string text;  // without "&" and "..."
};

struct CCustomizeToolbar {
  std::string title;
  int resourceId;
  bool visible;
};

class CCustomizeModel {
 public:
  // The frame's state when the dialog opens.
  CCustomizeModel(std::vector<CCustomizeToolbar> toolbars, std::vector<CAccelSpec> shortcuts);

  // ---- toolbars page
  const std::vector<CCustomizeToolbar>& Toolbars() const { return m_toolbars; }
  void SetToolbarVisible(size_t index, bool visible);

  // ---- commands page: the menu bar's menus in order, then "All Commands",
  // "Built-in Menus" and "New Menu".
  static std::vector<std::string> Categories();
  static std::vector<CCustomizeCommand> CommandsOf(const std::string& category);

  // ---- keyboard page
  const std::vector<CAccelSpec>& Shortcuts() const { return m_shortcuts; }
  // The keys of a command, as texts, in table order.
  std::vector<std::string> KeysOf(UINT command) const;
  // The command a key runs now, 0 for none.
  UINT CommandOfKey(int modifiers, int virtualKey) const;
  // Gives the key to the command; a key runs one command only, so the
  // command that had it loses it.  Returns that command, 0 for none; -1
  // for a key that cannot be a shortcut (no key, or a plain letter or
  // digit, which typing needs).
  long Assign(UINT command, int modifiers, int virtualKey);
  // Removes one key of the command; 0 when it had that key, -1 otherwise.
  int Remove(UINT command, int modifiers, int virtualKey);
  // Every shortcut back to the frame's built-in table.
  void ResetShortcuts();

 private:
  std::vector<CCustomizeToolbar> m_toolbars;
  std::vector<CAccelSpec> m_shortcuts;
};
