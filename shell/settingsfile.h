#pragma once
// Settings.xml and Settings.backup at start-up, before the settings store
// reads anything (wx-free).
//
// The store reads and writes one regular file.  What stands at Settings.xml
// is checked first:
// - a symbolic link to a regular file of the user is followed: the store
//   reads and writes the link's target, the link stays;
// - anything else that is not a regular file (a FIFO, a device, a folder, a
//   link to something else) is moved aside, never opened;
// - a regular file that is not a whole settings document is moved aside.
// What was moved aside keeps its name with ".damaged-<local time>" appended
// (never over an existing file), and the user is told once; the settings
// then come from a sound Settings.backup, else the defaults are used.  When
// it cannot be moved aside, nothing is written over it: the store gets no
// path, so the defaults are used and nothing is saved in this run.
#include <string>

struct CSettingsFileCheck {
  std::string path;     // native path the store reads and writes; empty: none
  std::string message;  // for the user; empty when there is nothing to tell
};

// Removes the program's own stale temporary files of the folder, checks
// Settings.xml as above and keeps Settings.backup: a sound settings file is
// copied over the backup, else a sound backup is copied over the settings
// file (through a link that is followed).  Copies are private to the user
// (mode 0600) and written through a temporary file and a rename.  Runs only
// while this instance holds the instance lock: every temporary file of the
// folder is then stale.
CSettingsFileCheck app_PrepareSettingsFile(const std::string& configFolder);

// 1 when the file is a whole settings document: it parses, its root is
// "sorvenix-data" and the root element is closed (a file cut short is not).
// Only a regular file is read, and no link is followed.
int app_IsSettingsFileSound(const std::string& path);
