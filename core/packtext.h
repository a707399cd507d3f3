#pragma once
// Text rules shared by the readers of pack descriptions ("author.txt",
// "maplist.txt", the description file's numbers): the mapshot and theme
// readers and the installer read them alike.
#include <string>
#include <vector>

// The whole regular file into *out when it holds at most maxBytes: 0, else
// -1 (missing, unreadable, not a regular file, or larger).
int pack_ReadFileBounded(const char* path, long long maxBytes, std::string* out);

// Lines of a description text file: LF or CR LF line ends, each line cut to
// PACK_LINE_MAX bytes.  0, or -1 when the file cannot be read or is larger
// than PACK_TEXT_MAX_BYTES.
constexpr size_t PACK_LINE_MAX = 1023;
constexpr long long PACK_TEXT_MAX_BYTES = 4ll << 20;
int pack_ReadLines(const char* path, std::vector<std::string>* lines);

// The text cut to capacity - 1 bytes (a field of that capacity).
std::string pack_Cut(const std::string& text, size_t capacity);
// Without blanks (space, tab, CR, LF) at both ends.
std::string pack_Strip(const std::string& text);
// The fields between tabs, at most `count` of them (the rest is ignored).
std::vector<std::string> pack_SplitTabs(const std::string& line, size_t count);
// A decimal number read in the C locale, whatever the user's locale (a
// version "1.5" must not read 1 where the decimal mark is a comma); 0 when
// the text does not begin with one.
float pack_ReadVersion(const char* text);
// A "%u" number: the digits at the start (after blanks), 0 when there are
// none; values too large to hold give 0.
unsigned pack_ReadUnsigned(const char* text);

// The names of the entries of the native folder that match the shell
// pattern without regard to case and are no folders, sorted by name
// without regard to case: Linux lists a folder in no defined order, and
// which pack comes first must not change from one start to the next.
std::vector<std::string> pack_ListFolder(const std::string& nativeFolder, const char* pattern);
