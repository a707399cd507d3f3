#pragma once
// The per-user private folder for instance locks and the command sockets.
//
// It is $XDG_RUNTIME_DIR/sorvenix when XDG_RUNTIME_DIR names a folder that
// belongs to us and that no one else may enter, else /tmp/sorvenix-<uid>.
// A folder that exists but is not ours (a symbolic link, another owner, not
// a folder) is refused, with no other folder in its place: /tmp is shared,
// and another user could otherwise plant a folder there and see or take
// over our sockets.  Server and client must pick the same folder, so the
// choice rests only on XDG_RUNTIME_DIR.
#include <string>

// The folder (no trailing slash), created with mode 0700 when create is true
// and it is missing.  Empty when no safe folder can be had (or, without
// create, when it does not exist yet).  When a folder is refused, *problem
// (may be null) receives a sentence naming it and what is wrong with it
// ("... is a symbolic link", "... belongs to another user (user id N)");
// it is left alone when the folder is merely missing.
std::string rundir_PrivateFolder(bool create, std::string* problem = nullptr);

// Maps a name to a file name that is safe in that folder: letters, digits,
// '-' and '_' stay, every other byte becomes %XX.  With foldCase, ASCII
// letters become lower case first, for names that match without regard to
// case.  Empty for an empty name.
std::string rundir_SafeFileName(const char* name, bool foldCase);

// Opens (creating, mode 0600) a lock file: only a plain file of ours, never
// through a symbolic link put in its place.  The descriptor is close-on-exec.
// -1 when the file cannot be had that way, with the reason in *problem (may
// be null).
int rundir_OpenLockFile(const std::string& path, std::string* problem = nullptr);
