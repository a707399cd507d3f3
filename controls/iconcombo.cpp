/*
 * Keeps one heap-allocated Record per combo item in the item's untyped client data, and draws and
 * answers queries from that record rather than from the combo's own string. Adding goes through
 * FinishAdd, which attaches the record; deleting, resetting and destruction go through FreeRecord,
 * which must run while the index still names the item. Icon ownership is left to the virtual
 * AdoptIcon and ReleaseIcon, so both classes share the same storage code and differ only in those
 * hooks. A confirmed selection arrives at OnSelEndOk through the binding made in Create.
 */
#include "controls/iconcombo.h"

#include <cstring>
#include <algorithm>
#include <new>

#include "core/messages.h"
#include "platform/syscolors.h"
#include "platform/wx/resources.h"
#include "platform/wx/wxcanvas.h"
#include "platform/wx/wxstring.h"

namespace {

constexpr int kImageSize = 16;
// The 16 pixel picture plus a gap of 4 before whatever is drawn next.
constexpr int kImageStep = 20;
constexpr int kTextLeft = 2;
const wxColour kMaskCyan(0, 255, 255);

}  // namespace

// After Destroy the list is already empty and the loop does nothing. Virtual calls made from here
// stop at this class, so ReleaseIcon is the empty base version.
CIconComboBox::~CIconComboBox() {
  // The window is going away with its items: only the records are freed.
  for (unsigned int i = 0; i < GetCount(); ++i) FreeRecord(static_cast<int>(i));
}

bool CIconComboBox::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style) {
  if (!wxOwnerDrawnComboBox::Create(parent, id, wxEmptyString, pos, size, 0, nullptr, style | wxCB_READONLY))
    return false;
  // Bound only once the window exists. The member pointer names a virtual method, so an override
  // of OnSelEndOk in a derived class is the one that runs.
  Bind(wxEVT_COMBOBOX, &CIconComboBox::OnSelEndOk, this);
  return true;
}

bool CIconComboBox::Destroy() {
  // Emptied while the object is still whole, so ReleaseIcon reaches the derived class's version.
  ResetContent();
  return wxOwnerDrawnComboBox::Destroy();
}

CIconComboBox::Record* CIconComboBox::RecordOf(int index) const {
  // Callers may pass a raw selection such as -1; they get null instead of an invalid index going
  // to the toolkit.
  if (!InRange(index)) return nullptr;
  return static_cast<Record*>(GetClientData(static_cast<unsigned int>(index)));
}

const CIconComboBox::Record* CIconComboBox::GetRecord(int index) const { return RecordOf(index); }

void CIconComboBox::FreeRecord(int index) {
  Record* record = RecordOf(index);
  if (!record) return;
  // The slot is cleared before the delete so that no later lookup through RecordOf finds a
  // dangling pointer.
  SetClientData(static_cast<unsigned int>(index), nullptr);
  ReleaseIcon(record->icon);
  delete record;
}

// Common tail of both add paths; a negative index from the toolkit is passed on as the failure.
int CIconComboBox::FinishAdd(int index, const char* text) {
  if (index < 0) return index;
  // A null slot makes SetItemData see an item without a record and allocate one. The text can only
  // be stored after that.
  SetClientData(static_cast<unsigned int>(index), nullptr);
  if (SetItemData(index, 0) < 0) return -1;
  RecordOf(index)->text = text;
  return index;
}

int CIconComboBox::AddString(const char* text) {
  if (!text) return -1;
  return FinishAdd(Append(wx_FromBytes(text)), text);
}

int CIconComboBox::InsertString(int index, const char* text) {
  if (!text) return -1;
  if (index == -1) return AddString(text);
  // An index equal to the count is valid and adds at the end: with 3 items, 3 is accepted and 4 is
  // refused.
  if (index < 0 || static_cast<unsigned int>(index) > GetCount()) return -1;
  return FinishAdd(Insert(wx_FromBytes(text), static_cast<unsigned int>(index)), text);
}

int CIconComboBox::DeleteString(int index) {
  if (!InRange(index)) return -1;
  // The record goes first: after Delete the index names the following item, and the pointer would
  // be lost. The result is the number of items left, so deleting one of 3 returns 2.
  FreeRecord(index);
  Delete(static_cast<unsigned int>(index));
  return static_cast<int>(GetCount());
}

int CIconComboBox::GetLBText(int index, std::string& text) {
  const Record* record = RecordOf(index);
  if (!record) return -1;
  text = record->text;
  return static_cast<int>(text.size());
}

int CIconComboBox::GetLBTextToBuffer(int index, char* buffer, int size) {
  if (!buffer || size <= 0) return -1;
  buffer[0] = 0;
  const Record* record = RecordOf(index);
  // The terminator counts towards size: "abc" needs 4 bytes. On failure the buffer keeps the empty
  // text written above.
  if (!record || record->text.size() + 1 > static_cast<size_t>(size)) return -1;
  std::memcpy(buffer, record->text.c_str(), record->text.size() + 1);
  return static_cast<int>(record->text.size());
}

int CIconComboBox::GetLBTextLen(int index) {
  const Record* record = RecordOf(index);
  return record ? static_cast<int>(record->text.size()) : -1;
}

uintptr_t CIconComboBox::GetItemData(int index) {
  // The same bits as a stored value of -1, so a caller that stores -1 cannot tell the two apart by
  // the result.
  if (!InRange(index)) return static_cast<uintptr_t>(-1);
  if (!RecordOf(index)) {
    SetItemData(index, 0);
    return 0;
  }
  return RecordOf(index)->userValue;
}

