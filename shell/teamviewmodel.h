#pragma once
// The teams pane's rows, free of any window: the server's players summed by
// team into rows of team name, player count and total.  Rows persist once
// made, in the order they were made; each rebuild recounts them.
#include <memory>
#include <string>
#include <vector>

#include "platform/types.h"

struct CServerRecord;

struct CTeamRow {
  int teamIndex = 0;  // the player team index that made the row
  std::string teamName;
  int players = 0;
  int total = 0;
  COLORREF background = 0;  // the team's colour
};

// The third column's title: "Frags" when the game counts frags, else "Score".
const char* teamview_TotalTitle(DWORD gameType);

class CTeamRows {
 public:
  // Recounts every row from the server's players (read under its players
  // lock); rows without players show 0 and 0.  A player joins the row named
  // like its own team name, else (no name, or a name no row has) the row of
  // its team index, else a new row.  Returns the number of rows made by
  // this rebuild (they are the last ones); nothing without a server or when
  // the lock cannot be taken.
  int Rebuild(CServerRecord* server);
  const std::vector<std::unique_ptr<CTeamRow>>& Rows() const { return m_rows; }
  void Clear() { m_rows.clear(); }

 private:
  CTeamRow* FindByName(const std::string& name);
  CTeamRow* FindByIndex(int teamIndex);
  std::vector<std::unique_ptr<CTeamRow>> m_rows;
};
