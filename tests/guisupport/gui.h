#pragma once
// Helpers for tests that run real windows (the *_gui_test executables, whose
// main starts wx, under Xvfb when there is no display).
#include <algorithm>
#include <functional>

#include <wx/gdicmn.h>
#include <wx/image.h>
#include <wx/window.h>

#include "platform/windefs.h"

// Runs the event loop until the predicate holds or the time is up; returns
// the predicate's last value.
bool gui_PumpUntil(const std::function<bool()>& done, int timeoutMs = 2000);
// Runs the event loop for the given time.
void gui_Pump(int milliseconds);
// Processes what is queued now, without waiting.
void gui_Flush();

// What the window shows, read back from the display after a repaint and
// settleMs of event handling.
wxImage gui_Capture(wxWindow* window, int settleMs = 200);
// What the screen shows in the area (screen coordinates) now, read from the
// X server as a screenshot tool would; no repaint is asked for.  An empty
// image when the display cannot be read.
wxImage gui_CaptureScreen(const wxRect& area);
COLORREF gui_PixelAt(const wxImage& image, int x, int y);
// How many pixels of the area (within the image) have the colour.
int gui_CountPixels(const wxImage& image, const wxRect& area, COLORREF colour);
