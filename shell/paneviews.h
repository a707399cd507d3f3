#pragma once
// What the players, rules and teams panes share: how their factories make
// them and the background they take without a server of their own.
#include <wx/window.h>

#include "controls/viewfactory.h"
#include "shell/app.h"

// The application background while its override is on, else the system
// colour ((COLORREF)-1).
inline COLORREF pane_AppBackground() {
  return g_backgroundColorOverride.load() ? g_backgroundColor.load() : static_cast<COLORREF>(-1);
}

// A factory that makes the view as a child of the parent (null when that
// failed).
template <class View>
ViewFactory pane_Factory() {
  return [](wxWindow* parent) -> wxWindow* {
    auto* view = new View;
    if (!view->Create(parent, wxID_ANY)) {
      delete view;
      return nullptr;
    }
    return view;
  };
}
