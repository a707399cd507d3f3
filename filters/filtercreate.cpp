#include "filters/filtercreate.h"

#include <new>

#include "core/messages.h"
#include "filters/filtereval.h"
#include "filters/filterrule.h"
#include "filters/serverfilter.h"

namespace {

CFilterNode* TextNode(const std::string& text) {
  CFilterNode* node = filter_NewNode();
  if (!node) return nullptr;
  node->type = FILTER_NODE_STRING;
  filter_SetText(node->stringValue, text.c_str());
  return node;
}

// rule("KEY"): the function node with the key as its one argument.
CFilterNode* RuleCall(const std::string& key) {
  CFilterNode* call = filter_NewNode();
  CFilterNode* name = TextNode(key);
  if (!call || !name) {
    filter_FreeNode(call);
    filter_FreeNode(name);
    return nullptr;
  }
  call->type = FILTER_FUNC_RULE;
  try {
    call->arguments.push_back(name);
  } catch (const std::bad_alloc&) {
    filter_FreeNode(call);
    filter_FreeNode(name);
    return nullptr;
  }
  return call;
}

CFilterRule* EqualityRule(int conjunction, const CFilterRuleText& text) {
  CFilterRule* rule = filter_NewRule();
  if (!rule) return nullptr;
  rule->conjunction = conjunction;
  rule->op = FILTER_OP_EQUAL;
  rule->left = RuleCall(text.first);
  rule->right = TextNode(text.second);
  if (!rule->left || !rule->right) {
    filter_FreeRule(rule);
    return nullptr;
  }
  return rule;
}

}  // namespace

CServerFilter* filter_CreateFromRules(int gameType, const std::vector<CFilterRuleText>& rules) {
  CServerFilter* filter = filter_NewFilter();
  if (!filter) return nullptr;
  filter_SetText(filter->description, "A new filter");
  filter->version = 1.0f;
  filter->gameType = gameType;
  for (const CFilterRuleText& text : rules) {
    CFilterRule* rule = EqualityRule(filter->rules.empty() ? FILTER_CONJ_IF : FILTER_CONJ_AND_IF, text);
    if (!rule) continue;
    try {
      filter->rules.push_back(rule);
    } catch (const std::bad_alloc&) {
      filter_FreeRule(rule);
    }
  }
  filter_BuildVariableSet(filter->rules, &filter->variableSet);
  return filter;
}

int filter_PostCreateFilter(HWND window, int gameType, const std::vector<CFilterRuleText>& rules) {
  if (rules.empty()) return 0;
  CServerFilter* filter = filter_CreateFromRules(gameType, rules);
  if (!filter) return 0;
  if (!PostMessage(window, WM_SV_EDITFILTER, 0, reinterpret_cast<LPARAM>(filter))) {
    filter_FreeFilter(filter);
    return 0;
  }
  return 1;
}
