#pragma once
// The server window, as the server list opens it: a stand-in until the
// server window is part of the program.
struct CServerRecord;

class CServerView {
 public:
  // Panes of the server window: -1 its default, 1 Administration, 2
  // Properties.
  enum { PANE_DEFAULT = -1, PANE_ADMINISTRATION = 1, PANE_PROPERTIES = 2 };
  // Opens (or raises) the server's window on the pane.  Nothing yet.
  static void OpenForServer(CServerRecord* /*server*/, int /*pane*/) {}
};
