#pragma once
// A settings store in a temporary folder, the server sets and the game
// registries, with recording stand-ins for the tree view and the server
// list: what the folder commands and the server-list actions work on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/addresshelpers.h"
#include "core/neighbours/views.h"
#include "core/recordhelpers.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "core/serverset.h"
#include "core/settings.h"
#include "platform/msgbox.h"
#include "tests/support/tempdir.h"

class FolderFixture : public testing::Test {
 protected:
  class Tree : public CSorvenixView {
   public:
    HWND GetHwnd() override { return target.Handle(); }
    CRecordingTarget target;
  };
  class List : public CContentsView {
   public:
    HWND GetHwnd() override { return target.Handle(); }
    CRecordingTarget target;
  };

  void SetUp() override {
    if (const char* old = std::getenv("SV_REGISTRY_DIR")) m_oldRegistryDir = old;
    setenv("SV_REGISTRY_DIR", m_dir.Path().c_str(), 1);
    m_settings = new CSettingsFramework;
    m_settings->SetPath(m_dir.File("Settings.xml").c_str());
    g_pSettingsFramework = m_settings;
    g_pViewFramework = new CViewFramework;
    g_changedServers = g_pViewFramework->GetOrCreateSet(0);
    srv_InitRegistries();
    folder_ResetQueryFlags();
    g_pTreeView = &m_tree;
    g_pContentsView = &m_list;
  }
  void TearDown() override {
    app_SetMessageBoxHook(nullptr);
    g_pTreeView = nullptr;
    g_pContentsView = nullptr;
    g_srvResolveHost = nullptr;
    srv_FreeRegistries();
    g_changedServers.reset();
    delete g_pViewFramework;
    g_pViewFramework = nullptr;
    g_pSettingsFramework = nullptr;
    delete m_settings;
    folder_ResetQueryFlags();
    if (m_oldRegistryDir.empty()) unsetenv("SV_REGISTRY_DIR");
    else setenv("SV_REGISTRY_DIR", m_oldRegistryDir.c_str(), 1);
  }

  // A stored value as text, "(absent)" when missing.
  std::string Value(const std::string& group, const std::string& id) {
    if (!m_settings->Exists(group.c_str(), id.c_str())) return "(absent)";
    std::string text;
    m_settings->GetString(group.c_str(), id.c_str(), &text, "", 0);
    if (!text.empty()) return text;
    const int number = m_settings->GetInt(group.c_str(), id.c_str(), -12345, 0);
    if (number != -12345) return std::to_string(number);
    const DWORD dword = m_settings->GetDword(group.c_str(), id.c_str(), 0xDEADu, 0);
    if (dword != 0xDEADu) return std::to_string(dword);
    return m_settings->GetBool(group.c_str(), id.c_str(), 0, 0) ? "true" : "";
  }

  // A record of the game in the folder (registered), stored in its entry
  // when the folder is a user folder.
  CServerRecord* Server(int game, const char* key, DWORD folder, DWORD entry = 0) {
    CServerRecord* server = srv_Create(nullptr, nullptr, key, nullptr, nullptr, nullptr, folder, entry, game);
    srv_RegisterServer(game, server, 0);
    return server;
  }

  TempDir m_dir;
  std::string m_oldRegistryDir;
  CSettingsFramework* m_settings = nullptr;
  Tree m_tree;
  List m_list;
};

class FreeRecordsAtExit : public testing::Environment {
 public:
  void TearDown() override { srv_FreeAll(); }
};
