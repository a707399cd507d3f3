#include "platform/filewriter.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace {

std::atomic<FileWriterHook> g_hook{nullptr};

// A step the test hook refuses fails as the system would fail it.
bool Refused(FileWriterStep step, const std::string& path) {
  const FileWriterHook hook = g_hook.load();
  if (!hook || hook(step, path.c_str()) == 0) return false;
  errno = EIO;
  return true;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Hidden and named after the target, so a file left by a crash tells what it
// was; the name is cut so that the suffix still fits a file name's limit.  A
// caller that sweeps its own leftovers gives a tag: the name is then the
// target's, the tag and the random part.
std::string TempPattern(const std::string& target, const std::string& tag) {
  if (!tag.empty()) return target + tag + "XXXXXX";
  const size_t slash = target.rfind('/');
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string folder = FolderOf(target);
  if (folder != "/") folder += '/';
  return folder + "." + name.substr(0, 200) + ".XXXXXX";
}

// Errors of the close are kept: some file systems report a failed write
// only there.
int CloseKeepingErrno(int fd, int rc) {
  const int saved = errno;
  const int closed = close(fd);
  if (rc != 0) {
    errno = saved;
    return rc;
  }
  return closed == 0 ? 0 : -1;
}

int SyncFolder(const std::string& folder) {
  if (Refused(FILEWRITER_SYNC_FOLDER, folder)) return -1;
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  int rc = fsync(fd);
  // a file system that cannot sync a folder has nothing more to make durable
  if (rc != 0 && errno == EINVAL) rc = 0;
  return CloseKeepingErrno(fd, rc);
}

}  // namespace

CReplacementFile::~CReplacementFile() { Discard(); }

int CReplacementFile::Open(const std::string& targetPath, mode_t mode, const std::string& tempTag) {
  Discard();
  if (targetPath.empty()) {
    errno = ENOENT;
    return -1;
  }
  if (Refused(FILEWRITER_CREATE, targetPath)) return -1;
  std::string temp = TempPattern(targetPath, tempTag);
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  m_fd = fd;
  m_temp = temp;
  m_target = targetPath;
  // the mode comes before the data, so a private file is never readable by others
  if (Refused(FILEWRITER_MODE, m_temp) || fchmod(m_fd, mode & 07777) != 0) {
    const int saved = errno;
    Discard();
    errno = saved;
    return -1;
  }
  return 0;
}

int CReplacementFile::Write(const void* data, size_t size) {
  if (m_fd < 0) {
    errno = EBADF;
    return -1;
  }
  if (Refused(FILEWRITER_WRITE, m_temp)) return -1;
  const char* next = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(m_fd, next, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return -1;
    }
    next += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

int CReplacementFile::Commit() {
  if (m_fd < 0) {
    errno = EBADF;
    return -1;
  }
  int rc = Refused(FILEWRITER_SYNC, m_temp) ? -1 : fsync(m_fd);
  rc = CloseKeepingErrno(m_fd, rc);
  m_fd = -1;
  if (rc == 0 && !Refused(FILEWRITER_RENAME, m_temp)) rc = rename(m_temp.c_str(), m_target.c_str());
  else rc = -1;
  if (rc != 0) {
    const int saved = errno;
    Discard();
    errno = saved;
    return -1;
  }
  m_temp.clear();
  // the rename itself is durable only once the folder is synced
  return SyncFolder(FolderOf(m_target));
}

void CReplacementFile::Discard() {
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
  if (!m_temp.empty()) unlink(m_temp.c_str());
  m_temp.clear();
}

int filewriter_Replace(const std::string& targetPath, const void* data, size_t size, mode_t mode) {
  CReplacementFile file;
  if (file.Open(targetPath, mode) != 0 || file.Write(data, size) != 0) return -1;
  return file.Commit();
}

int filewriter_Replace(const std::string& targetPath, const std::string& data, mode_t mode) {
  return filewriter_Replace(targetPath, data.data(), data.size(), mode);
}

mode_t filewriter_ModeOf(const std::string& path, mode_t fallback) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : fallback;
}

void filewriter_SetHook(FileWriterHook hook) { g_hook.store(hook); }

int filewriter_RemoveLeftovers(const std::string& folder, const std::function<bool(const char* name)>& isStale) {
  const int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return 0;
  DIR* dir = fdopendir(dirFd);
  if (dir == nullptr) {
    close(dirFd);
    return 0;
  }
  int removed = 0;
  while (const dirent* entry = readdir(dir)) {
    struct stat info {};
    if (!isStale(entry->d_name) || fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISREG(info.st_mode) && info.st_uid == geteuid() && unlinkat(dirFd, entry->d_name, 0) == 0) ++removed;
  }
  closedir(dir);
  return removed;
}
