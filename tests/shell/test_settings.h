#pragma once
// The settings store of one test, in the test's temporary folder and
// installed as g_pSettingsFramework while the object lives.
#include "core/settings.h"
#include "tests/support/tempdir.h"

class TestSettings {
 public:
  explicit TestSettings(const TempDir& dir) {
    m_settings.SetPath(dir.File("Settings.xml").c_str());
    m_settings.StartLoad(0);
    g_pSettingsFramework = &m_settings;
  }
  ~TestSettings() { g_pSettingsFramework = nullptr; }
  TestSettings(const TestSettings&) = delete;
  TestSettings& operator=(const TestSettings&) = delete;
  CSettingsFramework* operator->() { return &m_settings; }
  CSettingsFramework* get() { return &m_settings; }

 private:
  CSettingsFramework m_settings;
};
