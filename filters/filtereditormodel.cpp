#include "filters/filtereditormodel.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "core/game.h"
#include "core/strutil.h"
#include "filters/filtereval.h"
#include "filters/filterrule.h"
#include "filters/serverfilter.h"
#include "platform/paths.h"

namespace {

constexpr const char* kNewFileName = "newfilter.svf";

std::string SystemForm(std::string text) {
  str_ReplaceChar(text, '/', '\\');
  return text;
}

std::string Lowered(std::string text) {
  str_ToLower(text);
  return text;
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && Lowered(text.substr(0, prefix.size())) == Lowered(prefix);
}

std::string WithoutTrailingSeparators(std::string path) {
  while (path.size() > 1 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  return path;
}

// The install folder in system form with exactly one trailing "\".
std::string InstallPrefix(const std::string& installFolder) {
  std::string prefix = SystemForm(installFolder);
  while (!prefix.empty() && prefix.back() == '\\') prefix.pop_back();
  return prefix + "\\";
}

struct CHelpFunction {
  const char* name;  // as it begins a call, with its bracket
  int code;
  const char* file;
};

constexpr CHelpFunction kHelpFunctions[] = {
    {"find(", FILTER_FUNC_FIND, "function-find.rtf"},   {"left(", FILTER_FUNC_LEFT, "function-left.rtf"},
    {"mid(", FILTER_FUNC_MID, "function-mid.rtf"},      {"right(", FILTER_FUNC_RIGHT, "function-right.rtf"},
    {"rule(", FILTER_FUNC_RULE, "function-rule.rtf"},
};

struct CCommandPrompt {
  UINT command;
  const char* prompt;
};

constexpr CCommandPrompt kPrompts[] = {
    {33108, "Currently active map on the server"},
    {33117, "Returns position the specified string was found at"},
    {33356, "Returns the number of free slots (excluding reserved slots) available on the server"},
    {FILTEREDITOR_SAVE, "Save this filter to disk"},
    {FILTEREDITOR_SAVE_AS, "Save this filter to disk with a new filename"},
    {FILTEREDITOR_HELP, "Toggle help display"},
    {FILTEREDITOR_TEST_LOGIC, "Test the logic of your filter"},
};

}  // namespace

// ---- the Insert menu -------------------------------------------------------------------------

const std::vector<CFilterInsertCommand>& filtereditor_InsertCommands() {
  static const std::vector<CFilterInsertCommand> commands = {
      {33164, "Comparisons", "Equals (==)", "=="},
      {33170, "Comparisons", "Does not equal (!=)", "!="},
      {33165, "Comparisons", "Less than (<)", "<"},
      {33166, "Comparisons", "Less than or equals (<=)", "<="},
      {33167, "Comparisons", "Greater than (>)", ">"},
      {33169, "Comparisons", "Greater than or equals (>=)", ">="},
      {33172, "Logic", "If", "if"},
      {33173, "Logic", "And If", "and if"},
      {33174, "Logic", "Or If", "or if"},
      {33117, "Functions", "int Find(string, searchstring, [nStart])", nullptr, FILTER_FUNC_FIND},
      {33119, "Functions", "string Left(string, nLength)", nullptr, FILTER_FUNC_LEFT},
      {33123, "Functions", "string Mid(string, nStart, [nLength])", nullptr, FILTER_FUNC_MID},
      {33121, "Functions", "string Right(string, nLength)", nullptr, FILTER_FUNC_RIGHT},
      {33115, "Functions", "string Rule(string)", nullptr, FILTER_FUNC_RULE},
      {33139, "General", "Is a password required?", "[$server_is_private]"},
      {33141, "General", "Is it running the demo version?", "[$server_is_demo]"},
      {33135, "General", "Is server active?", "[$server_is_active]"},
      {33137, "General", "Is server dedicated?", "[$server_is_dedicated]"},
      {33108, "Information", "Current map", "[$server_map]"},
      {33112, "Information", "Game type", "[$server_gametype]"},
      {33110, "Information", "Modification", "[$server_modification]"},
      {33154, "Information", "Name", "[$server_name]"},
      {33145, "Information", "Protocol number", "[$server_protocol]"},
      {33143, "Information", "Version", "[$server_version]"},
      {33162, "Network", "Connect port", "[$server_port_connect]"},
      {33157, "Network", "IP address", "[$server_ip_address]"},
      {33159, "Network", "Query port", "[$server_port_query]"},
      {33126, "Pings / Response Time", "ICMP ping", "[$server_ping]"},
      {33128, "Pings / Response Time", "ICMP ping (Average)", "[$server_ping_average]"},
      {33130, "Pings / Response Time", "Query response time", "[$server_responsetime]"},
      {33132, "Pings / Response Time", "Query response time (Average)", "[$server_responsetime_average]"},
      {33151, "Players", "Active bots", "[$server_players_bots]"},
      {33150, "Players", "Active players", "[$server_players_active]"},
      {33356, "Players", "Free public slots", "[$server_free_public_slots]"},
      {33152, "Players", "Free slots", "[$server_free_slots]"},
      {33148, "Players", "Maximum players", "[$server_players_maximum]"},
      {33233, "Region", "Region", "[$server_region]"},
      {33231, "Region", "Region Id", "[$server_region_id]"},
  };
  return commands;
}

const std::vector<const char*>& filtereditor_InsertGroups() {
  static const std::vector<const char*> groups = {"Comparisons", "Logic",   "Functions", "General", "Information",
                                                  "Network",     "Pings / Response Time", "Players", "Region"};
  return groups;
}

std::string filtereditor_InsertText(UINT command) {
  for (const CFilterInsertCommand& entry : filtereditor_InsertCommands()) {
    if (entry.command != command) continue;
    if (entry.literal) return entry.literal;
    std::string text;
    filter_TokenTemplate(entry.code, &text);
    return text;
  }
  return {};
}

const char* filtereditor_CommandPrompt(UINT command) {
  for (const CCommandPrompt& entry : kPrompts) {
    if (entry.command == command) return entry.prompt;
  }
  return "";
}

std::string filtereditor_InsertionAt(const std::string& text, size_t selectionStart, const std::string& token) {
  if (selectionStart == 0 || selectionStart > text.size()) return token;
  const char before = text[selectionStart - 1];
  if (before == ' ' || before == '\r' || before == '\n') return token;
  return " " + token;
}

// ---- context help ----------------------------------------------------------------------------

int filtereditor_HelpCode(const std::string& line, size_t caret) {
  for (size_t at = std::min(caret, line.size()) + 1; at-- > 0;) {
    for (const CHelpFunction& function : kHelpFunctions) {
      const size_t length = std::strlen(function.name);
      // The bracket needs one more character after it on the line.
      if (at + length < line.size() && StartsWithNoCase(line.substr(at, length), function.name)) return function.code;
    }
  }
  return 0;
}

const char* filtereditor_HelpFileName(int code) {
  for (const CHelpFunction& function : kHelpFunctions) {
    if (function.code == code) return function.file;
  }
  return nullptr;
}

std::string filtereditor_HelpFilePath(const std::string& installFolder, int code) {
  const char* name = filtereditor_HelpFileName(code);
  if (!name) return {};
  return path_ToNative(path_Join(installFolder, std::string("Help\\Helptext\\Functions\\") + name));
}

// ---- rules and text --------------------------------------------------------------------------

std::string filtereditor_RulesText(const CServerFilter* filter) {
  if (!filter || filter->rules.empty()) return "if ";
  std::string text;
  for (const CFilterRule* rule : filter->rules) {
    std::string line;
    if (filter_RuleToText(rule, &line)) text += line + "\n";
  }
  return text;
}

std::vector<std::string> filtereditor_SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\r' && c != '\n') {
      line.push_back(c);
      continue;
    }
    lines.push_back(line);
    line.clear();
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

