/*
 * Walks the model once in order and recurses for each popup, so nesting in the model becomes
 * nesting in the menu.
 */
#include "shell/menuwx.h"

#include <wx/menu.h>

#include "platform/wx/wxstring.h"
#include "shell/commandids.h"

wxMenu* menu_ToWxMenu(const CMenuModel& model) {
  auto* menu = new wxMenu;
  for (const CMenuItemModel& item : model) {
    if (item.isPopup) {
      menu->AppendSubMenu(menu_ToWxMenu(item.popup), wx_FromBytes(item.text));
      continue;
    }
    // Tested after the popup case, so a popup's own id plays no part; for other items 0 means a
    // separator.
    if (item.id == 0) {
      menu->AppendSeparator();
      continue;
    }
    const int id = frame_CommandToWxId(item.id);
    wxMenuItem* added = item.checked ? menu->AppendCheckItem(id, wx_FromBytes(item.text))
                                     : menu->Append(id, wx_FromBytes(item.text));
    if (item.checked) added->Check(true);
    added->Enable(item.enabled != 0);
  }
  return menu;
}