int CIconComboBox::SetItemData(int index, uintptr_t value) {
  if (!InRange(index)) return -1;
  Record* record = RecordOf(index);
  if (!record) {
    record = new (std::nothrow) Record;
    if (!record) return -1;
    SetClientData(static_cast<unsigned int>(index), record);
  }
  record->userValue = value;
  return index;
}

void CIconComboBox::ResetContent() {
  // Clear does not delete untyped client data, so the records have to be freed before it.
  for (unsigned int i = 0; i < GetCount(); ++i) FreeRecord(static_cast<int>(i));
  Clear();
}

// Returns the first match. GetItemData gives recordless items a record on the way, so they match a
// search for 0.
int CIconComboBox::FindItemData(uintptr_t value) {
  for (unsigned int i = 0; i < GetCount(); ++i) {
    if (GetItemData(static_cast<int>(i)) == value) return static_cast<int>(i);
  }
  return -1;
}

int CIconComboBox::LoadImageList(int bitmapId) {
  DestroyImageList();
  auto images = std::make_unique<wxImageList>(kImageSize, kImageSize, true, 8);
  const wxBitmap bitmap = res_LoadBitmap(bitmapId);
  // When the bitmap does not load, the list is installed empty and the old one is gone all the
  // same.
  if (bitmap.IsOk()) images->Add(bitmap, kMaskCyan);
  m_images = std::move(images);
  return 1;
}

void CIconComboBox::DestroyImageList() {
  if (m_images) m_images->RemoveAll();
  m_images.reset();
}

void CIconComboBox::SetItemImage(int index, int image) {
  if (Record* record = RecordOf(index)) record->image = image;
}

void CIconComboBox::SetItemIcon(int index, HICON icon) {
  Record* record = RecordOf(index);
  if (!record) return;
  ReleaseIcon(record->icon);
  record->icon = AdoptIcon(icon);
}

void CIconComboBox::SetItemTextColor(int index, COLORREF colour) {
  if (Record* record = RecordOf(index)) record->textColour = colour;
}

void CIconComboBox::OnSelEndOk(wxCommandEvent& event) {
  // Skipping lets other handlers of the selection event run too.
  event.Skip();
  if (!m_notifyWnd) return;
  PostMessage(m_notifyWnd, WM_SV_ICONCOMBOSELECT, static_cast<WPARAM>(GetId()),
              static_cast<LPARAM>(GetSelection()));
}

void CIconComboBox::OnDrawBackground(wxDC& dc, const wxRect& rect, int, int flags) const {
  const bool selected = (flags & wxODCB_PAINTING_SELECTED) != 0;
  const COLORREF colour = selected ? GetSysColor(COLOR_HIGHLIGHT) : GetSysColor(COLOR_WINDOW);
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(wx_Colour(colour)));
  dc.DrawRectangle(rect);
}

void CIconComboBox::OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const {
  const Record* record = RecordOf(item);
  // A negative item means there is no selection to show; only the background is painted then.
  if (item < 0 || !record) return;
  CWxCanvas canvas(dc);
  const bool selected = (flags & wxODCB_PAINTING_SELECTED) != 0;
  int x = rect.x + kTextLeft;
  // Where the class shows one picture per item, an icon suppresses the image. With rect.x 0, image
  // and icon together sit at 2 and 22 with the text at 42; a single picture puts the text at 22.
  const bool drawImage = record->image >= 0 && m_images && (DrawsImageAndIcon() || !record->icon);
  if (drawImage) {
    m_images->Draw(record->image, dc, x, rect.y, wxIMAGELIST_DRAW_TRANSPARENT);
    x += kImageStep;
  }
  if (record->icon) {
    canvas.DrawIcon(x, rect.y, record->icon, kImageSize, kImageSize);
    x += kImageStep;
  }
  COLORREF colour = selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : GetSysColor(COLOR_WINDOWTEXT);
  // An item's own colour also replaces the highlight text colour while the item is selected.
  if (record->textColour != ICONCOMBO_DEFAULT_COLOUR) colour = record->textColour;
  canvas.SetTextColor(colour);
  canvas.DrawText(record->text, RECT{x, rect.y, rect.x + rect.width, rect.y + rect.height},
                  DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

// All items share one height: room for the 16 pixel picture or the font, whichever is larger. A
// character height of 12 gives 18, one of 17 gives 21.
wxCoord CIconComboBox::OnMeasureItem(size_t) const { return std::max(kImageSize + 2, GetCharHeight() + 4); }

namespace uplink {

CIconComboBox::~CIconComboBox() {
  // The base class's destructor can no longer reach this class's icon
  // release, so the owned icons go here.
  for (unsigned int i = 0; i < GetCount(); ++i) SetItemIcon(static_cast<int>(i), nullptr);
}

int CIconComboBox::SetImageList(const wxImageList* images) {
  if (!images) return 0;
  const wxSize size = images->GetSize();
  if (size.GetWidth() <= 0 || size.GetHeight() <= 0) return 0;
  auto copy = std::make_unique<wxImageList>(size.GetWidth(), size.GetHeight(), true,
                                            std::max(1, images->GetImageCount()));
  for (int i = 0; i < images->GetImageCount(); ++i) {
    // The copy is built completely before the current list is touched, so a failed Add leaves the
    // old images in use.
    if (copy->Add(images->GetBitmap(i)) < 0) return 0;
  }
  DestroyImageList();
  SetImages(std::move(copy));
  return 1;
}

// The qualified call avoids recursion; the base code then comes back through AdoptIcon and
// ReleaseIcon to copy the new icon and destroy the old copy.
void CIconComboBox::SetItemIcon(int index, HICON icon) { ::CIconComboBox::SetItemIcon(index, icon); }

}  // namespace uplink
