#pragma once
// CIconComboBox: an owner-drawn combo box whose items carry, besides their
// text, an image of the control's image list, an icon and a text colour,
// and a user value of their own.  Each item's record is the item's client
// data, owned by the control.  A confirmed selection is posted to the
// notify window as WM_SV_ICONCOMBOSELECT (wParam the control id, lParam the
// selection).
//
// uplink::CIconComboBox is the uplink program's variant: it owns copies of
// the icons, takes its image list from an existing one, draws an item's
// icon or else its image (never both) and reports nothing.
#include <memory>
#include <string>

#include <wx/imaglist.h>
#include <wx/odcombo.h>

#include "platform/icon.h"
#include "platform/types.h"
#include "platform/winmsg.h"

// The text colour that means the colour the control draws with.
constexpr COLORREF ICONCOMBO_DEFAULT_COLOUR = 0xFFFFFFFF;

class CIconComboBox : public wxOwnerDrawnComboBox {
 public:
  struct Record {
    uintptr_t userValue = 0;
    COLORREF textColour = ICONCOMBO_DEFAULT_COLOUR;
    int image = -1;
    HICON icon = nullptr;
    std::string text;
  };

  CIconComboBox() = default;
  ~CIconComboBox() override;
  // A read-only, owner-drawn combo box.
  bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize, long style = 0);
  bool Destroy() override;

  // The new index; -1 for a null text or when the item cannot be added.
  virtual int AddString(const char* text);
  // Index -1 appends.
  virtual int InsertString(int index, const char* text);
  // -1 for an index out of range.
  virtual int DeleteString(int index);
  // The text length, -1 when the item has no record.
  virtual int GetLBText(int index, std::string& text);
  // Copies the text and its terminator when they fit into size bytes and
  // returns the length; -1 (and an empty text when size > 0) when the item
  // has no record or the buffer is too small.
  virtual int GetLBTextToBuffer(int index, char* buffer, int size);
  virtual int GetLBTextLen(int index);
  // The record's user value; -1 for an index out of range.  An item
  // without a record gets an empty one.
  virtual uintptr_t GetItemData(int index);
  // The index; -1 for an index out of range.
  virtual int SetItemData(int index, uintptr_t value);
  virtual void ResetContent();
  int FindItemData(uintptr_t value);

  // A 16 x 16 list from the bitmap resource, cyan transparent.  Returns 1.
  int LoadImageList(int bitmapId);
  void DestroyImageList();
  wxImageList* GetImageList() const { return m_images.get(); }

  // Leave an item without a record alone.
  void SetItemImage(int index, int image);
  virtual void SetItemIcon(int index, HICON icon);
  void SetItemTextColor(int index, COLORREF colour);
  void SetNotifyWnd(HWND window) { m_notifyWnd = window; }

  // Null for an index out of range or an item without a record.
  const Record* GetRecord(int index) const;

 protected:
  // The uplink variant: icons are copies of its own, one picture per item.
  virtual HICON AdoptIcon(HICON icon) { return icon; }
  virtual void ReleaseIcon(HICON) {}
  virtual bool DrawsImageAndIcon() const { return true; }
  void SetImages(std::unique_ptr<wxImageList> images) { m_images = std::move(images); }

  void OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const override;
  void OnDrawBackground(wxDC& dc, const wxRect& rect, int item, int flags) const override;
  wxCoord OnMeasureItem(size_t item) const override;
  virtual void OnSelEndOk(wxCommandEvent& event);

 private:
  bool InRange(int index) const { return index >= 0 && static_cast<unsigned int>(index) < GetCount(); }
  Record* RecordOf(int index) const;
  void FreeRecord(int index);
  int FinishAdd(int index, const char* text);

  std::unique_ptr<wxImageList> m_images;
  HWND m_notifyWnd = 0;
};

namespace uplink {

class CIconComboBox : public ::CIconComboBox {
 public:
  CIconComboBox() = default;
  ~CIconComboBox() override;

  // Keeps a duplicate of the list.  0 for a null list or a failed copy.
  int SetImageList(const wxImageList* images);
  // Stores a copy of the icon in place of the previous copy.
  void SetItemIcon(int index, HICON icon) override;
  // Items are never sorted by comparison.
  int CompareItem(int, int) const { return 0; }

  // The uplink program reads the selection itself: nothing is reported.
  void SetNotifyWnd(HWND) = delete;
  int LoadImageList(int) = delete;

 protected:
  HICON AdoptIcon(HICON icon) override { return CopyIcon(icon); }
  void ReleaseIcon(HICON icon) override { DestroyIcon(icon); }
  bool DrawsImageAndIcon() const override { return false; }
  void OnSelEndOk(wxCommandEvent& event) override { event.Skip(); }
};

}  // namespace uplink
