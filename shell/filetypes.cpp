/*
 * Registers the pack extensions and the URL scheme in the registry, then tells the desktop which
 * program opens the scheme's links. app_RegisterFileTypes runs the whole sequence: the rows of the
 * pack table, the protocol keys, the desktop entry and last the handler. Registry values are built
 * by Text and Dword and stored by WriteKey. Every path is made from an install folder that
 * app_RegistrationFolder has ended with "/", so names are appended to it directly.
 */
#include "shell/filetypes.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>

#include "platform/filewriter.h"
#include "platform/paths.h"
#include "platform/regstore.h"
#include "shell/app.h"

// POSIX leaves this declaration to the program; it hands our environment, PATH included, to the
// spawned xdg-mime.
extern char** environ;

namespace {

constexpr const char* kProgram = "Sorvenix";
constexpr const char* kInstaller = "Applications/Tollvane";
constexpr const char* kContentType = "application/sorvenix";

struct CPackFileType {
  const char* extension;
  const char* progId;
  const char* verbText;
  const char* typeName;
};

// Extensions may share a ProgID, as .svm and .svmp do. Its keys are then written once per
// extension, so such rows must agree in their texts or the later row wins.
const CPackFileType kPackTypes[] = {
    {".svf", "Sorvenix.Filter", "&Install this Sorvenix filter", "Sorvenix Filter"},
    {".svm", "Sorvenix.Mapshots", "&Install this Sorvenix Mapshot Pack", "Sorvenix Mapshot Pack"},
    {".svmp", "Sorvenix.Mapshots", "&Install this Sorvenix Mapshot Pack", "Sorvenix Mapshot Pack"},
    {".svs", "Sorvenix.Skin", "&Install this Sorvenix PlayerWatch Skin", "Sorvenix PlayerWatch Skin"},
    {".svsk", "Sorvenix.Skin", "&Install this Sorvenix PlayerWatch Skin", "Sorvenix PlayerWatch Skin"},
    {".svp", "Sorvenix.ProgramPackage", "&Install this version of Sorvenix", "Sorvenix Update"},
    {".svpp", "Sorvenix.ProgramPackage", "&Install this version of Sorvenix", "Sorvenix Update"},
    {".svt", "Sorvenix.Theme", "&Install this Sorvenix Application Theme", "Sorvenix Application Theme"},
};

// REG_SZ data counts its closing zero byte, so "open" takes five bytes.
RegValue Text(const std::string& text) {
  RegValue value;
  value.type = REG_SZ;
  value.data.assign(text.begin(), text.end());
  value.data.push_back(0);
  return value;
}

RegValue Dword(DWORD number) {
  RegValue value;
  value.type = REG_DWORD;
  // REG_DWORD data is little-endian: 2 is stored as 02 00 00 00.
  for (int shift = 0; shift < 32; shift += 8) value.data.push_back(static_cast<BYTE>(number >> shift));
  return value;
}

// A key that cannot be created is skipped with its values; the rest are
// still written.
void WriteKey(const std::string& key, std::initializer_list<std::pair<const char*, RegValue>> values) {
  if (!regstore_CreateKey(HKEY_CLASSES_ROOT, key)) return;
  for (const auto& [name, value] : values) regstore_WriteValue(HKEY_CLASSES_ROOT, key, name, value);
}

// The user's data folder, or an empty string when neither variable gives one. A relative
// XDG_DATA_HOME is ignored, as the base directory specification asks.
std::string DataHome() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data && *data == '/') return data;
  const char* home = std::getenv("HOME");
  return home && *home ? std::string(home) + "/.local/share" : std::string();
}

int MakeFolders(const std::string& path) {
  // Creates each leading part in turn: "/a/b" makes "/a", then "/a/b". Starting at 1 skips the
  // leading "/", which would give an empty part, and running up to size() includes the last
  // folder.
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at < path.size() && path[at] != '/') continue;
    const std::string part = path.substr(0, at);
    if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return -1;
  }
  // EEXIST is also what mkdir reports for a plain file of that name, so the result is checked once
  // more.
  return path_IsDirectory(path) ? 0 : -1;
}

}  // namespace

