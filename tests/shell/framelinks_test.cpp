/*
 * Checks the addresses and paths behind the frame's links and how a target is handed to the
 * desktop. Page addresses are looked up by command number, with a stored setting taking the place
 * of the built-in address and an empty string for a command that is no page. The opener is tried
 * for real, with a script placed ahead of xdg-open on PATH.
 */
#include "shell/framelinks.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "core/settings.h"
#include "tests/support/fakeclock.h"
#include "tests/support/tempdir.h"

namespace {

TEST(FrameLinks, MakerPagesAreSettingsWithDefaults) {
  TempDir dir;
  setenv("SV_REGISTRY_DIR", dir.File("registry").c_str(), 1);
  FakeClock clock;
  auto settings = std::make_unique<CSettingsFramework>();
  settings->SetPath(dir.File("Settings.xml").c_str());
  settings->StartLoad(0);
  settings->SetString("Settings\\Links", "Forums", "https://forum.example.org/");
  const struct {
    UINT command;
    const char* address;
  } cases[] = {
      {32823, "https://www.sorvenix.net/"},
      {33084, "https://forum.example.org/"},  // stored
      {33226, "https://www.sorvenix.net/downloads/themes/"},
      {32776, ""},  // not a page
  };
  for (const auto& c : cases) EXPECT_EQ(frame_MakerPageUrl(c.command, settings.get()), c.address) << c.command;
  EXPECT_EQ(frame_MakerPageUrl(32822, nullptr), "https://www.sorvenix.net/help/");
  settings.reset();
  unsetenv("SV_REGISTRY_DIR");
}

TEST(FrameLinks, QuickStartGuideAndFiltersFolder) {
  EXPECT_EQ(frame_QuickStartUrl("/opt/my games/sv"), "file:///opt/my%20games/sv/Help/quick-start-guide.html");
  EXPECT_EQ(frame_FiltersFolder("/opt/sv"), "/opt/sv/Filters/");
}

// A recorder in place of xdg-open receives the target as one argument.
TEST(FrameLinks, TheOpenerGetsTheTargetAsOneArgument) {
  TempDir dir;
  const std::string record = dir.File("record.txt");
  {
    // The block closes the stream, so the script is completely written before it is run.
    std::ofstream opener(dir.File("xdg-open"));
    opener << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" > '" << record << ".part'\nmv '" << record << ".part' '"
           << record << "'\n";
  }
  ASSERT_EQ(chmod(dir.File("xdg-open").c_str(), 0755), 0);
  // Copied into a string, since a later setenv may invalidate the pointer from getenv. The old
  // folders stay on PATH because the script needs mv.
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (dir.Path() + ":" + path).c_str(), 1);
  const int started = app_OpenWithDesktop("file:///opt/a b/$(touch x);'q'.html");
  setenv("PATH", path.c_str(), 1);
  ASSERT_EQ(started, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The opener runs as a separate process, so its record is polled for. The script renames the
  // finished file into place, so the loop cannot see half a line.
  while (access(record.c_str(), R_OK) != 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream in(record);
  std::stringstream got;
  got << in.rdbuf();
  // The leading 1 is the script's argument count. Space, quotes and $(...) arrive unchanged, so no
  // shell expanded the target on its way.
  EXPECT_EQ(got.str(), "1|file:///opt/a b/$(touch x);'q'.html\n");
  EXPECT_EQ(app_OpenWithDesktop(""), -1);
}

}  // namespace
