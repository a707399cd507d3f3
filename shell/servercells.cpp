/*
 * Turns one server record into what the server list shows, draws and sorts by. Filling a row takes
 * the colours, then a text and a number per column, then the icons, and leaves in the row a
 * callback and a pointer to the server. When the list paints, that callback reads the record again
 * and draws names, player counts and ping bars itself, or returns 0 so that the list draws the
 * stored text. Sorting uses the same cell values, frozen into keys before the first comparison.
 * The counters of a record are atomics loaded one by one, so two loads can see different moments;
 * thresholds, icon indices and the ping bar font are shared globals.
 */
#include "shell/servercells.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "controls/gfxnames.h"
#include "core/colorcode.h"
#include "core/colorcode_edit.h"
#include "core/game.h"
#include "core/gametypes.h"
#include "core/modcatalog.h"
#include "core/namechars.h"
#include "core/neighbours/display.h"
#include "core/neighbours/regions.h"
#include "core/passwords.h"
#include "core/records.h"
#include "core/registry.h"
#include "core/settings.h"
#include "core/strutil.h"
#include "filters/filterapply.h"
#include "filters/watches.h"
#include "platform/fontmatch.h"
#include "platform/syscolors.h"
#include "query/querylimits.h"
#include "shell/frameglobals.h"

CPingThresholds g_pingThresholds;
CServerCellIcons g_serverCellIcons;

