#pragma once
// The program's string table (resources/strings/strings.tsv): each string
// id names a language key, whose texts come from Data/Languages/lang-en.xml
// (core/language.h).  The window side registers it as the language texts'
// string loader at start-up, with the built-in icon resources.
#include <string>

// Reads the table; the number of ids read, -1 when the file cannot be read.
// Lines are "<id>\t<key>"; empty lines and lines starting with '#' are
// skipped, as are lines without a number and a key.
int app_LoadStringTable(const std::string& path);
// The key of a string id, empty when the table has none.
std::string app_StringKey(unsigned id);
// Loads the table of the resource folder and makes it the language texts'
// string loader; registers the built-in icon resources.  Returns the number
// of ids read (-1: no table, the loader is still installed).
int app_RegisterStringTable();
