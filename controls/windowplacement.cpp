/*
 * Carries a window's rectangle and maximised state to and from the settings store, both ways under
 * the caller's group and id.
 */
#include "controls/windowplacement.h"

#include <wx/toplevel.h>

#include "core/settings.h"

void placement_Save(wxTopLevelWindow* window, const char* group, const char* id) {
  CSettingsFramework* settings = g_pSettingsFramework;
  if (!settings || !window) return;
  WINDOWPLACEMENT placement;
  placement.showCmd = window->IsMaximized() ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
  const wxRect rect = window->GetRect();
  placement.normalLeft = rect.GetLeft();
  placement.normalTop = rect.GetTop();
  // Exclusive edge, one past wxRect's GetRight, so restoring by subtraction gives the exact width:
  // left 100 and width 800 store 900.
  placement.normalRight = rect.GetLeft() + rect.GetWidth();
  placement.normalBottom = rect.GetTop() + rect.GetHeight();
  settings->SaveWindowPlacement(group, id, &placement);
}

int placement_Restore(wxTopLevelWindow* window, const char* group, const char* id, int minimumSize) {
  CSettingsFramework* settings = g_pSettingsFramework;
  WINDOWPLACEMENT placement;
  int maximize = 0;
  if (!settings || !window || !settings->RestoreWindowPlacement(group, id, &placement, &maximize)) return 0;
  const int width = placement.normalRight - placement.normalLeft;
  const int height = placement.normalBottom - placement.normalTop;
  // Refused before the window is touched, so it keeps its current bounds.
  if (width < minimumSize || height < minimumSize) return 0;
  window->SetSize(placement.normalLeft, placement.normalTop, width, height);
  // Comes after SetSize, which would otherwise resize an already maximised window.
  if (maximize) window->Maximize(true);
  return 1;
}
