#include "platform/rundir.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void Tell(std::string* problem, const std::string& text) {
  if (problem != nullptr) *problem = text;
}

// Why a path that could not be opened as a folder is none of ours to use.
std::string WhyNotOpened(const std::string& path, int error) {
  struct stat st;
  if (lstat(path.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) return path + " is a symbolic link";
    if (!S_ISDIR(st.st_mode)) return path + " is not a folder";
  }
  return path + " cannot be opened (" + std::strerror(error) + ")";
}

// Opens the folder without following a symbolic link and accepts it only
// when it is a folder of ours; a mode that lets others in is narrowed to
// 0700 (through the descriptor, so a swapped path cannot be changed).
bool EnsurePrivate(const std::string& path, std::string* problem) {
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    Tell(problem, WhyNotOpened(path, errno));
    return false;
  }
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
  if (ok && st.st_uid != geteuid()) {
    Tell(problem, path + " belongs to another user (user id " + std::to_string(st.st_uid) + ")");
    ok = false;
  } else if (ok && (st.st_mode & 077) != 0 && fchmod(fd, 0700) != 0) {
    Tell(problem, path + " cannot be closed to other users (" + std::strerror(errno) + ")");
    ok = false;
  } else if (!ok) {
    Tell(problem, path + " is not a folder");
  }
  close(fd);
  return ok;
}

bool MakeOrCheck(const std::string& path, bool create, std::string* problem) {
  if (create && mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    Tell(problem, path + " cannot be created (" + std::strerror(errno) + ")");
    return false;
  }
  if (!create && access(path.c_str(), F_OK) != 0 && errno == ENOENT) return false;  // not made yet: no fault
  return EnsurePrivate(path, problem);
}

// The parent that XDG_RUNTIME_DIR names must itself be ours and closed to
// others; we never change its mode.
bool IsOwnClosedFolder(const char* path) {
  struct stat st;
  if (lstat(path, &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

}  // namespace

std::string rundir_PrivateFolder(bool create, std::string* problem) {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  if (xdg != nullptr && xdg[0] == '/' && IsOwnClosedFolder(xdg)) {
    std::string folder = std::string(xdg) + "/sorvenix";
    return MakeOrCheck(folder, create, problem) ? folder : std::string();
  }
  char name[64];
  std::snprintf(name, sizeof name, "/tmp/sorvenix-%u", static_cast<unsigned>(geteuid()));
  std::string folder = name;
  if (MakeOrCheck(folder, create, problem)) return folder;
  return std::string();
}

std::string rundir_SafeFileName(const char* name, bool foldCase) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  if (name == nullptr) return out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p != 0; ++p) {
    unsigned char c = *p;
    if (foldCase && c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (keep) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

int rundir_OpenLockFile(const std::string& path, std::string* problem) {
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    Tell(problem, path + " cannot be opened as a plain file of yours (" + std::strerror(errno) + ")");
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
    Tell(problem, path + " is not a plain file of yours");
    close(fd);
    return -1;
  }
  return fd;
}
