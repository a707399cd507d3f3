#pragma once
// fontconfig's set-up leaves blocks no pointer reaches (as the program's and
// the GUI tests' own suppressions say).  A test executable that reaches
// fontconfig includes this in exactly one of its files.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }
