#include "core/colorcode_edit.h"

#include <algorithm>
#include <cstring>

#include "core/strutil.h"

namespace {

const DWORD kCaretPairGames[] = {21, 34, 39, 42, 44, 61, 62, 63, 68, 78, 80, 85, 91, 94,
                                 100, 101, 102, 107, 108, 110, 111, 113, 115, 119, 120, 125, 202};
const DWORD kUtf8Games[] = {13, 77, 79, 121, 126};

template <size_t N>
bool InList(DWORD gameType, const DWORD (&list)[N]) {
  return std::find(list, list + N, gameType) != list + N;
}

// The games whose "^c" takes three colour digits after it.
bool HasRgbCodes(DWORD gameType) { return gameType == 91 || gameType == 111 || gameType == 125; }

bool IsControlCodeByte(BYTE b) { return b == 8 || b == 11 || b == 12 || b == 14 || b == 16 || b == 17; }

// A pair: the introducer and the byte after it, or the introducer alone at
// the end of the name.
int PairAt(const char* text, int length, int pos, char introducer) {
  if (text[pos] != introducer) return 0;
  return pos + 1 < length ? 2 : 1;
}

int CaretCodeAt(DWORD gameType, const char* text, int length, int pos) {
  const int pair = PairAt(text, length, pos, '^');
  if (pair == 2 && HasRgbCodes(gameType) && text[pos + 1] == 'c') return std::min(5, length - pos);
  return pair;
}

}  // namespace

int colorcode_UsesCaretPairs(DWORD gameType) { return InList(gameType, kCaretPairGames) ? 1 : 0; }

int colorcode_IsUtf8Name(DWORD gameType) { return InList(gameType, kUtf8Games) ? 1 : 0; }

int colorcode_CodeLengthAt(DWORD gameType, const char* text, int length, int pos) {
  if (!text || pos < 0 || pos >= length) return 0;
  if (InList(gameType, kCaretPairGames)) return CaretCodeAt(gameType, text, length, pos);
  switch (gameType) {
    case 38:
      return IsControlCodeByte(static_cast<BYTE>(text[pos])) ? 1 : 0;
    case 69:
      if (text[pos] != '^' || pos + 1 >= length || text[pos + 1] != '#') return 0;
      return std::min(3, length - pos);
    case 74:
      return PairAt(text, length, pos, '$');
    case 76:
      return PairAt(text, length, pos, '#');
    default:
      return 0;
  }
}

int colorcode_CharLengthAt(DWORD gameType, const char* text, int length, int pos) {
  if (!text || pos < 0 || pos >= length) return 0;
  return colorcode_IsUtf8Name(gameType) ? str_Utf8SequenceLength(text, length, pos) : 1;
}

int colorcode_CountVisible(DWORD gameType, const char* text, int length) {
  int count = 0;
  int pos = 0;
  while (pos < length) {
    const int code = colorcode_CodeLengthAt(gameType, text, length, pos);
    if (code > 0) {
      pos += code;
      continue;
    }
    pos += colorcode_CharLengthAt(gameType, text, length, pos);
    ++count;
  }
  return count;
}

void colorcode_DeleteVisible(DWORD gameType, std::string& name, int start, int count) {
  if (start < 0 || count < 1) return;
  const char* text = name.data();
  const int length = static_cast<int>(name.size());
  std::string kept;
  kept.reserve(name.size());
  const long long end = static_cast<long long>(start) + count;
  int visible = 0;
  int pos = 0;
  while (pos < length) {
    // A code travels with the visible character after it, so it is judged
    // by that character's index.
    int size = colorcode_CodeLengthAt(gameType, text, length, pos);
    const bool isCode = size > 0;
    if (!isCode) size = colorcode_CharLengthAt(gameType, text, length, pos);
    if (visible < start || visible >= end) kept.append(text + pos, static_cast<size_t>(size));
    pos += size;
    if (!isCode) ++visible;
  }
  name.swap(kept);
}

void colorcode_DeleteVisible(DWORD gameType, char* name, int start, int count) {
  if (!name) return;
  std::string edited(name);
  colorcode_DeleteVisible(gameType, edited, start, count);
  std::memcpy(name, edited.c_str(), edited.size() + 1);
}
