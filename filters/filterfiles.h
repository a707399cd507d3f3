#pragma once
// Filter files (".svf" under the install folder's "Filters" tree) and the
// per-filter settings (Active and the two colours live in the settings
// store, under a group made from the file's path, not in the file).
//
// A filter file is a text of lines.  A line that begins with a key
// ("author ", "version ", ...; any case) sets a field; any other line is
// read as a rule; lines that are neither are ignored.  Lines are read in
// pieces of at most FILTER_LINE_MAX characters; a CR before a line feed
// belongs to the line end.  The window thread reads, writes, scans and
// reloads; the installer links the reader.
#include <cstddef>
#include <string>

#include "filters/filterrule.h"  // FILTER_LINE_MAX, the longest line piece
#include "platform/types.h"
#include "platform/winmsg.h"

struct CServerFilter;

// The reader takes no more of a file than this.
constexpr size_t FILTER_FILE_MAX = 1 << 20;

// A new filter read from the file at path (a system path), with its
// settings applied and its variable set built.  A file that cannot be read
// gives an empty filter; null only when no record could be made.
CServerFilter* filter_ReadFile(const char* path);
// The line-based reader without the disk: every line of the text into the
// filter's fields and rules, then the variable set.  No settings are read.
void filter_ReadText(CServerFilter* filter, const char* text, size_t length);
// One line (a piece of at most FILTER_LINE_MAX characters, no line end).
void filter_ReadLine(CServerFilter* filter, const char* line, size_t length);

// The file's bytes for the filter.  Texts are cut so that every line reads
// back as written.
std::string filter_WriteText(const CServerFilter* filter);
// Replaces the filter's file at its path: the new file is made beside the
// old one and renamed over it, so a failure leaves the old file whole.
// 1 when written, 0 when not (no path, no folder, no room, no right).
int filter_WriteFile(const CServerFilter* filter);

// Reads every file under the folder (subfolders whose names begin with "."
// skipped), entries in name order without regard to case, into the list;
// the new count.
int filter_ScanFolder(const char* folder);
// Scans, then posts WM_SV_FILTERSRELOADED to the notify window when set.
void filter_ScanFolderAndNotify(const char* folder);

// The filter's settings group: its path lower-cased in backslash form, with
// the root folder replaced by "Settings\Filters\".
std::string filter_SettingsGroup(const CServerFilter* filter);
// Sets the filter's Active; with a settings store writes it there, without
// one marks the filter for writing back at shut-down.  Then the needs-ping
// share of its kind is recomputed and the change published.
void filter_SaveActive(CServerFilter* filter, int active);
// Only with a settings store: -1 deletes the stored value, any other colour
// is stored; the filter takes the colour and the change is published.
void filter_SaveBackgroundColor(CServerFilter* filter, COLORREF color);
void filter_SaveTextColor(CServerFilter* filter, COLORREF color);
