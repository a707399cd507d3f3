/*
 * Turns a server's rules into row changes, and selected rows into clipboard text, without knowing
 * the window behind them. ruleview_Refresh copies the rules under their lock, maps the upper-cased
 * key of each present row to its index, and then rewrites the matching row or adds one for each
 * rule. It removes rows only when the server changed. The sort settings and the context menu are
 * built here too.
 */
#include "shell/ruleviewmodel.h"

#include <unordered_map>

#include "core/intern.h"
#include "core/records.h"
#include "core/settings.h"
#include "core/strutil.h"
#include "query/stopflags.h"

namespace {

struct CRuleSnapshot {
  std::string key;
  std::string value;
};

// The texts are copied under the rules lock; the list is changed after it,
// so the query workers never wait for the list.
int ReadRules(CServerRecord* server, std::vector<CRuleSnapshot>* out) {
  // 0 means the rules could not be read, which the caller must tell apart from a server that has
  // none.
  if (!srv_LockRules(server)) return 0;
  for (const CRuleRecord& rule : server->rules) {
    // Leaves the loop, not the function, so the lock is still released below. A shortened copy
    // removes no rows, as rows without a rule are left alone.
    if (g_shutdown.load()) break;
    out->push_back({ruleview_KeyText(rule), rule.value.str()});
  }
  srv_UnlockRules(server);
  return 1;
}

std::string Folded(std::string key) {
  str_ToUpper(key);
  return key;
}

// Made once per refresh: a server with hundreds of rules would otherwise
// compare every row for every rule.
std::unordered_map<std::string, int> RowsByKey(IRuleRows& rows) {
  std::unordered_map<std::string, int> byKey;
  const int count = rows.GetRowCount();
  // emplace keeps the entry already there, so of two rows with the same folded key the upper one
  // is used.
  for (int row = 0; row < count; ++row) byKey.emplace(Folded(rows.GetText(row, 0)), row);
  return byKey;
}

std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) text += "\r\n";
    text += lines[i];
  }
  return text;
}

}  // namespace

std::string ruleview_KeyText(const CRuleRecord& rule) {
  std::string key;
  if (!str_InternGetText(rule.keyIndex, &key)) key.clear();
  return key;
}

int ruleview_Refresh(IRuleRows& rows, CServerRecord* server, int changed) {
  if (!server) return 0;
  if (changed) rows.DeleteAllRows();
  std::vector<CRuleSnapshot> rules;
  // With changed 1 the rows are already gone by now, and that alone counts as a change.
  if (!ReadRules(server, &rules)) return changed ? 1 : 0;
  int listChanged = 0;
  // Built after the deletion, so it holds no index of a deleted row. Rows added in the loop go to
  // the end and leave these indices valid.
  const std::unordered_map<std::string, int> rowsByKey = RowsByKey(rows);
  for (const CRuleSnapshot& rule : rules) {
    const auto found = rowsByKey.find(Folded(rule.key));
    if (found == rowsByKey.end()) {
      rows.AddRow(rule.key, rule.value);
      listChanged = 1;
      continue;
    }
    const int row = found->second;
    // The texts are compared with case: a key going from "Map" to "map" finds its old row but
    // still reports a change, so the list is sorted again.
    if (rows.GetText(row, 0) != rule.key || rows.GetText(row, 1) != rule.value) listChanged = 1;
    rows.SetTexts(row, rule.key, rule.value);
  }
  return listChanged;
}

std::string ruleview_CopyText(unsigned command, const std::vector<CRuleCells>& rows) {
  std::vector<std::string> lines;
  for (const CRuleCells& row : rows) {
    switch (command) {
      case RULE_CMD_COPYNAME:
        if (!row.key.empty()) lines.push_back(row.key);
        break;
      // An empty value keeps its line, unlike an empty name: the values "1", "" and "2" give
      // "1\r\n\r\n2".
      case RULE_CMD_COPYVALUE: lines.push_back(row.value); break;
      case RULE_CMD_COPYBOTH: lines.push_back(row.key + "\t" + row.value); break;
      default: return {};
    }
  }
  return Join(lines);
}

CPaneSort ruleview_ReadSort(CSettingsFramework* settings, const char* group) {
  CPaneSort sort;
  if (!settings) return sort;
  sort.column = settings->GetInt(group, "SortColumn", 0, 1);
  // A negative stored column falls back to the first one.
  if (sort.column < 0) sort.column = 0;
  sort.ascending = settings->GetBool(group, "SortAscending", 1, 1) ? 1 : 0;
  return sort;
}

void ruleview_SaveSort(CSettingsFramework* settings, const char* group, const CPaneSort& sort) {
  if (!settings) return;
  settings->SetInt(group, "SortColumn", sort.column);
  settings->SetBool(group, "SortAscending", sort.ascending);
}

CMenuModel ruleview_ContextMenu() {
  // Copy has no command of its own (0); its three popup entries carry them.
  CMenuItemModel copy{0, "Copy", 1, 0, 1, {}};
  copy.popup.push_back({RULE_CMD_COPYNAME, "&Name", 1, 0, 0, {}});
  copy.popup.push_back({RULE_CMD_COPYVALUE, "&Value", 1, 0, 0, {}});
  copy.popup.push_back({RULE_CMD_COPYBOTH, "Name &and Value", 1, 0, 0, {}});
  return {{RULE_CMD_CREATEFILTER, "Create Filter...", 1, 0, 0, {}}, {}, copy};
}