std::string app_RegistrationFolder(const std::string& installFolder) {
  std::string folder = installFolder;
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

void app_RegisterFileType(const char* extension, const char* progId, const char* verbText, const char* typeName) {
  if (!extension || !progId || !verbText || !typeName) return;
  const std::string folder = app_RegistrationFolder(g_appFolder);
  const std::string id = progId;
  WriteKey(extension, {{"", Text(id)}, {"Content Type", Text(kContentType)}});
  WriteKey(id, {{"", Text(typeName)}});
  WriteKey(id + "\\DefaultIcon", {{"", Text(folder + "sorvenix.ico")}});
  WriteKey(id + "\\Shell", {{"", Text("open")}});
  WriteKey(id + "\\Shell\\open", {{"", Text(verbText)}});
  // With the folder "/opt/s/" the value is: /opt/s/Applications/Tollvane "%1". The %1 is stored
  // literally, as the place of the file name.
  WriteKey(id + "\\Shell\\open\\command", {{"", Text(folder + kInstaller + " \"%1\"")}});
}

// The command keeps the registry's form (the program path unquoted): it is
// only read back by the start-up, never run.  The desktop entry is what
// starts the program.
void app_RegisterUrlProtocolKeys(const std::string& installFolder) {
  const std::string folder = app_RegistrationFolder(installFolder);
  WriteKey("sorvenix", {{"", Text("URL:Sorvenix Server Browser/Launcher")},
                        {"EditFlags", Dword(2)},
                        {"URL Protocol", Text("")}});
  WriteKey("sorvenix\\DefaultIcon", {{"", Text(folder + kProgram + ",0")}});
  // An empty list creates the key and writes no values.
  WriteKey("sorvenix\\Shell", {});
  WriteKey("sorvenix\\Shell\\open\\command",
           {{"", Text(folder + kProgram + " \"%1\"")}, {"ApplicationsLocation", Text(folder)}});
}

void app_RegisterFileTypes() {
  for (const CPackFileType& type : kPackTypes)
    app_RegisterFileType(type.extension, type.progId, type.verbText, type.typeName);
  app_RegisterUrlProtocolKeys(g_appFolder);
  // The handler names the entry by its file name, so it is set only once the file has been
  // written.
  if (app_WriteUrlDesktopEntry(g_appFolder, nullptr) == 0) app_SetUrlHandler();
}

// ---- the desktop entry ----------------------------------------------------------------

std::string app_DesktopExecArgument(const std::string& argument) {
  // "%" is not in this set because it needs doubling, not quotes; the last loop sees to that.
  static const char kReserved[] = " \t\n\"'\\><~|&;$*?#()`";
  // An empty argument must be quoted, or it would vanish from the line.
  const bool quote = argument.empty() || argument.find_first_of(kReserved) != std::string::npos;
  std::string quoted;
  for (char c : argument) {
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) quoted += '\\';
    quoted += c;
  }
  if (quote) quoted = "\"" + quoted + "\"";
  // The value is a string too: its own escapes come on top.
  std::string out;
  // Works on the quoted text, so the backslashes added above are doubled too: a$b becomes "a\$b"
  // and then "a\\$b". A backslash in the argument ends up as four.
  for (char c : quoted) {
    if (c == '\\') out += "\\\\";
    else if (c == '%') out += "%%";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out;
}

std::string app_UrlDesktopEntry(const std::string& installFolder) {
  const std::string program = app_RegistrationFolder(installFolder) + kProgram;
  // The desktop's launcher (GLib) looks for the Exec line's first word
  // before it turns "%%" back into "%"; a path holding "%" is therefore
  // started through env, which finds it once the line is expanded.
  const std::string start = program.find('%') != std::string::npos ? "env " : "";
  // "%u" is added after the escaping because it is a field code, which the launcher replaces with
  // the URL; through app_DesktopExecArgument it would turn into a literal "%%u".
  return std::string("[Desktop Entry]\n") +
         "Type=Application\n"
         "Name=Sorvenix\n"
         "Comment=Opens sorvenix:// server links\n"
         "Exec=" + start + app_DesktopExecArgument(program) + " %u\n"
         "MimeType=" + APP_URL_MIME_TYPE + ";\n"
         "NoDisplay=true\n"
         "Terminal=false\n";
}

int app_WriteUrlDesktopEntry(const std::string& installFolder, std::string* written) {
  const std::string base = DataHome();
  if (base.empty()) return -1;
  const std::string folder = base + "/applications";
  if (MakeFolders(folder) != 0) return -1;
  const std::string path = folder + "/" + APP_URL_DESKTOP_FILE;
  // Set before the write, so the caller learns the path even when the write fails.
  if (written) *written = path;
  return filewriter_Replace(path, app_UrlDesktopEntry(installFolder), 0644);
}

int app_SetUrlHandler() {
  // argv takes pointers to writable characters, hence the local arrays and strings; they must live
  // until the spawn call has returned.
  char program[] = "xdg-mime";
  char verb[] = "default";
  std::string file = APP_URL_DESKTOP_FILE;
  std::string type = APP_URL_MIME_TYPE;
  char* argv[] = {program, verb, file.data(), type.data(), nullptr};
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return -1;
  // xdg-mime's output is dropped; only its exit status counts here.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, program, &actions, nullptr, argv, environ);
  // Freed before the result is looked at, so the failure path needs no clean-up of its own.
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  // A signal can interrupt the wait; it is then repeated, so that the child is still collected.
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // A missing xdg-mime shows either as a spawn error or as a child that exits with 127; both give
  // -1.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : -1;
}
