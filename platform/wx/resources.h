#pragma once
// Loading the program's resources (platform/resources.h) as toolkit objects.
// A resource whose file is missing or unreadable loads as an invalid object
// (null for icons), except cursors, which fall back to a stock cursor where
// the system has one for the id.
#include <wx/bitmap.h>
#include <wx/cursor.h>

#include "platform/icon.h"
#include "platform/resources.h"

wxBitmap res_LoadBitmap(int id);
// The icon scaled to cx by cy (its own size when 0); null when missing.
HICON res_LoadIcon(int id, int cx, int cy);
wxCursor res_LoadCursor(int id);
