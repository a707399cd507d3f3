#pragma once
// The server list's 22 columns and their settings in the settings store:
// widths, header and display formats, the shown columns in display order
// and the sort column.  Works on the list's columns (CListColumns), free of
// any window, so the settings are tested on a bare header model.
#include "controls/listcolumns.h"
#include "platform/icon.h"

class CSettingsFramework;

// The column's header icon file (application icon number), 0 for none.
int list_ServerColumnIconFile(int column);
// The display format a column has by default (2 icon, 3 icon and text, 0 text).
int list_ServerColumnItemFormat(int column);
// 1 for the columns drawn as icons (their header shows no title).
int list_IsServerIconColumn(int column);
// The column ids in their default display order.
const int* list_ServerColumnDefaultOrder();

// Adds every column from its stored settings (storing the defaults that are
// missing), then shows the saved order, or the default order, with columns
// that no saved order knows yet put after their default predecessor.  A
// saved count above 22 or an id outside 0..21 is ignored.  headerIcon (may be
// null) gives a column's header icon.  Sets the sort column and direction.
void list_SetupServerColumns(CListColumns* columns, CSettingsFramework* settings, HICON (*headerIcon)(int column));
// Writes the sort column, every column's record and the shown columns in
// display order.
void list_SaveServerColumns(CListColumns* columns, CSettingsFramework* settings);
