#include "platform/instance.h"

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/file.h>
#include <unistd.h>

#include "platform/rundir.h"

struct InstanceMutex {
  int fd = -1;
};

InstanceHandle inst_CreateMutex(const char* name, BOOL* alreadyExists) {
  if (alreadyExists != nullptr) *alreadyExists = FALSE;
  const std::string fileName = rundir_SafeFileName(name, false);
  if (fileName.empty()) return nullptr;
  const std::string folder = rundir_PrivateFolder(true);
  if (folder.empty()) return nullptr;
  int fd = rundir_OpenLockFile(folder + "/mutex-" + fileName + ".lock");
  if (fd < 0) return nullptr;
  int rc;
  do {
    rc = flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    if (errno == EWOULDBLOCK && alreadyExists != nullptr) *alreadyExists = TRUE;
    close(fd);
    return nullptr;
  }
  InstanceHandle handle = new (std::nothrow) InstanceMutex;
  if (handle == nullptr) {
    close(fd);
    return nullptr;
  }
  handle->fd = fd;
  return handle;
}

void inst_CloseMutex(InstanceHandle handle) {
  if (handle == nullptr) return;
  close(handle->fd);  // closing the last descriptor releases the lock
  delete handle;
}
