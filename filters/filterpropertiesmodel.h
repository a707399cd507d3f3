#pragma once
// What the filter editor's "Properties" tab decides, without windows: the
// values its items show for a filter, the game list, the folder item's base
// folder and cleaning, what a folder chosen in the browse dialog becomes,
// and writing the values back into the filter (ApplyToFilter).  The wx view
// is filters/wx/filterproperties.  Window thread only.
#include <string>
#include <utility>
#include <vector>

#include "platform/types.h"

struct CServerFilter;

// What the grid's items hold.
struct CFilterPropertyValues {
  std::string description;
  double version = 0.0;
  DWORD game = 0;
  std::string commandLine;
  std::string folder;
  COLORREF background = 0;  // always a colour: the default shows as the system's
  COLORREF text = 0;
  std::string author;
  std::string email;
  std::string website;
  std::string comments;
};

// The values of a filter; its default colours (-1) show as the given system
// window and window-text colours.
CFilterPropertyValues filterprops_ValuesOf(const CServerFilter* filter, COLORREF systemWindow, COLORREF systemText);

// The game item's choices, in order: "Any Game" (0) first, then every game
// that the catalogue lists and that is active, by display name.
std::vector<std::pair<std::string, DWORD>> filterprops_GameChoices();

// The folder item's base: "<install>\Filters\Game", plus "\<game folder>"
// for a game other than 0 (system form, no trailing separator).
std::string filterprops_BaseFolder(const std::string& installFolder, DWORD game);
// What a base folder is kept as: without trailing blanks and "\" (or "/").
std::string filterprops_TrimBase(const std::string& base);
// A folder value as a directory: no leading "\" or "/", every "/" a "\",
// no ":", no trailing blanks.
std::string filterprops_CleanFolder(const std::string& value);
// The folder item's value for a path chosen in the browse dialog: the part
// below the base (no leading "\"), the whole path when it lies outside the
// base.  Letter case and the separator's form do not matter.
std::string filterprops_BrowseResult(const std::string& baseFolder, const std::string& chosenPath);

// Writes the values into the filter (texts cut to their fields, the folder
// cleaned), stores its colours (a colour equal to the system one is stored
// as the default, -1).
void filterprops_Apply(CServerFilter* filter, const CFilterPropertyValues& values, COLORREF systemWindow,
                       COLORREF systemText);
