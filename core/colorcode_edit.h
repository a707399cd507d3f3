#pragma once
// Editing names that hold their game's colour codes: where a code starts,
// how long a visible character is, and deleting visible characters together
// with the codes that colour them.  A code belongs to the visible character
// that follows it.  Used by the player-name editor.
//
// Codes known here, by the game's name scheme (the names column of the game
// table, core/gametable.h):
// - '^' and the byte after it for the three caret schemes; where the row says
//   so, "^c" and three more bytes are one code;
// - '^', '#' and one index byte for the named colours (a '^' without '#' is
//   visible);
// - the single bytes 8, 11, 12, 14, 16 and 17 for the control-byte scheme;
// - '$' and the byte after it, or '#' and the byte after it, for the dollar
//   and hash schemes.
// Every other byte is a visible character of its own, except in the games
// whose names are UTF-8: there one visible character is one UTF-8 sequence.
//
// Everything is bounded by the length given (or the terminator); a code cut
// short by the end of the name takes only the bytes that are there.
#include <string>

#include "platform/types.h"

// 1 for the games of the three caret schemes.
int colorcode_UsesCaretPairs(DWORD gameType);
// 1 for the games whose names are UTF-8 text.
int colorcode_IsUtf8Name(DWORD gameType);
// Bytes of the code that starts at pos; 0 when a visible character starts
// there (or pos is outside 0..length-1).
int colorcode_CodeLengthAt(DWORD gameType, const char* text, int length, int pos);
// Bytes of the visible character at pos: 1, or a whole UTF-8 sequence in
// the UTF-8 names; 0 outside 0..length-1.
int colorcode_CharLengthAt(DWORD gameType, const char* text, int length, int pos);
// Number of visible characters.
int colorcode_CountVisible(DWORD gameType, const char* text, int length);

// Removes count visible characters from visible index start on, each with
// the codes that stand directly before it; every other byte stays, codes
// included.  The name only becomes shorter.  A null name, a negative start
// or a count below 1 does nothing.
void colorcode_DeleteVisible(DWORD gameType, char* name, int start, int count);
// The same on a byte string.
void colorcode_DeleteVisible(DWORD gameType, std::string& name, int start, int count);
