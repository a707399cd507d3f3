#pragma once
// Process-wide table of interned rule keys: text <-> small index, looked up
// without regard to ASCII case.  Index 0 is the empty "not found" answer.
//
// Entries are counted: str_Intern takes one reference, str_InternRelease
// gives one back, and a text nobody refers to leaves the table (its index
// may be handed out again).  Servers that send new keys on every reply
// therefore never grow the table past the keys their rules hold now.
#include <cstddef>
#include <string>

void str_InternInit();
void str_InternFree();
// The text's index with one more reference; 0 without a table.
int str_Intern(const char* text);
// Gives back one reference taken by str_Intern.
void str_InternRelease(int index);
int str_InternFind(const char* text);
int str_InternFindUnlocked(const char* text);
int str_InternGetText(int index, std::string* out);
// Texts in the table and the bytes of their characters (memory checks).
int str_InternCount();
size_t str_InternBytes();
