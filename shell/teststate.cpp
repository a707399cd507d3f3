/*
 * Writes snapshots and log lines of the program's state into one folder taken from the
 * environment. The text builders only read the pane globals and the server registries;
 * teststate_Write and teststate_Append do the file work and check the hook themselves, so their
 * callers need no test of their own.
 */
#include "shell/teststate.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>

#include "core/neighbours/views.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "platform/filewriter.h"

namespace {

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    // write may take only part of the text, so the loop goes on from the first unwritten byte.
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

const std::string& teststate_Folder() {
  // Runs once, on the first call; later changes to the environment have no effect. An unset
  // variable and an empty one both switch the hook off.
  static const std::string folder = [] {
    const char* dir = getenv("SV_TEST_STATE_DIR");
    return std::string(dir ? dir : "");
  }();
  return folder;
}

bool teststate_Enabled() { return !teststate_Folder().empty(); }

int teststate_Write(const char* name, const std::string& text) {
  if (!teststate_Enabled() || !name) return -1;
  const std::string path = teststate_Folder() + "/" + name;
  // a test reads the file while the program runs: it sees one whole version
  return filewriter_Replace(path, text, 0600);
}

void teststate_Append(const char* name, const std::string& line) {
  if (!teststate_Enabled() || !name) return;
  const std::string path = teststate_Folder() + "/" + name;
  // O_APPEND puts the bytes at the current end of the file, and mode 0600 gives a new file to its
  // owner alone.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  WriteAll(fd, line + "\n");
  close(fd);
}

std::string teststate_PanesText() {
  char line[64];
  std::snprintf(line, sizeof line, "tree=%d contents=%d status=%d\n", g_pTreeView.load() ? 1 : 0,
                g_pContentsView.load() ? 1 : 0, g_pStatusView.load() ? 1 : 0);
  return line;
}

std::string teststate_ServersText() {
  std::string text;
  for (int game = 1; game <= 126; ++game) {
    const int count = srv_GetServerCount(game);
    for (int position = 0; position < count; ++position) {
      CServerRecord* server = srv_GetServerAt(game, position);
      if (!server) continue;
      std::string key, name, map;
      srv_GetText(server, SRV_TEXT_ADDRESSKEY, &key);
      srv_GetName(server, &name);
      srv_GetMap(server, &map);
      char numbers[64];
      // Two numbers of at most 11 characters and five single characters make 27, so 64 bytes hold
      // them.
      std::snprintf(numbers, sizeof numbers, "\t%d/%d\t%d\n", server->currentPlayers.load(),
                    server->maxPlayers.load(), server->answerCount.load() > 0 ? 1 : 0);
      text += key + "\t" + name + "\t" + map + numbers;
    }
  }
  return text;
}

void teststate_PublishRows(const std::vector<std::vector<std::string>>& rows) {
  if (!teststate_Enabled()) return;
  std::string text;
  for (const auto& row : rows) {
    for (size_t i = 0; i < row.size(); ++i) text += (i ? "\t" : "") + row[i];
    text += "\n";
  }
  teststate_Write("rows", text);
}
