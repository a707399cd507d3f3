/*
 * Wraps a list control in a plain view window and keeps the list as large as the view's client
 * area. Create makes the view first and then the list inside it, OnSize passes new sizes on, and
 * Destroy takes both down. They share the list pointer, which is null whenever there is no usable
 * list.
 */
#include "controls/listview.h"

#include <wx/dcclient.h>

CListViewEx::~CListViewEx() {
  // The list is a child window: wx destroys it with the view.
  m_list = nullptr;
}

bool CListViewEx::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size) {
  // The list paints everything; the view itself draws nothing.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  if (!wxWindow::Create(parent, id, pos, size, wxBORDER_NONE | wxCLIP_CHILDREN)) return false;
  AttachWindow(this);
  Bind(wxEVT_SIZE, &CListViewEx::OnSize, this);
  Bind(wxEVT_PAINT, [this](wxPaintEvent&) { wxPaintDC dc(this); });
  if (!m_list) {
    auto* list = new CListCtrlEx;
    list->SetOwnerData(m_ownerData);
    if (list->Create(this, 0, wxPoint(0, 0), wxSize(100, 100))) {
      m_list = list;
      const wxSize client = GetClientSize();
      m_list->SetSize(0, 0, client.x, client.y);
    } else {
      // A failed Create leaves no child for wx to destroy, so the object is freed here.
      delete list;
    }
  }
  return true;
}

bool CListViewEx::Destroy() {
  if (m_list) {
    CListCtrlEx* list = m_list;
    // Cleared first, so nothing reaches the list while its window is going down.
    m_list = nullptr;
    list->Destroy();
  }
  return wxWindow::Destroy();
}

CListCtrlEx* CListViewEx::GetListCtrl() const { return m_list; }

void CListViewEx::EnableVirtualMode() { m_ownerData = 1; }

COLORREF CListViewEx::GetBackgroundColor() const { return m_list ? m_list->GetBackgroundColor() : 0; }

void CListViewEx::SetBackgroundColor(COLORREF colour) {
  if (m_list) m_list->SetBackgroundColor(colour);
}

void CListViewEx::OnSize(wxSizeEvent& event) {
  event.Skip();
  if (m_list) m_list->SetSize(0, 0, event.GetSize().x, event.GetSize().y);
}