void filtereditor_ApplyRulesText(CServerFilter* filter, const std::string& text) {
  if (!filter) return;
  for (CFilterRule* rule : filter->rules) filter_FreeRule(rule);
  filter->rules.clear();
  for (const std::string& line : filtereditor_SplitLines(text)) {
    if (CFilterRule* rule = filter_ParseRule(line.c_str())) filter->rules.push_back(rule);
  }
  filter_BuildVariableSet(filter->rules, &filter->variableSet);
}

// ---- Save As -------------------------------------------------------------------------------

std::string filtereditor_GameFolderName(DWORD game) {
  std::string name;
  game_GetName(game, &name);
  name.erase(std::remove_if(name.begin(), name.end(), [](char c) { return c && std::strchr(":/\\|*?\"<>", c); }),
             name.end());
  return name;
}

std::string filtereditor_SaveBase(const std::string& installFolder, DWORD game) {
  std::string base = InstallPrefix(installFolder);
  if (game == static_cast<DWORD>(FILTER_MUSIC_GAMETYPE)) return base + "Filters\\Music\\";
  base += "Filters\\Game\\";
  if (game != 0) base += filtereditor_GameFolderName(game) + "\\";
  return base;
}

std::string filtereditor_ProposedPath(const std::string& installFolder, const std::string& currentPath, DWORD game,
                                      const std::string& paneFolder) {
  if (!currentPath.empty()) return WithoutTrailingSeparators(currentPath);
  std::string path = InstallPrefix(installFolder);
  if (game == static_cast<DWORD>(FILTER_MUSIC_GAMETYPE)) {
    path += "Filters\\Music";
  } else {
    path += "Filters\\Game";
    if (game != 0) path += "\\" + filtereditor_GameFolderName(game);
    if (!paneFolder.empty()) path += "\\" + paneFolder;
  }
  return path_ToNative(path + "\\" + kNewFileName);
}

