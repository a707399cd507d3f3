// The desktop theme as the source of the system colours, and the watch that
// turns the toolkit's colour-change event into syscolor_NotifyChanged.
#include <array>

#include <wx/app.h>
#include <wx/event.h>
#include <wx/settings.h>

#include "platform/syscolors.h"
#include "platform/wx/wxcanvas.h"
#include "platform/wx/window.h"

namespace {

COLORREF DesktopColour(int index) {
  // wx numbers its system colours like Windows does.
  const wxColour colour = wxSystemSettings::GetColour(static_cast<wxSystemColour>(index));
  return colour.IsOk() ? wx_ColorRef(colour) : syscolor_Classic(index);
}

std::array<COLORREF, 31> Snapshot() {
  std::array<COLORREF, 31> colours{};
  for (int i = 0; i < 31; ++i) colours[static_cast<size_t>(i)] = GetSysColor(i);
  return colours;
}

// Every top-level window receives the toolkit's event; the listeners hear
// of a change once, and only when a colour really changed.
class CColourWatch : public wxEventFilter {
 public:
  CColourWatch() : m_last(Snapshot()) {}
  int FilterEvent(wxEvent& event) override {
    if (event.GetEventType() == wxEVT_SYS_COLOUR_CHANGED) {
      const auto now = Snapshot();
      if (now != m_last) {
        m_last = now;
        syscolor_NotifyChanged();
      }
    }
    return Event_Skip;
  }

 private:
  std::array<COLORREF, 31> m_last;
};

}  // namespace

void syscolor_UseDesktop() {
  syscolor_SetSource(&DesktopColour);
  static CColourWatch* watch = nullptr;
  if (!watch) {
    watch = new CColourWatch;
    wxEvtHandler::AddFilter(watch);
  }
}
