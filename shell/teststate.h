#pragma once
// What the program shows, written to files for its end-to-end tests.
//
// Only when the environment names a folder in SV_TEST_STATE_DIR; otherwise
// every function does nothing.  Files are replaced through a temporary file
// and a rename, so a reader never sees half a file; logs are appended one
// whole line at a time.  Window thread.
//
// Files: "status" (the status pane as CStatusPaneView::DumpState gives it),
// "status.log" (every status entry text in the order shown), "panes"
// ("tree=0|1 contents=0|1 status=0|1": the panes that exist), "servers"
// (one line per known server: address key, name, map, players/maximum,
// answered, tab-separated), "rows" (the server list's rows, one line
// each, cells tab-separated, for the list to publish) and "windows.log"
// ("splash|about shown x y width height" and "splash|about gone").
#include <string>
#include <vector>

// The folder, empty when the hook is off.
const std::string& teststate_Folder();
bool teststate_Enabled();
// Replaces the file with the text: 0, or -1 when the hook is off or the file
// could not be replaced (the waiting test then sees the old state).
int teststate_Write(const char* name, const std::string& text);
// Appends the line and a newline.
void teststate_Append(const char* name, const std::string& line);

// The "panes" line from the pane globals.
std::string teststate_PanesText();
// The "servers" text from the per-game registries.
std::string teststate_ServersText();
// Writes "rows", one line per row.
void teststate_PublishRows(const std::vector<std::vector<std::string>>& rows);
