#pragma once
// Small text and array helpers.  Texts are byte strings in the games' own
// encoding; "case" means ASCII letters only unless a function says otherwise.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/types.h"

// Length-prefixed strings of binary replies (encodings 0 to 5).  Reads no more
// than `available` bytes.  Returns the bytes the string occupied, 0 for an
// unknown encoding, -1 for a bad argument; *outSize gets the characters stored.
int str_ReadPrefixedString(int encoding, const BYTE* input, int available, char* out, int* outSize);

int str_IsDecimal(const char* text);
int str_IsInteger(const char* text);
void str_ToLower(char* text);
void str_ToUpper(char* text);
void str_ToLower(std::string& text);
void str_ToUpper(std::string& text);
int str_Equal(const char* a, const char* b, int caseSensitive);
// Ignores blanks and punctuation and ASCII case.  When one text runs out the
// shorter one sorts first (a strict weak ordering, unlike a bare prefix test).
int str_CompareAlnum(const char* a, const char* b);
int str_Find(const char* text, const char* sought, int caseSensitive);
int str_CopyN(char* buffer, const char* source, int bufferSize, int lowerCase);
int str_Utf8ToUtf16(BYTE* output, const char* utf8, int outputSize);
// Bytes of the UTF-8 sequence at pos of text (length bytes): 2 to 4 for a
// well-formed multi-byte sequence that fits, else 1.
int str_Utf8SequenceLength(const char* text, int length, int pos);
// 1 when the zero-terminated text is valid UTF-8 and holds at least one
// multi-byte sequence: text that no Latin-1 or font-byte name is likely to be.
int str_IsUtf8MultiByte(const char* text);
void str_TrimLeftRange(std::string& text, int lowest, int highest);
void str_TrimRightRange(std::string& text, int lowest, int highest);
void str_TrimLeftChar(std::string& text, char c);
int str_TrimRightChar(std::string& text, char c);
void str_LimitRepeats(std::string& text, int limit);
int str_ReplaceChar(std::string& text, char c, char replacement);

int util_IndexOfPointer(const std::vector<const void*>* array, const void* pointer);
int util_IndexOfWord(const std::vector<uint16_t>& array, uint16_t value);
int util_IndexOfDword(const std::vector<uint32_t>& array, uint32_t value);
int util_IndexOfString(const std::vector<std::string>* array, const char* text, int caseSensitive);
int util_StringArraysEqual(const std::vector<std::string>* a, const std::vector<std::string>* b);
