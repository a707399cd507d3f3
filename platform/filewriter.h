#pragma once
// The one way the program replaces a file.
//
// The new contents go into a temporary file in the target's folder (made
// exclusively, so a predicted name is never reused), whose mode is set
// before any data reaches it; the file is synced, renamed over the target
// and the folder is synced, so the rename survives a crash.  A crash or a
// failure at any step leaves either the old file or the new one, whole, and
// no temporary file behind.  Every function returns 0 on success and -1 on
// failure with errno set.
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>

// A file written piece by piece (a download, an archive member): Open, Write
// as the data comes, then Commit.  A file that is not committed is removed
// when the object goes.
class CReplacementFile {
 public:
  CReplacementFile() = default;
  ~CReplacementFile();
  CReplacementFile(const CReplacementFile&) = delete;
  CReplacementFile& operator=(const CReplacementFile&) = delete;

  // Makes the temporary file beside targetPath with the given mode.  An open
  // file that was not committed is discarded first.  With a tag, the
  // temporary file is named targetPath + tempTag + six random characters, so
  // a caller can find its own leftovers.
  int Open(const std::string& targetPath, mode_t mode, const std::string& tempTag = std::string());
  bool IsOpen() const { return m_fd >= 0; }
  // Where the data waits for the commit, for a writer that fills the file by
  // its name (a download, which may in turn replace it by a rename).
  const std::string& TempPath() const { return m_temp; }
  int Write(const void* data, size_t size);
  // Syncs the file, renames it over the target and syncs the folder.  After
  // a failure before the rename, the target is untouched and the temporary
  // file is gone; a failure of the folder's sync is reported although the
  // target already holds the new contents.
  int Commit();
  // Drops the temporary file; the target is untouched.
  void Discard();

 private:
  std::string m_target;
  std::string m_temp;
  int m_fd = -1;
};

// Replaces the file at targetPath with size bytes of data, in the given mode.
int filewriter_Replace(const std::string& targetPath, const void* data, size_t size, mode_t mode);
int filewriter_Replace(const std::string& targetPath, const std::string& data, mode_t mode);

// Removes the plain files of this user in folder whose names isStale
// accepts (leftovers of writers that died before their commit); links and
// anything else are kept.  The number removed.
int filewriter_RemoveLeftovers(const std::string& folder, const std::function<bool(const char* name)>& isStale);

// The permission bits of the file at path, or fallback when there is none:
// for files that keep the mode their user gave them.
mode_t filewriter_ModeOf(const std::string& path, mode_t fallback);

// The steps of a replacement, as the test hook sees them.
enum FileWriterStep {
  FILEWRITER_CREATE,       // path: the target
  FILEWRITER_MODE,         // path: the temporary file
  FILEWRITER_WRITE,        // path: the temporary file
  FILEWRITER_SYNC,         // path: the temporary file
  FILEWRITER_RENAME,       // path: the temporary file
  FILEWRITER_SYNC_FOLDER,  // path: the folder
};

// Tests watch the steps or make one fail: the hook is called before each
// step, and when it returns nonzero the step fails with EIO without being
// done.  Null removes it.
using FileWriterHook = int (*)(FileWriterStep step, const char* path);
void filewriter_SetHook(FileWriterHook hook);