CFilterSaveAsResult filtereditor_TakeChosenPath(const std::string& installFolder, DWORD game,
                                                const std::string& oldPath, const std::string& chosenPath) {
  CFilterSaveAsResult result;
  result.path = WithoutTrailingSeparators(chosenPath);
  result.pathChanged = Lowered(SystemForm(result.path)) != Lowered(SystemForm(oldPath)) ? 1 : 0;
  const std::string chosen = SystemForm(result.path);
  if (chosen.size() <= InstallPrefix(installFolder).size() - 1) return result;
  const std::string base = filtereditor_SaveBase(installFolder, game);
  if (!StartsWithNoCase(chosen, base)) return result;
  const std::string rest = chosen.substr(base.size());
  const size_t slash = rest.rfind('\\');
  result.directoryKnown = 1;
  result.directory = slash == std::string::npos ? std::string() : rest.substr(0, slash);
  return result;
}

// ---- the save ------------------------------------------------------------------------------

int filtereditor_SameFolder(int sourceGame, const std::string& sourceDirectory, const CServerFilter* copy) {
  if (!copy) return 0;
  return sourceGame == copy->gameType && sourceDirectory == copy->directory ? 1 : 0;
}

CFilterSavePlan filtereditor_PlanSave(int hasSource, int sourcePosition, int pathChanged, int sameFolder) {
  CFilterSavePlan plan;
  if (!hasSource) return plan;
  plan.sameFolder = sameFolder ? 1 : 0;
  // Another folder or game: the old row goes, the new filter gets a row of
  // its own; in the same folder the new filter takes the old row.
  plan.postRemoved = plan.sameFolder ? 0 : 1;
  plan.announce = plan.sameFolder ? FILTERSAVE_REPLACED : FILTERSAVE_ADDED;
  // Saved over its own file, a listed filter is replaced in its slot; under
  // another name the old file still exists and its filter stays listed.
  if (!pathChanged && sourcePosition >= 0) {
    plan.pushRemoved = 1;
    plan.replaceAt = sourcePosition;
  }
  return plan;
}
