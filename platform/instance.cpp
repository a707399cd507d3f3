/*
 * Takes and releases a named lock held through an open file descriptor. inst_CreateMutex turns the
 * name into a file in the private folder, opens it and tries flock without waiting; the descriptor
 * then lives in the handle until inst_CloseMutex closes it.
 */
#include "platform/instance.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/file.h>
#include <unistd.h>

#include "platform/rundir.h"

struct InstanceMutex {
  int fd = -1;
};

InstanceHandle inst_CreateMutex(const char* name, BOOL* alreadyExists, std::string* problem) {
  // Cleared first, so that every early return reports a failure rather than another holder.
  if (alreadyExists != nullptr) *alreadyExists = FALSE;
  const std::string fileName = rundir_SafeFileName(name, false);
  if (fileName.empty()) {
    if (problem != nullptr) *problem = "the instance lock has no name";
    return nullptr;
  }
  std::string why;
  const std::string folder = rundir_PrivateFolder(true, &why);
  if (folder.empty()) {
    if (problem != nullptr) *problem = why.empty() ? "no private folder can be made" : why;
    return nullptr;
  }
  int fd = rundir_OpenLockFile(folder + "/mutex-" + fileName + ".lock", problem);
  if (fd < 0) return nullptr;
  int rc;
  // A signal can interrupt the call before it has decided anything, so only that error is retried.
  do {
    rc = flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    // Saved at once, since later calls may overwrite errno.
    const int error = errno;
    if (error == EWOULDBLOCK && alreadyExists != nullptr) *alreadyExists = TRUE;
    if (error != EWOULDBLOCK && problem != nullptr) *problem = "the instance lock cannot be taken (" + std::string(std::strerror(error)) + ")";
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
