#pragma once
// Process-wide table of interned rule keys: text <-> small index, looked up
// without regard to ASCII case.  Index 0 is the empty "not found" answer.
#include <string>

void str_InternInit();
void str_InternFree();
int str_Intern(const char* text);
int str_InternFind(const char* text);
int str_InternFindUnlocked(const char* text);
int str_InternGetText(int index, std::string* out);
