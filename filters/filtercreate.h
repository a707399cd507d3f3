#pragma once
// Create Filter of the rules pane: a new filter that holds one rule per
// selected server rule, 'rule("KEY") == "value"', for the filter editor.
#include <string>
#include <utility>
#include <vector>

#include "platform/winmsg.h"

struct CServerFilter;

// A rule of the server as the pane shows it: key text and value.
using CFilterRuleText = std::pair<std::string, std::string>;

// "A new filter", version 1.0, the server's game type, and per selected rule
// (in list order) 'if' for the first and 'and if' for the others; key and
// value cut to 256 characters.  A rule that cannot be made is left out.
// Null when no filter could be made.
CServerFilter* filter_CreateFromRules(int gameType, const std::vector<CFilterRuleText>& rules);
// Builds that filter and posts it with WM_SV_EDITFILTER to window, whose
// editor owns it from then on.  1 when posted; nothing for no selection.
int filter_PostCreateFilter(HWND window, int gameType, const std::vector<CFilterRuleText>& rules);
