/*
 * Keeps one set of application callbacks and answers the panes through it. Each getter tests its
 * own pointer, so a partly filled set works too.
 */
#include "filters/filterpanehooks.h"

namespace {

CFilterPaneHooks g_hooks;  // window thread only

}  // namespace

void filterpane_SetHooks(const CFilterPaneHooks& hooks) { g_hooks = hooks; }

std::string filterpane_InstallFolder() { return g_hooks.installFolder ? g_hooks.installFolder() : std::string("."); }

int filterpane_FirstRun() { return g_hooks.firstRun ? g_hooks.firstRun() : 0; }

COLORREF filterpane_BackgroundOverride() {
  return g_hooks.backgroundOverride ? g_hooks.backgroundOverride() : static_cast<COLORREF>(-1);
}
