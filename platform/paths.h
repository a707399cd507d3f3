#pragma once
// The system writes its data paths with backslashes ("Data\Languages\lang-en.xml").
#include <string>

// Turns a system path into a native one: backslashes become '/', and every
// component that does not exist under its exact name is looked up without
// regard to case.  Components that exist under neither stay as written.
std::string path_ToNative(const std::string& systemPath);

// Joins a folder and a relative system path with exactly one separator.
std::string path_Join(const std::string& folder, const std::string& relative);

// The user's documents folder: $SV_DOCUMENTS_DIR when set (tests), else
// `xdg-user-dir DOCUMENTS`, else ~/Documents.  Empty when there is no home.
std::string path_DocumentsFolder();

// The per-user configuration folder: $XDG_CONFIG_HOME/sorvenix or
// ~/.config/sorvenix.
std::string path_ConfigFolder();

bool path_Exists(const std::string& nativePath);
bool path_IsDirectory(const std::string& nativePath);

// Opens a native path for reading only when it is a regular file: a FIFO,
// device or folder put in a data file's place is refused (-1, errno EINVAL)
// without blocking on it.  followLinks false: a link is refused (ELOOP).
// The descriptor is close-on-exec and blocking.
int path_OpenRegularFile(const std::string& nativePath, bool followLinks = true);
