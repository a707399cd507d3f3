#pragma once
// What the filter panes (the two filter browsers and the filter editor's
// properties tab) take from the application: the install folder, whether
// this is the first run and the application background override.  The shell installs the hooks at start-up, before it makes a
// pane; until then (and in tests) the defaults below hold.  Window thread.
#include <string>

#include "platform/types.h"

struct CFilterPaneHooks {
  std::string (*installFolder)() = nullptr;  // native, no trailing separator
  int (*firstRun)() = nullptr;
  // The colour that replaces the panes' own background, -1 for none.
  COLORREF (*backgroundOverride)() = nullptr;
};

void filterpane_SetHooks(const CFilterPaneHooks& hooks);
// "." without a hook.
std::string filterpane_InstallFolder();
// 0 without a hook.
int filterpane_FirstRun();
// -1 without a hook.
COLORREF filterpane_BackgroundOverride();
