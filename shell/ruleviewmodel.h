#pragma once
// The rules pane's decisions, free of any window: how a refresh brings the
// rows up to the server's rules, the texts its Copy commands put on the
// clipboard and where its sort settings live.
#include <string>
#include <vector>

#include "shell/menumodels.h"

struct CRuleRecord;
struct CServerRecord;
class CSettingsFramework;

// Context-menu commands of the rules pane.
constexpr unsigned RULE_CMD_CREATEFILTER = 33176;
constexpr unsigned RULE_CMD_COPYNAME = 33361;
constexpr unsigned RULE_CMD_COPYVALUE = 33363;
constexpr unsigned RULE_CMD_COPYBOTH = 33365;

// The rows a refresh works on, as the list holds them: one per rule key,
// found by its text (column 0) without regard to ASCII case, as the server
// tells its keys apart.  Neither a rule's place in the server's array (rules
// move as others come and go) nor its interned index (handed out again once
// no server holds the key) names it from one refresh to the next.
class IRuleRows {
 public:
  virtual ~IRuleRows() = default;
  virtual void DeleteAllRows() = 0;
  virtual int GetRowCount() = 0;
  virtual std::string GetText(int row, int column) = 0;
  // After the last row.
  virtual void AddRow(const std::string& key, const std::string& value) = 0;
  virtual void SetTexts(int row, const std::string& key, const std::string& value) = 0;
};

// Brings the rows up to the server's rules (read under its rules lock, in
// order; stopped by g_shutdown).  changed 1 (another server): every row
// goes first.  A rule without a row gets one; a row whose texts differ gets
// them; rows of rules the server no longer sends stay, and take their rule
// again when a later reply sends it.  Returns 1 when the
// rows changed (they want sorting), 0 when not or without a server.
int ruleview_Refresh(IRuleRows& rows, CServerRecord* server, int changed);

// The key text of a rule (empty when the interned key has no text).
std::string ruleview_KeyText(const CRuleRecord& rule);

// What a Copy command copies of the selected rows (key, value), in list
// order, lines joined by "\r\n" with none after the last.  Rows with an
// empty key add no line to Copy Name and no key to Name and Value.  Empty
// for no rows or another command.
struct CRuleCells {
  std::string key;
  std::string value;
};
std::string ruleview_CopyText(unsigned command, const std::vector<CRuleCells>& rows);

// The sort settings of the rules and teams panes (the groups below): read
// with the defaults stored when missing.
struct CPaneSort {
  int column = 0;
  int ascending = 1;
};
CPaneSort ruleview_ReadSort(CSettingsFramework* settings, const char* group);
void ruleview_SaveSort(CSettingsFramework* settings, const char* group, const CPaneSort& sort);
constexpr const char* RULEVIEW_SETTINGS_GROUP = "Settings\\Window\\Servers\\Rules";
constexpr const char* TEAMVIEW_SETTINGS_GROUP = "Settings\\Window\\Servers\\Teams";

// The context menu (menu 744).
CMenuModel ruleview_ContextMenu();
