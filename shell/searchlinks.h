#pragma once
// What the shell lends the server-search window (filters/wx/searchwindow):
// the server list's cells and game images, the tree's folders, drop mark
// and scrolling, the server list's handle and the appearance settings; the
// friends window (filters/wx/friendswindow) its icon and -resetgui; and the
// history browser (filters/wx/historyview) its icons, the server list's
// move into a folder, the tree's new folder, the server window and the
// test hook's "history" file.  Window thread only.

// Hands the links to the search, friends and history windows (again: the
// game images may have come since).
void searchlinks_Install();
