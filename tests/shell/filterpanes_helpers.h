#pragma once
// What the filter panes' window tests share: the server list as a recording
// target, a browser's rows by their text and where they are, and real
// clicks on them.
#include <string>

#include <wx/dataview.h>
#include <wx/uiaction.h>

#include "core/messages.h"
#include "core/neighbours/views.h"
#include "filters/wx/filterbrowser.h"
#include "tests/guisupport/gui.h"

namespace filterpanes {

// The server list, as far as the panes reach it.
class RecordingList : public CContentsView {
 public:
  HWND GetHwnd() override { return target.Handle(); }
  int Count(UINT message) const {
    int count = 0;
    for (const auto& m : target.Messages()) count += m.message == message ? 1 : 0;
    return count;
  }
  CRecordingTarget target;
};

inline CFilterBrowserRow* Row(CFilterBrowserView* browser, const std::string& text) {
  for (CFilterBrowserRow* row : browser->GetModel()->AllRows()) {
    if (row->text == text) return row;
  }
  return nullptr;
}

// Empty for a row out of view (below a collapsed row) or none.
inline wxRect RectOf(CFilterBrowserView* browser, const CFilterBrowserRow* row, int column) {
  if (!row) return wxRect();
  wxDataViewCtrl* control = browser->GetControl();
  return control->GetItemRect(wxDataViewItem(const_cast<CFilterBrowserRow*>(row)), control->GetColumn(column));
}

inline void Click(CFilterBrowserView* browser, const wxRect& rect, bool twice = false) {
  wxWindow* area = browser->GetControl()->GetMainWindow();
  wxUIActionSimulator sim;
  sim.MouseMove(area->ClientToScreen(rect.GetPosition() + wxPoint(rect.width / 2, rect.height / 2)));
  gui_Pump(50);
  if (twice)
    sim.MouseDblClick();
  else
    sim.MouseClick();
  gui_Pump(150);
}

}  // namespace filterpanes
