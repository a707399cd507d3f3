#pragma once
// What the filter editor decides, without windows: the Insert menu's
// commands and the text each inserts, the blank put in front of an
// insertion, the function whose help the caret asks for, the logic text of
// a filter's rules and back, the paths of Save As and the plan of a save
// (which messages go to the browsers, what happens to the filter list).
// The window is filters/wx/filtereditor.  Window thread only.
#include <cstddef>
#include <string>
#include <vector>

#include "platform/types.h"

struct CServerFilter;

// An open filter editor as the main frame sees it.
class IFrameFilterEditor {
 public:
  virtual ~IFrameFilterEditor() = default;
  // Asks the user to save a changed filter; FALSE when the user cancelled.
  virtual BOOL PromptSaveChanges() = 0;
  // Destroys the editor's window (which frees the editor) without asking.
  virtual void DestroyEditor() = 0;
  // The filter the editor was opened on or last saved as (not owned).
  virtual const CServerFilter* GetSourceFilter() const { return nullptr; }
};

// Commands of the editor's bars.
enum : UINT {
  FILTEREDITOR_SAVE = 33184,
  FILTEREDITOR_SAVE_AS = 33185,
  FILTEREDITOR_HELP = 33187,
  FILTEREDITOR_TEST_LOGIC = 33217,
  FILTEREDITOR_INSERT = 743,  // the Insert drop-down and its menu
};

// One command of the Insert menu: its group, its text and what it inserts
// (a literal, or the template of a function code).
struct CFilterInsertCommand {
  UINT command = 0;
  const char* group = "";
  const char* text = "";
  const char* literal = nullptr;  // null: the template of code
  int code = 0;
};

// Every command of the menu, by group in menu order.
const std::vector<CFilterInsertCommand>& filtereditor_InsertCommands();
// The menu's groups in order.
const std::vector<const char*>& filtereditor_InsertGroups();
// The text a command inserts; empty for a command that is none of them.
std::string filtereditor_InsertText(UINT command);
// The prompt of a bar or menu command (its status text), empty when none.
const char* filtereditor_CommandPrompt(UINT command);

// What replaces the selection that starts at selectionStart of text: the
// token with one blank in front when the character before the selection is
// neither a blank, CR nor LF (nothing in front at the start of the text).
std::string filtereditor_InsertionAt(const std::string& text, size_t selectionStart, const std::string& token);

// The function whose help the caret at column caret of the line asks for:
// walking back from the caret to the line start, the first place where
// "find(", "left(", "mid(", "right(" or "rule(" begins (any case) with at
// least one more character on the line after it; 0 when there is none.
int filtereditor_HelpCode(const std::string& line, size_t caret);
// The help file's name of a function code ("function-left.rtf"), null for
// a code without one.
const char* filtereditor_HelpFileName(int code);
// The help file of a code under the install folder (native path), empty for
// a code without one.
std::string filtereditor_HelpFilePath(const std::string& installFolder, int code);

// The logic text of a filter's rules: one rule line each, ended by "\n"
// (rules without conjunction text left out); "if " for a filter without
// rules.
std::string filtereditor_RulesText(const CServerFilter* filter);
// The text's lines, split at every CR and LF (CR LF is one break).
std::vector<std::string> filtereditor_SplitLines(const std::string& text);
// Replaces the filter's rules with the rule lines of the text (other lines
// dropped) and rebuilds its variable set.
void filtereditor_ApplyRulesText(CServerFilter* filter, const std::string& text);

// Save As.  The game's folder name: its display name without : / \ | * ? "
// < > (trailing dots kept, unlike the browser's folders).
std::string filtereditor_GameFolderName(DWORD game);
// The name the dialog proposes (native form): the working copy's path
// without a trailing separator; for a filter never saved,
// <install>\Filters\Music\newfilter.svf (game 18) or
// <install>\Filters\Game[\<game folder>][\<pane folder>]\newfilter.svf.
std::string filtereditor_ProposedPath(const std::string& installFolder, const std::string& currentPath, DWORD game,
                                      const std::string& paneFolder);
// The folder the filter lands in when saved without a folder of its own:
// <install>\Filters\Music\ or \Filters\Game\[<game folder>\] (system form,
// trailing "\").
std::string filtereditor_SaveBase(const std::string& installFolder, DWORD game);

// What the chosen path of the dialog does to the working copy.
struct CFilterSaveAsResult {
  std::string path;          // the chosen path without a trailing separator
  int pathChanged = 0;       // 1: it differs from the old path (any case)
  int directoryKnown = 0;    // 1: the path lies below the base
  std::string directory;     // then: the part between base and file name
};
CFilterSaveAsResult filtereditor_TakeChosenPath(const std::string& installFolder, DWORD game,
                                                const std::string& oldPath, const std::string& chosenPath);

// The plan of a save once the file was written.
enum {
  FILTERSAVE_ADDED = 1,     // WM_SV_FILTERADDED (0, new)
  FILTERSAVE_REPLACED = 2,  // WM_SV_FILTERREPLACED (previous, new)
};
struct CFilterSavePlan {
  int postRemoved = 0;    // WM_SV_FILTERREMOVED (0, previous source) first
  int pushRemoved = 0;    // the previous source goes onto the removed-filters list
  int replaceAt = -1;     // the slot the new filter takes, -1: appended
  int sameFolder = 0;
  int announce = FILTERSAVE_ADDED;
};
// hasSource: the editor has a source filter; sourcePosition: its slot, -1
// when it is not listed; sameFolder: equal game type and directory
// (case-sensitive).  A source that stays listed (path changed) or that was
// never listed is not put on the removed-filters list: the list, or whoever
// holds it there, still frees it.
CFilterSavePlan filtereditor_PlanSave(int hasSource, int sourcePosition, int pathChanged, int sameFolder);
// Equal game type and directory (case-sensitive).
int filtereditor_SameFolder(int sourceGame, const std::string& sourceDirectory, const CServerFilter* copy);
