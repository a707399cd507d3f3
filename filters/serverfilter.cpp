/*
 * Creates, frees and deep-copies filter records and fills their fixed-size text fields. A filter
 * owns its rules through raw pointers, so freeing and copying both go through one helper that
 * releases them.
 */
#include "filters/serverfilter.h"

#include <cstring>
#include <new>

#include "filters/filterrule.h"

CServerFilter* filter_NewFilter() { return new (std::nothrow) CServerFilter; }

namespace {

// Clearing the list matters when the filter lives on, as in a copy: no freed pointer stays behind.
void FreeRules(CServerFilter* filter) {
  for (CFilterRule* rule : filter->rules) filter_FreeRule(rule);
  filter->rules.clear();
}

// One N for both arrays makes the compiler reject fields of different sizes.
template <size_t N>
void CopyField(char (&to)[N], const char (&from)[N]) {
  std::memcpy(to, from, N);
  to[N - 1] = '\0';
}

}  // namespace

void filter_FreeFilter(CServerFilter* filter) {
  if (!filter) return;
  FreeRules(filter);
  delete filter;
}

// The variable set travels with the rules: without it a copy would fail
// every server its rules do not match, alternatives or not.
int filter_CopyFilter(CServerFilter* destination, const CServerFilter* source) {
  // A filter copied onto itself must return before FreeRules, which would destroy the rules about
  // to be read.
  if (!destination || !source || destination == source) return destination && source ? 1 : 0;
  FreeRules(destination);
  CopyField(destination->author, source->author);
  CopyField(destination->website, source->website);
  CopyField(destination->email, source->email);
  CopyField(destination->description, source->description);
  CopyField(destination->comments, source->comments);
  CopyField(destination->directory, source->directory);
  CopyField(destination->fileName, source->fileName);
  CopyField(destination->path, source->path);
  CopyField(destination->commandLine, source->commandLine);
  destination->version = source->version;
  destination->gameType = source->gameType;
  destination->active = source->active;
  destination->textColor = source->textColor;
  destination->backgroundColor = source->backgroundColor;
  destination->modified = source->modified;
  try {
    destination->variableSet = source->variableSet;
    // Reserving first means push_back below need not allocate, so it cannot throw and lose a rule
    // just copied.
    destination->rules.reserve(source->rules.size());
  } catch (const std::bad_alloc&) {
    return 0;
  }
  for (const CFilterRule* rule : source->rules) {
    CFilterRule* copy = filter_CopyRule(rule);
    if (!copy) return 0;
    destination->rules.push_back(copy);
  }
  return 1;
}

void filter_SetText(char* field, size_t size, const char* text) {
  if (!field || size == 0) return;
  // One byte is kept for the terminator: with size 4, "abcdef" becomes "abc".
  const size_t length = text ? strnlen(text, size - 1) : 0;
  if (length) std::memcpy(field, text, length);
  field[length] = '\0';
}

int filter_KindOf(const CServerFilter* filter) {
  return filter && filter->gameType == FILTER_MUSIC_GAMETYPE ? 1 : 0;
}
