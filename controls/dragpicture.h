#pragma once
// What follows the cursor while servers are dragged onto the tree (the
// server list's drag and the search window's): the 140 x 18 picture, the
// borderless window that shows it and the drop cursor.  Window thread only.
#include <wx/bitmap.h>
#include <wx/cursor.h>
#include <wx/popupwin.h>

#include "platform/icon.h"

class wxImageList;

// Highlight colour with a 20-pixel gradient from the window colour at
// either end, the game's 16 x 16 icon at (2, 1) (else image game + 4 of
// the list, when it has one) and "Dragging %d server(s)".
wxBitmap drag_ServerPicture(HICON gameIcon, const wxImageList* images, int game, int count);

class CDragPicture : public wxPopupWindow {
 public:
  CDragPicture(wxWindow* parent, const wxBitmap& bitmap);

 private:
  wxBitmap m_bitmap;
};

// An arrow with a small box, drawn once.
wxCursor drag_DropCursor();
