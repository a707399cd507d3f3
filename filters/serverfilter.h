#pragma once
// One filter: the record of one filter file (".svf") with its rules.
//
// Thread rule: a filter of the filter list belongs to the window thread,
// which alone reads and edits it.  The list's workers never see it: they
// read immutable copies that the filter list publishes after each change
// (filters/filterlist.h).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/types.h"

struct CFilterRule;

// Buffer sizes of the text fields, the terminator included.
constexpr size_t FILTER_AUTHOR_SIZE = 256;
constexpr size_t FILTER_WEBSITE_SIZE = 256;
constexpr size_t FILTER_EMAIL_SIZE = 256;
constexpr size_t FILTER_DESCRIPTION_SIZE = 257;
constexpr size_t FILTER_COMMENTS_SIZE = 1024;
constexpr size_t FILTER_DIRECTORY_SIZE = 128;
constexpr size_t FILTER_FILENAME_SIZE = 128;
constexpr size_t FILTER_PATH_SIZE = 257;
constexpr size_t FILTER_COMMANDLINE_SIZE = 129;

// Game type of the music filters; every other game type (0 for any game)
// makes a game filter.
constexpr int32_t FILTER_MUSIC_GAMETYPE = 18;

struct CServerFilter {
  char author[FILTER_AUTHOR_SIZE] = {};
  char website[FILTER_WEBSITE_SIZE] = {};  // the file's "homepage" line
  char email[FILTER_EMAIL_SIZE] = {};
  char description[FILTER_DESCRIPTION_SIZE] = {};  // the filter's name
  char comments[FILTER_COMMENTS_SIZE] = {};
  // Relative to the filter folder of the filter's game; empty for that folder.
  char directory[FILTER_DIRECTORY_SIZE] = {};
  char fileName[FILTER_FILENAME_SIZE] = {};  // carried from the file and back
  float version = 0.0f;
  char path[FILTER_PATH_SIZE] = {};  // empty for a filter never saved
  int32_t gameType = 0;              // 0 any game, 18 music
  int32_t active = 0;
  // Added to the game's command line when joining a server it matched.
  char commandLine[FILTER_COMMANDLINE_SIZE] = {};
  std::vector<CFilterRule*> rules;  // owned, in file order
  // What the rules test (filter_BuildVariableSet): filters with equal sets
  // are alternatives to each other.
  std::vector<std::string> variableSet;
  COLORREF textColor = static_cast<COLORREF>(-1);  // -1: the default
  COLORREF backgroundColor = static_cast<COLORREF>(-1);
  int32_t modified = 0;  // 1: written back to its file at shut-down
};

// Empty texts, version 0, any game, inactive, no rules, default colours;
// null when memory runs out.
CServerFilter* filter_NewFilter();
// Frees the filter with its rules; null is ignored.
void filter_FreeFilter(CServerFilter* filter);
// Frees the destination's rules, then copies every field of the source,
// deep copies of its rules and its variable set included.  0 when a rule
// could not be copied (the destination then holds the rules copied so far).
int filter_CopyFilter(CServerFilter* destination, const CServerFilter* source);
// Copies text into a field of size bytes, cut to fit; null empties it.
void filter_SetText(char* field, size_t size, const char* text);
template <size_t N>
void filter_SetText(char (&field)[N], const char* text) {
  filter_SetText(field, N, text);
}
// 1 for a music filter (game type 18), else 0: the kind whose needs-ping
// share the filter counts in.
int filter_KindOf(const CServerFilter* filter);
