// The rules pane without a window: how a refresh brings the rows up to the
// server's rules, the Copy texts, the sort settings and the menu.
#include "shell/ruleviewmodel.h"

#include <gtest/gtest.h>

#include <map>

#include "core/intern.h"
#include "core/records.h"
#include "tests/shell/test_settings.h"

namespace {

// The list's rows as a refresh sees them, with what was done to them.
class FakeRows : public IRuleRows {
 public:
  struct Row {
    std::string key;
    std::string value;
  };
  void DeleteAllRows() override {
    rows.clear();
    ++deletes;
  }
  int GetRowCount() override { return static_cast<int>(rows.size()); }
  std::string GetText(int row, int column) override {
    return column == 0 ? rows[static_cast<size_t>(row)].key : rows[static_cast<size_t>(row)].value;
  }
  void AddRow(const std::string& key, const std::string& value) override {
    rows.push_back({key, value});
  }
  void SetTexts(int row, const std::string& key, const std::string& value) override {
    rows[static_cast<size_t>(row)].key = key;
    rows[static_cast<size_t>(row)].value = value;
  }
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    for (const Row& r : rows) lines.push_back(r.key + "=" + r.value);
    return lines;
  }
  std::vector<Row> rows;
  int deletes = 0;
};

CServerRecord* NewServer(const char* key) {
  CServerRecord* server = srv_Create(nullptr, nullptr, key, nullptr, nullptr, nullptr, 0xE0000001, 0, 5);
  server->gameType.store(5);
  return server;
}

// The rows follow the server's rules; a refresh says whether anything
// changed (then the list sorts); a rule the next reply drops stays until
// another server is shown.
TEST(RuleViewRefresh, RowsFollowTheRulesUntilTheServerChanges) {
  str_InternInit();
  CServerRecord* server = NewServer("10.0.3.1:27910");
  srv_BeginRules(server, 1);
  srv_SetRule(server, "sv_hostname", "Box", 1);
  srv_SetRule(server, "fraglimit", "20", 1);
  srv_EndRules(server, 1);
  FakeRows rows;
  EXPECT_EQ(ruleview_Refresh(rows, server, 1), 1);
  EXPECT_EQ(rows.Lines(), (std::vector<std::string>{"sv_hostname=Box", "fraglimit=20"}));
  EXPECT_EQ(ruleview_Refresh(rows, server, 0), 0);  // nothing new: no sort

  srv_BeginRules(server, 1);
  srv_SetRule(server, "sv_hostname", "Box", 1);
  srv_SetRule(server, "timelimit", "15", 1);
  srv_EndRules(server, 1);
  srv_SetRule(server, "sv_hostname", "Box 2", 1);
  EXPECT_EQ(ruleview_Refresh(rows, server, 0), 1);
  EXPECT_EQ(rows.Lines(), (std::vector<std::string>{"sv_hostname=Box 2", "fraglimit=20", "timelimit=15"}));
  EXPECT_EQ(rows.deletes, 1);

  CServerRecord* other = NewServer("10.0.3.2:27910");
  srv_SetRule(other, "g_gametype", "4", 1);
  EXPECT_EQ(ruleview_Refresh(rows, other, 1), 1);
  EXPECT_EQ(rows.Lines(), (std::vector<std::string>{"g_gametype=4"}));
  EXPECT_EQ(ruleview_Refresh(rows, nullptr, 1), 0);
}

// A reply that drops the first rule moves every other one in the server's
// array; each still finds its own row.  A key sent again after a reply
// without it finds the row it had, even when the key's interned index went
// to another key meanwhile (these keys are this server's alone, so dropping
// one frees its index for the next new key).
TEST(RuleViewRefresh, RowsStayWithTheirKeysWhenARefreshRewritesTheRules) {
  str_InternInit();
  CServerRecord* server = NewServer("10.0.3.3:27910");
  auto reply = [server](const std::vector<std::pair<const char*, const char*>>& rules) {
    srv_BeginRules(server, 1);
    for (const auto& [key, value] : rules) srv_SetRule(server, key, value, 1);
    srv_EndRules(server, 1);
  };
  using Lines = std::vector<std::string>;
  reply({{"rv_motd", "Box"}, {"rv_frags", "20"}, {"rv_time", "15"}});
  FakeRows rows;
  ruleview_Refresh(rows, server, 1);

  reply({{"rv_frags", "25"}, {"rv_time", "15"}, {"rv_mode", "4"}});
  EXPECT_EQ(ruleview_Refresh(rows, server, 0), 1);
  EXPECT_EQ(rows.Lines(), (Lines{"rv_motd=Box", "rv_frags=25", "rv_time=15", "rv_mode=4"}));

  reply({{"rv_vote", "1"}, {"rv_time", "10"}, {"RV_MOTD", "Box 2"}, {"rv_mode", "4"}});
  EXPECT_EQ(ruleview_Refresh(rows, server, 0), 1);
  EXPECT_EQ(rows.Lines(), (Lines{"RV_MOTD=Box 2", "rv_frags=25", "rv_time=10", "rv_mode=4", "rv_vote=1"}));
  EXPECT_EQ(ruleview_Refresh(rows, server, 0), 0);
  EXPECT_EQ(rows.deletes, 1);
}

TEST(RuleViewCopy, TextsJoinedByCrLf) {
  const std::vector<CRuleCells> rows = {{"a", "1"}, {"", "2"}, {"c", ""}};
  struct Case {
    unsigned command;
    const char* text;
  };
  const Case cases[] = {
      {RULE_CMD_COPYNAME, "a\r\nc"},
      {RULE_CMD_COPYVALUE, "1\r\n2\r\n"},
      {RULE_CMD_COPYBOTH, "a\t1\r\n\t2\r\nc\t"},
      {RULE_CMD_CREATEFILTER, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ruleview_CopyText(c.command, rows), c.text) << c.command;
  EXPECT_EQ(ruleview_CopyText(RULE_CMD_COPYBOTH, {}), "");
  EXPECT_EQ(ruleview_CopyText(RULE_CMD_COPYBOTH, {{"k", "v"}}), "k\tv");
}

TEST(RuleViewSettings, SortDefaultsAreStoredAndNegativeColumnsBecome0) {
  TempDir dir;
  TestSettings settings(dir);
  CPaneSort sort = ruleview_ReadSort(settings.get(), RULEVIEW_SETTINGS_GROUP);
  EXPECT_EQ(sort.column, 0);
  EXPECT_EQ(sort.ascending, 1);
  EXPECT_EQ(settings->GetInt(RULEVIEW_SETTINGS_GROUP, "SortColumn", 7, 0), 0);
  ruleview_SaveSort(settings.get(), TEAMVIEW_SETTINGS_GROUP, {-3, 0});
  sort = ruleview_ReadSort(settings.get(), TEAMVIEW_SETTINGS_GROUP);
  EXPECT_EQ(sort.column, 0);
  EXPECT_EQ(sort.ascending, 0);
}

TEST(RuleViewMenu, CreateFilterAndTheCopyPopup) {
  const CMenuModel menu = ruleview_ContextMenu();
  EXPECT_EQ(menu_FindModelItem(menu, RULE_CMD_CREATEFILTER), 0);
  const int copy = menu_FindModelPopup(menu, "Copy");
  ASSERT_GE(copy, 0);
  const auto& popup = menu[static_cast<size_t>(copy)].popup;
  ASSERT_EQ(popup.size(), 3u);
  EXPECT_EQ(popup[0].text, "&Name");
  EXPECT_EQ(popup[2].id, RULE_CMD_COPYBOTH);
}

}  // namespace
