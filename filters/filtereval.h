#pragma once
// What a rule says about one server: expressions evaluated against a
// CServerRecord, the eight comparisons, a rule's verdict and a filter's
// verdict over its rules, the variable set that makes filters alternatives
// and whether a filter's rules need pings.  The filter list, the server's
// matched-filter list and the global switches live with the filter files
// (serverfilter, filterlist); they call these.
//
// Every function here may run on any thread at once: nodes and rules are
// only read, the server's texts are copied under its name lock and its
// rules are read under its rules lock.
#include <string>
#include <vector>

#include "filters/filterrule.h"

struct CServerRecord;

// A new value (code 1 float, 2 integer or 3 string, or a function's code
// when it yields nothing); the caller frees it with filter_FreeNode.  Null
// for a null node, a node of code 0 or when memory runs out.  A null
// server gives every variable 0 or the empty text.
CFilterNode* filter_EvaluateNode(const CFilterNode* node, CServerRecord* server);

// Operators 1 to 8 over two values; 0 when either is null or of another
// code than 1, 2 or 3.
int filter_CompareEqual(const CFilterNode* left, const CFilterNode* right);
int filter_CompareNotEqual(const CFilterNode* left, const CFilterNode* right);
int filter_CompareLess(const CFilterNode* left, const CFilterNode* right);
int filter_CompareLessEqual(const CFilterNode* left, const CFilterNode* right);
int filter_CompareGreater(const CFilterNode* left, const CFilterNode* right);
int filter_CompareGreaterEqual(const CFilterNode* left, const CFilterNode* right);
int filter_CompareStartsWith(const CFilterNode* left, const CFilterNode* right);
int filter_CompareContains(const CFilterNode* left, const CFilterNode* right);
// The comparison of an operator code; 0 for a code outside 1 to 8.
int filter_Compare(int op, const CFilterNode* left, const CFilterNode* right);

// 1 when the rule holds for the server.
int filter_EvaluateRule(const CFilterRule* rule, CServerRecord* server);

// 1 when a filter of these rules matches the server: every rule is
// evaluated, and with T rules holding and K rules of "if" or "and if",
// T >= K and T > 0.  No rules never match.
int filter_MatchRules(const std::vector<CFilterRule*>& rules, CServerRecord* server);

// The variable set of a filter of these rules (replaces *set): per rule the
// operands and their first-level arguments, rule() adding its name and a
// variable "int_Var_Common_<code>".  Duplicates stay.
void filter_BuildVariableSet(const std::vector<CFilterRule*>& rules, std::vector<std::string>* set);

// 1 when one of the rules has an operand (not an argument) that tests ping
// or response time (codes 72 to 75): the filter's share of the needs-ping
// flag.
int filter_RulesNeedPing(const std::vector<CFilterRule*>& rules);

// The name of a region id as the variable [$server_region] gives it; "" for
// an id without one.
const char* filter_RegionName(int regionId);