namespace {

FontDesc PingBarFontByName() { return FontDesc{"Arial", 12, 400}; }

// Guards g_pingBarFont, whose face name is a string and so cannot be swapped atomically while
// another thread copies it.
std::mutex g_pingBarFontLock;
FontDesc g_pingBarFont = PingBarFontByName();

constexpr const char* kPingGroup = "Settings\\Pings";
constexpr int kInset = 7;
// Counts the terminating zero, so a name keeps at most 1023 bytes.
constexpr size_t kStrippedNameMax = 1024;

int IsSteamGame(int game) { return game_HasFact(static_cast<DWORD>(game), GAME_FACT_STEAM); }
int IsUtf8NameGame(int game) { return colorcode_IsUtf8Name(static_cast<DWORD>(game)); }
// A server counts as inactive until it has answered at least once; the ping values, the response
// values and the inactive text colour all hang on this test.
int Answered(CServerRecord* s) { return s->answerCount.load() > 0; }

std::string Text(CServerRecord* s, SrvTextField field) {
  std::string text;
  srv_GetText(s, field, &text);
  return text;
}

// Bots are taken off only while the setting is 0. The two counts are loaded separately and may
// disagree for a moment, so the result is held at 0: 3 players with 5 bots gives 0, not -2.
int UserCount(CServerRecord* s) {
  int players = s->currentPlayers.load();
  if (g_includeBotsInPlayerCount.load() == 0) players -= s->bots.load();
  return players < 0 ? 0 : players;
}

// With reserved slots excluded, 32 slots of which 2 are reserved count as 30.
int MaxUsers(CServerRecord* s) {
  int maximum = s->maxPlayers.load();
  if (g_excludeReservedSlots.load() == 1) maximum -= s->reservedSlots.load();
  return maximum;
}

// A known modification's name, empty when the catalogue does not know it.
std::string ModificationName(CServerRecord* s) {
  const int id = s->modificationId.load();
  // Id 0 means no modification, so the catalogue is not asked.
  if (id == 0) return std::string();
  CModificationEntry entry;
  if (!modcat_GetEntryCopy(static_cast<DWORD>(id), &entry)) return std::string();
  return entry.name;
}

// Joins the two names as "Game - Modification", or gives the game alone when the modification is
// unset or unknown. Both the shown text and the sort key of the game column come from here.
std::string GameText(CServerRecord* s) {
  std::string text;
  game_GetName(static_cast<DWORD>(s->gameType.load()), &text);
  const std::string modification = ModificationName(s);
  if (!modification.empty()) text += " - " + modification;
  return text;
}

// The stripping works in place on a zero-terminated buffer, hence the writable copy with a zero
// added. The result is read back up to the first zero, since the stripped name may be shorter than
// the buffer.
std::string PlainName(CServerRecord* s) {
  std::string name = Text(s, SRV_TEXT_NAME);
  if (name.size() >= kStrippedNameMax) name.resize(kStrippedNameMax - 1);
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  game_StripColorCodes(static_cast<DWORD>(s->gameType.load()), buffer.data(), 1);
  return std::string(buffer.data());
}

// Builds host:port, with the IP text standing in when there is no host name. Query port 27015 with
// join port "27016" gives "host:27015/27016"; a join port that is empty, "0" or equal to the query
// port is left off.
std::string AddressText(CServerRecord* s) {
  std::string host = Text(s, SRV_TEXT_HOSTNAME);
  if (host.empty()) host = Text(s, SRV_TEXT_IPTEXT);
  char port[16];
  std::snprintf(port, sizeof port, ":%u", s->queryPort.load());
  std::string text = host + port;
  if (s->gameType.load() == 18) {
    text += '/';
    text += Text(s, SRV_TEXT_WEBSITE);
  }
  const std::string joinPort = Text(s, SRV_TEXT_JOINPORT);
  // Here port + 1 is a pointer past the colon, so the join port is compared with the digits of the
  // query port and not with the next port number.
  if (!joinPort.empty() && joinPort != "0" && joinPort != port + 1) {
    text += '/';
    text += joinPort;
  }
  return text;
}

std::string RegionText(CServerRecord* s) {
  std::string text;
  CRegionFramework* regions = g_pRegionFramework.load();
  if (!regions) return text;
  // A LAN server is put in region 1 whatever region id it carries; CellIcons makes the same
  // choice, and the two must agree or name and flag would differ.
  const int region = s->lanFlag.load() == 1 ? 1 : s->regionId.load();
  // On failure the text is cleared, so nothing the lookup may have written reaches the cell.
  if (!regions->GetRegionName(region, &text)) text.clear();
  return text;
}

std::string GameTypeText(CServerRecord* s) {
  const std::string typeText = Text(s, SRV_TEXT_GAMETYPE);
  // The game mode is the better hint for the friendly name; the modification text serves only when
  // the mode is empty. Without a friendly name the server's own game type text is shown.
  std::string modification = Text(s, SRV_TEXT_GAMEMODE);
  if (modification.empty()) modification = Text(s, SRV_TEXT_MODIFICATION);
  char friendly[128];
  if (game_GetGameTypeFriendlyName(static_cast<DWORD>(s->gameType.load()), typeText.c_str(), friendly,
                                   sizeof friendly, modification.c_str()) == 1)
    return friendly;
  return typeText;
}

// The Ping column's rule: a known ping (reduced to thousandths above 999
// when the server did not answer), else 999 with pinging on, else the
// response time.
double PingValue(CServerRecord* s, int ping, int responseTime) {
  // An unanswered server with ping 50 gets 999.05: it sorts after those with pings up to 999, yet
  // still by ping among its own kind.
  if (ping > 0) return Answered(s) ? ping : ping * 0.001 + 999.0;
  // A response time of -1 passed on from here equals the "no number" mark, so list_ServerSortKey
  // then treats the row as text.
  return list_PingServersEnabled() ? 999.0 : responseTime;
}

double ResponseValue(CServerRecord* s, int responseTime) {
  // The same scheme as PingValue, but a time of zero or less gives 999 whether pinging is on or
  // off.
  if (responseTime > 0) return Answered(s) ? responseTime : responseTime * 0.001 + 999.0;
  return 999.0;
}

std::string Number(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  return text;
}

std::string UsersText(CServerRecord* s) {
  char text[32];
  std::snprintf(text, sizeof text, "%d/%d", UserCount(s), MaxUsers(s));
  return text;
}

std::string WatchText(CServerRecord* s) {
  CServerWatchCriteria criteria;
  // Any result but 1 means there are no criteria to describe, and the null pointer selects the
  // general sentence.
  if (watch_GetServerCriteria(s, &criteria) == 1) return list_WatchDescription(&criteria);
  return list_WatchDescription(nullptr);
}

// 1 when the column gives a number.
int CellValue(int column, CServerRecord* s, std::string* text, double* value) {
  // Text columns leave *value alone, so the caller must preset it to -1.0, the mark for "no
  // number". Both pointers are written without a check and must not be null.
  switch (column) {
    case SRV_COLUMN_PRIVATE:
      if (s->passwordFlag.load() == 1) *text = "Server requires a password";
      *value = s->passwordFlag.load() == 1 ? 1 : 0;
      return 1;
    case SRV_COLUMN_STATUS:
      if (s->watchStatus.load() == 2) *text = WatchText(s);
      *value = s->watchStatus.load() == 2 ? 1 : 0;
      return 1;
    case SRV_COLUMN_GAME: *text = GameText(s); return 0;
    case SRV_COLUMN_STEAM:
      if (IsSteamGame(s->gameType.load())) *text = "Steam";
      *value = IsSteamGame(s->gameType.load());
      return 1;
    case SRV_COLUMN_NAME: *text = PlainName(s); return 0;
    case SRV_COLUMN_MAP: *text = Text(s, SRV_TEXT_MAP); return 0;
    // The maximum becomes the fraction, so equal player counts are ordered by size: 12/32 gives
    // 12.32 and sorts after 12/16 at 12.16. The fraction stays below one while the maximum is
    // under 100.
    case SRV_COLUMN_USERS:
      *text = UsersText(s);
      *value = UserCount(s) + MaxUsers(s) * 0.01;
      return 1;
    case SRV_COLUMN_ADDRESS: *text = AddressText(s); return 0;
    // The four ping and response columns set no text, because DrawPingBar writes the number itself
    // when the cell is painted.
    case SRV_COLUMN_PING: *value = PingValue(s, s->ping.load(), s->responseTime.load()); return 1;
    case SRV_COLUMN_AVERAGE_PING:
      *value = PingValue(s, s->averagePing.load(), s->averageResponseTime.load());
      return 1;
    case SRV_COLUMN_RESPONSE_TIME: *value = ResponseValue(s, s->responseTime.load()); return 1;
    case SRV_COLUMN_AVERAGE_RESPONSE_TIME: *value = ResponseValue(s, s->averageResponseTime.load()); return 1;
    case SRV_COLUMN_REGION: *text = RegionText(s); return 0;
    case SRV_COLUMN_MOD: *text = Text(s, SRV_TEXT_MODIFICATION); return 0;
    case SRV_COLUMN_GAME_TYPE: *text = GameTypeText(s); return 0;
    case SRV_COLUMN_VERSION: *text = Text(s, SRV_TEXT_VERSION); return 0;
    case SRV_COLUMN_BITRATE:
      *text = Number(s->bitRate.load());
      *value = s->bitRate.load();
      return 1;
    case SRV_COLUMN_FRAGLIMIT: *text = Text(s, SRV_TEXT_FRAGLIMIT); return 0;
    case SRV_COLUMN_TIMELIMIT: *text = Text(s, SRV_TEXT_TIMELIMIT); return 0;
    case SRV_COLUMN_MAX_RANK: {
      // The rank's name appears only for games that have rank names, while the number is set for
      // every game so that the column still sorts.
      const int game = s->gameType.load();
      if (game_HasFact(static_cast<DWORD>(game), GAME_FACT_RANK_NAMES)) *text = list_RankName(s->maxRank.load());
      *value = s->maxRank.load();
      return 1;
    }
    case SRV_COLUMN_COMMENTS: *text = Text(s, SRV_TEXT_COMMENTS); return 0;
    case SRV_COLUMN_BOTS:
      *text = Number(s->bots.load());
      *value = s->bots.load();
      return 1;
  }
  return 0;
}

// Colours are laid on in steps, later ones winning: the server's own, then those of a matching
// filter, then the inactive text colour. A colour of -1 means none, which keeps black (0) usable.
void RowColours(CServerRecord* s, CListItemRecord* r) {
  const COLORREF background = s->backgroundColor.load();
  const COLORREF text = s->textColor.load();
  if (background != static_cast<COLORREF>(-1)) {
    r->bkColorUsed = 1;
    r->bkColor = background;
  }
  if (text != static_cast<COLORREF>(-1)) {
    r->textColorUsed = 1;
    r->textColor = text;
  }
  // The filters are asked only while one of the two colours is still unset, which spares the
  // matching for servers with both colours of their own.
  if (!r->bkColorUsed || !r->textColorUsed) {
    int hasBackground = 0, hasText = 0;
    COLORREF filterBackground = 0, filterText = 0;
    if (filter_GetMatchedColors(s, &hasBackground, &filterBackground, &hasText, &filterText) == 1) {
      if (hasBackground) {
        r->bkColorUsed = 1;
        r->bkColor = filterBackground;
      }
      if (hasText) {
        r->textColorUsed = 1;
        r->textColor = filterText;
      }
    }
  }
  // Comes last so that it overrides the text colour from either earlier step; the background stays
  // as it was.
  if (g_textColorInactiveServerOverride.load() == 1 && !Answered(s)) {
    r->textColorUsed = 1;
    r->textColor = g_textColorInactiveServer.load();
  }
}

void CellIcons(CServerRecord* s, int column, CListItemRecord* r) {
  const int game = s->gameType.load();
  // A negative column asks for all icons, as in list_FillServerRow.
  auto want = [column](int id) { return column < 0 || column == id; };
  if (want(SRV_COLUMN_PRIVATE)) {
    std::string stored;
    srv_GetPassword(s, SRV_PASSWORD_CONNECT, &stored);
    // A stored password takes precedence over the server's flag, so its icon shows even when the
    // server does not report that it needs one.
    if (!stored.empty()) r->sharedIcon[SRV_COLUMN_PRIVATE] = g_serverCellIcons.storedPassword;
    else if (s->passwordFlag.load() == 1) r->sharedIcon[SRV_COLUMN_PRIVATE] = g_serverCellIcons.password;
  }
  if (want(SRV_COLUMN_STATUS) && s->watchStatus.load() == 2)
    r->sharedIcon[SRV_COLUMN_STATUS] = g_serverCellIcons.watched;
  if (want(SRV_COLUMN_GAME)) {
    HICON icon = nullptr;
    CModificationEntry entry;
    const int modification = s->modificationId.load();
    // The modification's icon is tried first, then the game's at 16 pixels, and last an image
    // index: game 3 falls back on image 7.
    if (modification != 0 && modcat_GetEntryCopy(static_cast<DWORD>(modification), &entry)) icon = entry.smallIcon;
    if (!icon) icon = game_GetIcon(static_cast<DWORD>(game), 16);
    // CopyIcon makes a separate handle for the record, so the record does not share the one that
    // the catalogue or the game lookup returned. The sharedIcon entries are plain indices and need
    // no copy.
    if (icon) r->icon[SRV_COLUMN_GAME] = CopyIcon(icon);
    else r->image[SRV_COLUMN_GAME] = game + 4;
  }
  if (want(SRV_COLUMN_STEAM) && IsSteamGame(game)) r->sharedIcon[SRV_COLUMN_STEAM] = g_serverCellIcons.steam;
  if (want(SRV_COLUMN_REGION)) {
    CRegionFramework* regions = g_pRegionFramework.load();
    const int region = s->lanFlag.load() == 1 ? 1 : s->regionId.load();
    HICON icon = regions ? static_cast<HICON>(regions->GetRegionIcon(region)) : nullptr;
    if (icon) r->icon[SRV_COLUMN_REGION] = CopyIcon(icon);
  }
  if (want(SRV_COLUMN_BOTS) && s->bots.load() > 0) r->sharedIcon[SRV_COLUMN_BOTS] = g_serverCellIcons.bots;
}

// Picks the number to paint, which is not the sort value: there is no 999 here, and a negative
// result means no bar. With pinging off, ping -1 and response time 80 give 80; with pinging on
// they give -1 and the cell stays blank.
int PingBarValue(CServerRecord* s, int column) {
  const int pingServers = list_PingServersEnabled();
  switch (column) {
    case SRV_COLUMN_PING: {
      const int ping = s->ping.load();
      return pingServers || ping >= 0 ? ping : s->responseTime.load();
    }
    case SRV_COLUMN_AVERAGE_PING: {
      const int ping = s->averagePing.load();
      return pingServers || ping >= 0 ? ping : s->averageResponseTime.load();
    }
    case SRV_COLUMN_RESPONSE_TIME: return s->responseTime.load();
    default: return s->averageResponseTime.load();
  }
}

// Takes the cells' numbering, 1 centre and 2 right, not the list control's; anything else is left.
UINT AlignFormat(int align) { return align == 1 ? DT_CENTER : align == 2 ? DT_RIGHT : DT_LEFT; }

RECT Inset(const RECT& rect, int dx, int dy) {
  RECT r = rect;
  r.left += dx;
  r.right -= dx;
  r.top += dy;
  r.bottom -= dy;
  return r;
}

// Expects a value of 0 or more, which list_DrawServerCell checks. Shadow lines at the top and left
// with light ones at the bottom and right make the frame look sunken.
void DrawPingBar(ICanvas* canvas, const RECT& rect, int value) {
  const RECT frame = Inset(rect, 1, 1);
  const COLORREF light = GetSysColor(COLOR_3DLIGHT);
  const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
  canvas->Line(frame.left, frame.top, frame.right - 1, frame.top, shadow);
  canvas->Line(frame.left, frame.top, frame.left, frame.bottom - 1, shadow);
  canvas->Line(frame.left, frame.bottom - 1, frame.right, frame.bottom - 1, light);
  canvas->Line(frame.right - 1, frame.top, frame.right - 1, frame.bottom, light);
  const RECT inner = Inset(frame, 1, 1);
  // The bar is full at 64 above the highest threshold, 439 with the defaults. A value of 100 in a
  // bar 120 pixels wide fills 100 * 120 / 439 = 27 pixels.
  const int scale = static_cast<int>(g_pingThresholds.max[2].load()) + 64;
  const int width = inner.right - inner.left;
  if (width > 0 && scale > 0) {
    // The product is taken in 64 bits so that large thresholds cannot overflow it.
    const long long filled = static_cast<long long>(std::min(value, scale)) * width / scale;
    COLORREF colour = g_pingThresholds.color[3].load();
    // Runs from the highest threshold down so that the lowest one above the value wins. With 175,
    // 275 and 375, a value of 200 takes colour 2, then colour 1, and stays there; 400 keeps colour
    // 3. This relies on ascending thresholds.
    for (int i = 2; i >= 0; --i)
      if (value < static_cast<int>(g_pingThresholds.max[i].load())) colour = g_pingThresholds.color[i].load();
    if (filled > 0) canvas->FillRect(inner.left, inner.top, inner.left + static_cast<int>(filled), inner.bottom, colour);
  }
  RECT textRect = inner;
  textRect.top += 2;
  const FontDesc old = canvas->SelectFont(list_PingBarFont());
  canvas->DrawText(Number(value), textRect, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
  // The canvas is used for other cells too, so the previous font goes back.
  canvas->SelectFont(old);
}

void DrawUsers(ICanvas* canvas, const RECT& rect, CServerRecord* s, int align) {
  const int players = s->currentPlayers.load();
  const int maximum = s->maxPlayers.load();
  // Fullness is judged on the raw counts, not on the adjusted ones in the text: 30 players on 32
  // slots with 2 reserved may read "30/30" without counting as full. A maximum of 0 is never full.
  const bool full = maximum >= 1 && players >= maximum;
  COLORREF old = 0;
  const bool recolour = full && g_textColorFullServerOverride.load() == 1;
  if (recolour) old = canvas->SetTextColor(g_textColorFullServer.load());
  canvas->DrawText(UsersText(s), Inset(rect, kInset, 0),
                   AlignFormat(align) | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
  if (recolour) canvas->SetTextColor(old);
}

// Each visible character in its own colour, in the list's font.
void DrawColouredName(ICanvas* canvas, const RECT& cell, CServerRecord* s, int align) {
  // The coloured name is brought up to date before it is read. The pieces are then copied under
  // the name lock, so that measuring and drawing do not hold it.
  srv_RefreshColoredName(s);
  if (!srv_LockName(s)) return;
  std::vector<GfxNamePiece> pieces = gfx_NamePieces(s->coloredName);
  srv_UnlockName(s);
  if (pieces.empty()) return;
  const RECT rect = Inset(cell, kInset, 0);
  std::vector<SIZE> sizes;
  sizes.reserve(pieces.size());
  int total = 0;
  // Measured in a pass of its own, because centring and right alignment need the total width
  // before the first piece is placed.
  for (const GfxNamePiece& piece : pieces) {
    sizes.push_back(canvas->GetTextExtent(piece.text));
    total += sizes.back().cx;
  }
  const int freeWidth = (rect.right - rect.left) - total;
  int x = rect.left;
  // A name wider than the cell starts at the left edge whatever the alignment, so its beginning
  // stays visible. With 200 pixels free for a 150 pixel name, centring shifts it by 25.
  if (align == 1 && freeWidth > 0) x += freeWidth / 2;
  if (align == 2 && freeWidth > 0) x = rect.right - total;
  const COLORREF textColour = canvas->GetTextColor();
  // Stops at the first piece that would start beyond the cell; the one crossing the edge is
  // clipped by the rectangle passed to TextOut.
  for (size_t i = 0; i < pieces.size() && x < rect.right; ++i) {
    // 0xFFFFFF stands for the default colour and becomes the row's text colour, which was read
    // before the loop began changing it.
    const COLORREF colour = pieces[i].colour == 0xFFFFFF ? textColour : pieces[i].colour;
    canvas->SetTextColor(colour);
    const int y = rect.top + ((rect.bottom - rect.top) - sizes[i].cy) / 2;
    canvas->TextOut(x, y, pieces[i].text, &rect);
    x += sizes[i].cx;
  }
  canvas->SetTextColor(textColour);
}

// The name in its game's glyphs, as the game shows it; the default colour
// is the row's text colour.
void DrawGlyphName(ICanvas* canvas, const RECT& cell, CServerRecord* s, int align) {
  srv_RefreshColoredName(s);
  if (!srv_LockName(s)) return;
  // A copy, so the name lock is not held while drawing.
  std::unique_ptr<CColoredName> name = s->coloredName ? std::make_unique<CColoredName>(*s->coloredName) : nullptr;
  srv_UnlockName(s);
  gfx_DrawColoredName(canvas, &cell, name.get(), align, 0, 0, 0, kInset, -1, -1, -1, -1);
}

// Returns 0 to let the list draw the plain name. UTF-8 games come first and are drawn here even
// with coloured names switched off; after that the setting decides, then glyph sets go before
// colour codes.
int DrawName(ICanvas* canvas, const RECT& rect, CServerRecord* s, int align) {
  const int game = s->gameType.load();
  if (IsUtf8NameGame(game)) {
    // DT_NOPREFIX keeps an ampersand in a name as a character instead of an underline mark.
    canvas->DrawText(Text(s, SRV_TEXT_NAME), Inset(rect, kInset, 0),
                     AlignFormat(align) | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    return 1;
  }
  if (g_displayServerNamesInColor.load() != 1) return 0;
  if (game_GetNameGlyphSet(static_cast<DWORD>(game)) != GAME_GLYPHS_NONE) {
    DrawGlyphName(canvas, rect, s, align);
    return 1;
  }
  if (!colorcode_UsesCodes(static_cast<DWORD>(game))) return 0;
  DrawColouredName(canvas, rect, s, align);
  return 1;
}

uint32_t ParseIpv4(const std::string& text) {
  unsigned a = 0, b = 0, c = 0, d = 0;
  char tail = 0;
  // The extra %c detects trailing characters: with any present the count is 5, so exactly 4 means
  // the address ends there. The width of 3 digits keeps the numbers small enough for the range
  // check.
  if (std::sscanf(text.c_str(), "%3u.%3u.%3u.%3u%c", &a, &b, &c, &d, &tail) != 4) return 0;
  if (a > 255 || b > 255 || c > 255 || d > 255) return 0;
  return (a << 24) | (b << 16) | (c << 8) | d;
}

int Sign(int value) { return value < 0 ? -1 : value > 0 ? 1 : 0; }

// Texts are compared once normalised, so a sort compares plain bytes:
// without regard to ASCII case, and for the server name also without the
// blanks and punctuation that str_CompareAlnum skips (its letters and every
// other byte with bit 5 set, as it compares them).
bool IsAlnumSkipped(unsigned char c) {
  return (c >= 32 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 127);
}

// For the name column "[A] Foo-1" becomes "afoo1"; in other columns only A to Z change and
// punctuation stays. Bytes are read as unsigned, so those above 127 do not turn negative in the
// range tests.
std::string NormalisedText(const std::string& text, int column) {
  std::string key;
  key.reserve(text.size());
  for (unsigned char c : text) {
    if (column == SRV_COLUMN_NAME) {
      if (!IsAlnumSkipped(c)) key.push_back(static_cast<char>(c | 0x20));
    } else {
      key.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
    }
  }
  return key;
}

}  // namespace

// ---- settings ---------------------------------------------------------------------

void list_LoadPingThresholds(CSettingsFramework* settings) {
  // The defaults below repeat the initial values of CPingThresholds and should change with them.
  // Values are stored as read; DrawPingBar depends on the thresholds ascending.
  if (!settings) return;
  static const char* const kMax[3] = {"Max_0", "Max_1", "Max_2"};
  static const char* const kColor[4] = {"Color_0", "Color_1", "Color_2", "Color_3"};
  static const DWORD kMaxDefault[3] = {175, 275, 375};
  // COLORREF keeps red in the low byte, so 0x1F1FFF is a strong red and 0x3FFF3F a green.
  static const DWORD kColorDefault[4] = {0x3FFF3F, 0x7FFFFF, 0x9393FF, 0x1F1FFF};
  for (int i = 0; i < 3; ++i) {
    const DWORD legacy = static_cast<DWORD>(reg_ReadDword(kPingGroup, kMax[i], static_cast<int>(kMaxDefault[i])));
    g_pingThresholds.max[i].store(settings->GetDword(kPingGroup, kMax[i], legacy, 1));
  }
  for (int i = 0; i < 4; ++i) {
    const DWORD legacy =
        static_cast<DWORD>(reg_ReadDword(kPingGroup, kColor[i], static_cast<int>(kColorDefault[i])));
    g_pingThresholds.color[i].store(settings->GetDword(kPingGroup, kColor[i], legacy, 1));
  }
}

int list_PingServersEnabled() { return g_queryLimits.pingServers.load() == 1 ? 1 : 0; }

void list_CreatePingBarFont() {
  FontDesc font = PingBarFontByName();
  std::string family;
  // Font matching runs before the lock is taken, so drawing does not wait for it; without a match
  // the name Arial stays.
  if (font_MatchFamily(font.face.c_str(), &family)) font.face = family;
  std::lock_guard<std::mutex> guard(g_pingBarFontLock);
  g_pingBarFont = font;
}

void list_DestroyPingBarFont() {
  std::lock_guard<std::mutex> guard(g_pingBarFontLock);
  // Goes back to the plain name instead of an empty font, so a cell drawn later still gets a
  // usable one.
  g_pingBarFont = PingBarFontByName();
}

// Returns a copy, which stays valid after the lock is released and the font is replaced.
FontDesc list_PingBarFont() {
  std::lock_guard<std::mutex> guard(g_pingBarFontLock);
  return g_pingBarFont;
}

// ---- cell values ------------------------------------------------------------------

int list_GetServerCellText(int column, CServerRecord* server, std::string* text, double* sortValue) {
  if (!server || column < 0 || column >= SRV_COLUMN_COUNT) return 0;
  std::string cellText;
  // Preset because CellValue sets it only for numeric columns. Its return value is not needed
  // here: list_ServerSortKey recognises a text column by this -1.0.
  double value = -1.0;
  CellValue(column, server, &cellText, &value);
  if (text) *text = std::move(cellText);
  if (sortValue) *sortValue = value;
  return 1;
}

// A limit of -1 means the condition is not set, while 0 is a real limit. A map change with a
// minimum of 1 player gives "Watching server until: the current map changes, there is at least 1
// player".
std::string list_WatchDescription(const CServerWatchCriteria* criteria) {
  if (!criteria) return "Watching server for specified criteria";
  std::vector<std::string> parts;
  char buffer[128];
  if (criteria->mapChanges) parts.push_back("the current map changes");
  if (criteria->minPlayers != -1) {
    std::snprintf(buffer, sizeof buffer,
                  criteria->minPlayers == 1 ? "there is at least %d player" : "there are at least %d players",
                  criteria->minPlayers);
    parts.push_back(buffer);
  }
  if (criteria->playersBelow != -1) {
    std::snprintf(buffer, sizeof buffer, "the number of players drops below %d", criteria->playersBelow);
    parts.push_back(buffer);
  }
  if (criteria->minFreeSlots != -1) {
    std::snprintf(buffer, sizeof buffer,
                  criteria->minFreeSlots == 1 ? "there is at least %d free slot" : "there are at least %d free slots",
                  criteria->minFreeSlots);
    parts.push_back(buffer);
  }
  if (criteria->mapCount >= 1) {
    std::snprintf(buffer, sizeof buffer, "any of %d maps are being played", criteria->mapCount);
    parts.push_back(buffer);
  }
  std::string text = "Watching server until: ";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) text += ", ";
    text += parts[i];
  }
  return text;
}

const char* list_RankName(int rank) {
  static const char* const kRanks[] = {"0-Unitiated", "1-Initiate",   "2-Learner",      "3-Apprentice", "4-Journeyman",
                                       "5-Charge",    "6-Disciple",   "7-Jedi Master", "8-Jedi Lord"};
  // Ranks index the table directly, so anything outside 1 to 8 falls back on entry 0 and cannot
  // read past the end. The strings are static and must not be freed.
  return rank >= 1 && rank <= 8 ? kRanks[rank] : kRanks[0];
}

// ---- rows -------------------------------------------------------------------------

int list_FillServerRow(CServerRecord* server, int column, CListItemRecord* record) {
  if (!server || !record) return 0;
  RowColours(server, record);
  // A negative column spans the whole table. One at or beyond SRV_COLUMN_COUNT fills no cell,
  // since the loop tests that limit too.
  const int first = column < 0 ? 0 : column;
  const int last = column < 0 ? SRV_COLUMN_COUNT - 1 : column;
  for (int id = first; id <= last && id < SRV_COLUMN_COUNT; ++id) {
    std::string text;
    double value = -1.0;
    list_GetServerCellText(id, server, &text, &value);
    record->sortValue[id] = value;
    // An empty text is not written, so the record keeps whatever text that cell held before.
    if (!text.empty()) list_SetRecordText(&record->text[id], text.c_str());
  }
  CellIcons(server, column, record);
  record->drawFunc = list_ServerCellDrawFunc;
  // The record holds the bare pointer without owning the server. The draw callback casts it back,
  // so the server must live as long as the row can be painted.
  record->callbackContext = server;
  record->rowValue = reinterpret_cast<intptr_t>(server);
  return 1;
}

int list_DrawServerCell(ICanvas* canvas, int column, const RECT& rect, CServerRecord* server, int align) {
  if (!canvas || !server) return 0;
  switch (column) {
    case SRV_COLUMN_NAME: return DrawName(canvas, rect, server, align);
    case SRV_COLUMN_USERS: DrawUsers(canvas, rect, server, align); return 1;
    case SRV_COLUMN_PING:
    case SRV_COLUMN_AVERAGE_PING:
    case SRV_COLUMN_RESPONSE_TIME:
    case SRV_COLUMN_AVERAGE_RESPONSE_TIME: {
      const int value = PingBarValue(server, column);
      // A negative value draws nothing but still reports the cell as handled, which leaves it
      // blank.
      if (value >= 0) DrawPingBar(canvas, rect, value);
      return 1;
    }
  }
  return 0;
}

int list_ServerCellDrawFunc(ICanvas* canvas, CListItemRecord* /*record*/, int column, const RECT& rect,
                            int /*selected*/, void* context, int align) {
  // The list passes 1 for right and 2 for centre; the cells take 1 centre.
  const int cellAlign = align == 1 ? 2 : align == 2 ? 1 : 0;
  return list_DrawServerCell(canvas, column, rect, static_cast<CServerRecord*>(context), cellAlign);
}

// ---- sorting ------------------------------------------------------------------------

CServerSortKey list_ServerSortKey(CServerRecord* server, int column) {
  CServerSortKey key;
  if (!server) return key;
  // Sorts by the IP text and query port, not by the host name that the cell may show. A null
  // server keeps the default key of address 0, port 0.
  if (column == SRV_COLUMN_ADDRESS) {
    key.kind = 0;
    key.address = ParseIpv4(Text(server, SRV_TEXT_IPTEXT));
    key.port = server->queryPort.load();
    return key;
  }
  if (column == SRV_COLUMN_GAME) {
    key.kind = 2;
    key.text = NormalisedText(GameText(server), column);
    return key;
  }
  std::string text;
  list_GetServerCellText(column, server, &text, &key.value);
  // Chosen per row, not per column, so one column may yield both kinds; list_CompareSortKeys
  // orders them.
  key.kind = key.value != -1.0 ? 1 : 2;
  if (key.kind == 2) key.text = NormalisedText(text, column);
  return key;
}

// Equal keys give 0 in both directions, which lets the stable sort keep their order. Descending
// negates the kind comparison as well, so rows with numbers then come last.
int list_CompareSortKeys(const CServerSortKey& a, const CServerSortKey& b, int /*column*/, int ascending) {
  int result = 0;
  if (a.kind != b.kind) {
    // A column mixing numbers and texts: numbers first, so the order stays
    // transitive.
    result = a.kind < b.kind ? -1 : 1;
  } else if (a.kind == 0) {
    if (a.address != b.address) result = a.address < b.address ? -1 : 1;
    else if (a.port != b.port) result = a.port < b.port ? -1 : 1;
  } else if (a.kind == 1) {
    if (a.value != b.value) result = a.value < b.value ? -1 : 1;
  } else {
    result = Sign(a.text.compare(b.text));
  }
  return ascending ? result : -result;
}

// Builds both keys anew on each call. To order a whole list use list_SortServers, as records
// changing between calls could make the answers contradict one another.
int list_CompareServers(CServerRecord* a, CServerRecord* b, int column, int ascending) {
  return list_CompareSortKeys(list_ServerSortKey(a, column), list_ServerSortKey(b, column), column, ascending);
}

// Keys are built once per server and only 32-bit indices are moved, not the keys with their
// strings. Values 80, 20 and 50 give the order 1, 2, 0, so the second server comes first. Fixed
// keys also keep the comparison consistent, which std::stable_sort requires.
void list_SortServers(std::vector<CServerRecord*>& servers, int column, int ascending) {
  const size_t count = servers.size();
  std::vector<CServerSortKey> keys(count);
  for (size_t i = 0; i < count; ++i) keys[i] = list_ServerSortKey(servers[i], column);
  std::vector<uint32_t> order(count);
  for (size_t i = 0; i < count; ++i) order[i] = static_cast<uint32_t>(i);
  std::stable_sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) {
    return list_CompareSortKeys(keys[x], keys[y], column, ascending) < 0;
  });
  std::vector<CServerRecord*> sorted(count);
  for (size_t i = 0; i < count; ++i) sorted[i] = servers[order[i]];
  // The caller's vector changes only here, when the new order is complete.
  servers.swap(sorted);
}
