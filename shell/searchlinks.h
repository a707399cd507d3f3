#pragma once
// What the shell lends the server-search window (filters/wx/searchwindow):
// the server list's cells and game images, the tree's folders, drop mark
// and scrolling, the server list's handle and the appearance settings; and
// the friends window (filters/wx/friendswindow) its icon and -resetgui.
// Window thread only.

// Hands the links to the search and friends windows (again: the game images may have
// come since).
void searchlinks_Install();
