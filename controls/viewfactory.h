#pragma once
// What the hosting views (caption view, thin view, tab view) are given in
// place of a runtime class: a function that makes the hosted view as a
// child of a given parent.  The hosts size and show it themselves.
#include <functional>

#include "platform/winmsg.h"

class wxWindow;

// Null when the view could not be made.
using ViewFactory = std::function<wxWindow*(wxWindow* parent)>;

// Sent to a newly hosted view when its host asks for its first update.
constexpr UINT WM_INITIALUPDATE = 0x0364;

// The control id of the view inside a view frame (the first pane).
constexpr int AFX_IDW_PANE_FIRST = 0xE900;

// What CCaptionView::CreateView may be given: the hosted window that the new
// view follows.  A context made by the host itself marks that it did.
struct CCreateContext {
  wxWindow* lastView = nullptr;
  bool madeByHost = false;
};

