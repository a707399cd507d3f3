#pragma once
// System colours by their Windows index.  The window side installs the
// desktop theme as the source (platform/wx/syscolors.cpp); until then, and in
// tests, the classic Windows colours answer.  Listeners hear when the colours
// changed (the window layer turns that into WM_SYSCOLORCHANGE for every
// window).  Window thread only.
#include <functional>

#include "platform/types.h"

constexpr int COLOR_SCROLLBAR = 0;
constexpr int COLOR_BACKGROUND = 1;
constexpr int COLOR_ACTIVECAPTION = 2;
constexpr int COLOR_INACTIVECAPTION = 3;
constexpr int COLOR_MENU = 4;
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWFRAME = 6;
constexpr int COLOR_MENUTEXT = 7;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_CAPTIONTEXT = 9;
constexpr int COLOR_ACTIVEBORDER = 10;
constexpr int COLOR_INACTIVEBORDER = 11;
constexpr int COLOR_APPWORKSPACE = 12;
constexpr int COLOR_HIGHLIGHT = 13;
constexpr int COLOR_HIGHLIGHTTEXT = 14;
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_BTNSHADOW = 16;
constexpr int COLOR_GRAYTEXT = 17;
constexpr int COLOR_BTNTEXT = 18;
constexpr int COLOR_INACTIVECAPTIONTEXT = 19;
constexpr int COLOR_BTNHIGHLIGHT = 20;
constexpr int COLOR_3DDKSHADOW = 21;
constexpr int COLOR_3DLIGHT = 22;
constexpr int COLOR_INFOTEXT = 23;
constexpr int COLOR_INFOBK = 24;
constexpr int COLOR_HOTLIGHT = 26;
constexpr int COLOR_GRADIENTACTIVECAPTION = 27;
constexpr int COLOR_GRADIENTINACTIVECAPTION = 28;
constexpr int COLOR_MENUHILIGHT = 29;
constexpr int COLOR_MENUBAR = 30;
constexpr int COLOR_3DFACE = COLOR_BTNFACE;
constexpr int COLOR_3DSHADOW = COLOR_BTNSHADOW;
constexpr int COLOR_3DHIGHLIGHT = COLOR_BTNHIGHLIGHT;

// 0 for an index outside 0..30.
COLORREF GetSysColor(int index);
// The classic colours of an index (what answers without a source).
COLORREF syscolor_Classic(int index);

// A source answers for every index 0..30; null restores the classic table.
using SysColorSource = COLORREF (*)(int index);
void syscolor_SetSource(SysColorSource source);

// The colour manager's mix of two colours with a percentage: per channel
// (percent * a + (100 - percent) * b + 50) / 100.
COLORREF syscolor_Mix(COLORREF a, COLORREF b, int percent);

// Listeners run on the window thread, in the order they were added.
int syscolor_AddListener(std::function<void()> listener);
void syscolor_RemoveListener(int id);
// Tells every listener that the colours changed.
void syscolor_NotifyChanged();
