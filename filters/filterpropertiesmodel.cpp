/*
 * Carries a filter's properties between the record and an editing form: values are read out for
 * display, changed by the user and applied back. The system colours are passed in both ways, so
 * that "no own colour" can be shown as a real colour and recognised again. The folder helpers turn
 * paths into backslash form and reduce a chosen folder to the part below the game's base folder.
 */
#include "filters/filterpropertiesmodel.h"

#include <algorithm>
#include <cctype>

#include "core/game.h"
#include "filters/filterbrowsermodel.h"
#include "filters/filterfiles.h"
#include "filters/serverfilter.h"
#include "query/lanstate.h"

namespace {

// Added with blanks in front so that sorting puts it first; the blanks go
// once it is there.
constexpr const char* kAnyGame = "Any Game";
// The same -1 that the filter record and the settings code use for "no colour of its own".
constexpr COLORREF kDefaultColour = static_cast<COLORREF>(-1);

std::string SystemForm(std::string text) {
  std::replace(text.begin(), text.end(), '/', '\\');
  return text;
}

// Works byte by byte, so the length never changes; filterprops_BrowseResult relies on that. The
// cast is needed because tolower is undefined for negative char values.
std::string Lowered(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

COLORREF Shown(COLORREF colour, COLORREF system) { return colour == kDefaultColour ? system : colour; }

// The reverse of Shown. A colour equal to the system's is kept as the default, so the filter
// follows a later change of the system colour instead of freezing today's.
COLORREF Stored(COLORREF colour, COLORREF system) { return colour == system ? kDefaultColour : colour; }

}  // namespace

CFilterPropertyValues filterprops_ValuesOf(const CServerFilter* filter, COLORREF systemWindow, COLORREF systemText) {
  CFilterPropertyValues values;
  values.background = systemWindow;
  values.text = systemText;
  // Without a filter the form gets the default values with the two system colours already in
  // place.
  if (!filter) return values;
  values.description = filter->description;
  values.version = filter->version;
  values.game = static_cast<DWORD>(filter->gameType);
  values.commandLine = filter->commandLine;
  values.folder = filter->directory;
  values.background = Shown(filter->backgroundColor, systemWindow);
  values.text = Shown(filter->textColor, systemText);
  values.author = filter->author;
  values.email = filter->email;
  values.website = filter->website;
  values.comments = filter->comments;
  return values;
}

std::vector<std::pair<std::string, DWORD>> filterprops_GameChoices() {
  std::vector<std::pair<std::string, DWORD>> choices;
  choices.emplace_back(std::string("   ") + kAnyGame, 0);
  // Starts at 1 because 0 stands for any game and is already the first choice.
  for (DWORD game = 1; game <= GAME_MAX_ID; ++game) {
    if (!game_IsListed(game) || !g_gameActive[game].load()) continue;
    std::string name;
    game_GetName(game, &name);
    choices.emplace_back(name, game);
  }
  // Compares without regard to case; stable, so games with equal names stay in order of their ids.
  std::stable_sort(choices.begin(), choices.end(),
                   [](const auto& a, const auto& b) { return Lowered(a.first) < Lowered(b.first); });
  choices.front().first = kAnyGame;
  return choices;
}

// "/opt/game/" gives "\opt\game\Filters\Game", and a game other than 0 adds a backslash and its
// folder name. Trimming first prevents a doubled separator.
std::string filterprops_BaseFolder(const std::string& installFolder, DWORD game) {
  std::string base = filterprops_TrimBase(SystemForm(installFolder)) + "\\Filters\\Game";
  if (game != 0) base += "\\" + filter_GameFolderName(game);
  return base;
}

// Removes any mix of blanks and separators from the end, so a path made only of these becomes
// empty.
std::string filterprops_TrimBase(const std::string& base) {
  std::string trimmed = base;
  while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\\' || trimmed.back() == '/'))
    trimmed.pop_back();
  return trimmed;
}

// Makes a relative folder: "/Maps:/Duel " becomes "Maps\Duel". With nothing but separators the
// loop does not start and the result is empty.
std::string filterprops_CleanFolder(const std::string& value) {
  size_t start = value.find_first_not_of("\\/");
  std::string folder;
  for (size_t i = start == std::string::npos ? value.size() : start; i < value.size(); ++i) {
    if (value[i] == ':') continue;
    folder.push_back(value[i] == '/' ? '\\' : value[i]);
  }
  while (!folder.empty() && folder.back() == ' ') folder.pop_back();
  return folder;
}

std::string filterprops_BrowseResult(const std::string& baseFolder, const std::string& chosenPath) {
  // The closing backslash makes the match stop at a folder boundary: with the base "\f\game\",
  // "\f\game2\" lies outside.
  const std::string base = Lowered(SystemForm(filterprops_TrimBase(baseFolder))) + "\\";
  // The dialog gives a folder without its trailing separator: the base
  // itself is the empty value, not a path outside it.
  const std::string chosen = SystemForm(chosenPath) + "\\";
  // A folder outside the base is returned exactly as chosen, with its own separators.
  if (Lowered(chosen).compare(0, base.size(), base) != 0) return chosenPath;
  // The prefix was compared in lower case but is cut from the original text, so "\F\Game\Duel\"
  // gives "Duel" with its capital.
  std::string rest = chosen.substr(base.size());
  while (!rest.empty() && rest.front() == '\\') rest.erase(0, 1);
  while (!rest.empty() && rest.back() == '\\') rest.pop_back();
  return rest;
}

void filterprops_Apply(CServerFilter* filter, const CFilterPropertyValues& values, COLORREF systemWindow,
                       COLORREF systemText) {
  if (!filter) return;
  filter_SetText(filter->description, values.description.c_str());
  filter->version = static_cast<float>(values.version);
  filter->gameType = static_cast<int32_t>(values.game);
  filter_SetText(filter->commandLine, values.commandLine.c_str());
  filter_SetText(filter->author, values.author.c_str());
  filter_SetText(filter->email, values.email.c_str());
  filter_SetText(filter->website, values.website.c_str());
  filter_SetText(filter->comments, values.comments.c_str());
  filter_SetText(filter->directory, filterprops_CleanFolder(values.folder).c_str());
  // The colours go last: with a settings store each call publishes a copy of the filter, and that
  // copy then already holds the fields set above.
  filter_SaveBackgroundColor(filter, Stored(values.background, systemWindow));
  filter_SaveTextColor(filter, Stored(values.text, systemText));
}
