#pragma once
// The shell file types of the downloadable packs and the "sorvenix" URL
// protocol.  The keys go into the HKEY_CLASSES_ROOT hive of the file-backed
// registry (the start-up reads the install folder back from them); the
// desktop learns the URL protocol from a desktop entry of our own, which
// `xdg-mime` makes the scheme's handler.  Both are rewritten at every start,
// so the most recently started installation owns them.
//
// The pack types stay in the registry only: their installer does not exist
// yet, so no desktop entry names it.
#include <string>

// The folder every registered path starts from: the install folder with one
// "/" at its end ("/" stays "/").
std::string app_RegistrationFolder(const std::string& installFolder);

// One pack file type: the extension's key, the ProgID with its type name,
// icon and open command.  A key that cannot be written is skipped.
void app_RegisterFileType(const char* extension, const char* progId, const char* verbText, const char* typeName);

// The eight pack types, then the URL protocol's keys, then the desktop entry
// and the scheme's handler.  Called at every start by the network start-up,
// once the install folder is final.
void app_RegisterFileTypes();

// The URL protocol's keys alone (part of app_RegisterFileTypes).
void app_RegisterUrlProtocolKeys(const std::string& installFolder);

// ---- the desktop entry ----------------------------------------------------------------

constexpr const char* APP_URL_DESKTOP_FILE = "sorvenix-url.desktop";
constexpr const char* APP_URL_MIME_TYPE = "x-scheme-handler/sorvenix";

// One argument of an Exec line by the Desktop Entry rules: quoted when it
// holds a blank or another reserved character, with '"', '`', '$' and '\'
// escaped inside the quotes, "%" doubled, and the backslashes doubled once
// more because the value is a string.
std::string app_DesktopExecArgument(const std::string& argument);
// The desktop entry that starts the program of the install folder with the
// URL as its one argument.
std::string app_UrlDesktopEntry(const std::string& installFolder);
// Writes the entry into $XDG_DATA_HOME/applications (~/.local/share when
// unset) through the file writer; 0 on success, -1 when it could not be
// written.  *written (may be null) gets the file's path.
int app_WriteUrlDesktopEntry(const std::string& installFolder, std::string* written);
// Makes the entry the scheme's handler: `xdg-mime default`, started through
// posix_spawn and waited for.  0 when it ran and succeeded, -1 otherwise.
int app_SetUrlHandler();
