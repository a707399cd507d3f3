#pragma once
// Private window messages that cross subsystems.  Numbers are fixed: other
// parts and saved state rely on them.
#include "platform/winmsg.h"

// Tray icons call back to their window with this (icon id, mouse message).
constexpr UINT WM_SV_TRAYNOTIFY = WM_USER + 0;
constexpr UINT WM_SV_TABACTIVATE = WM_USER + 2;
constexpr UINT WM_SV_TABDEACTIVATE = WM_USER + 3;
constexpr UINT WM_SV_EDITACCEPT = WM_USER + 16;
constexpr UINT WM_SV_EDITCANCEL = WM_USER + 17;
constexpr UINT WM_SV_EDITPASTE = WM_USER + 18;
constexpr UINT WM_SV_EDITCHAR = WM_USER + 19;
constexpr UINT WM_SV_ICONCOMBOSELECT = WM_USER + 56;
constexpr UINT WM_SV_DOWNLOADPROGRESS = WM_USER + 69;
constexpr UINT WM_SV_QUIT = WM_USER + 512;
constexpr UINT WM_SV_SERVERUPDATED = WM_USER + 531;
constexpr UINT WM_SV_SHOWSETTINGS = WM_USER + 532;
constexpr UINT WM_SV_ACTIVATEINSTANCE = WM_USER + 533;
constexpr UINT WM_SV_RUNSTARTUPACTION = WM_USER + 534;
constexpr UINT WM_SV_DIALOGDONE = WM_USER + 536;
constexpr UINT WM_SV_TRACEROUTETEXT = WM_USER + 538;
constexpr UINT WM_SV_CHILDCLOSED = WM_USER + 539;
constexpr UINT WM_SV_COMBOENTER = WM_USER + 540;
constexpr UINT WM_SV_COLORCOMBOSELECT = WM_USER + 544;
constexpr UINT WM_SV_SETTINGSCHANGED = WM_USER + 556;
constexpr UINT WM_SV_BUSYCHANGED = WM_USER + 558;
constexpr UINT WM_SV_SHOWFOLDER = WM_USER + 559;
constexpr UINT WM_SV_FOLDERNOTEMPTY = WM_USER + 561;
constexpr UINT WM_SV_SERVERADDED = WM_USER + 563;
constexpr UINT WM_SV_CONNECT = WM_USER + 565;
constexpr UINT WM_SV_REFILTER = WM_USER + 566;
constexpr UINT WM_SV_TEAMSUPDATED = WM_USER + 567;
constexpr UINT WM_SV_APPLYSETTINGS = WM_USER + 569;
constexpr UINT WM_SV_MAPSERVER = WM_USER + 570;
constexpr UINT WM_SV_NEWSERVER = WM_USER + 571;
constexpr UINT WM_SV_VERSIONINFO = WM_USER + 572;
constexpr UINT WM_SV_LISTENPORTCHANGED = WM_USER + 577;
constexpr UINT WM_SV_COMMANDCHECK = WM_USER + 579;
constexpr UINT WM_SV_COMMANDSTATE = WM_USER + 580;
constexpr UINT WM_SV_JOBSTATE = WM_USER + 581;
constexpr UINT WM_SV_PAUSE = WM_USER + 601;
constexpr UINT WM_SV_RESUME = WM_USER + 602;
constexpr UINT WM_SV_SHOWSETUPWIZARD = WM_USER + 603;
constexpr UINT WM_SV_MOVETOFOLDER = WM_USER + 651;
// Filter messages between the filter editors, the main frame and the filter
// browsers.  The filter in lParam belongs to the filter store.
// WM_SV_FILTERADDED (0, filter), WM_SV_FILTERREMOVED (0, filter) and
// WM_SV_FILTERREPLACED (old filter, new filter) go from an editor to the
// main frame, which re-posts them to the browser of the filter's kind.
// WM_SV_NEWFILTER (game type, template filter or 0) and WM_SV_DELETEFILTER
// (0, filter) ask the main frame for a new filter or a deletion.
constexpr UINT WM_SV_FILTERADDED = WM_USER + 652;
constexpr UINT WM_SV_NEWFILTER = WM_USER + 653;
constexpr UINT WM_SV_DELETEFILTER = WM_USER + 654;
constexpr UINT WM_SV_FILTERREMOVED = WM_USER + 656;
constexpr UINT WM_SV_FILTERREPLACED = WM_USER + 678;
// A filter to open in a new filter editor (lParam: the filter, which the
// editor owns from then on).
constexpr UINT WM_SV_EDITFILTER = WM_USER + 655;
constexpr UINT WM_SV_SHOWSERVERPROPERTIES = WM_USER + 578;
constexpr UINT WM_SV_SELECTSERVER = WM_USER + 657;
constexpr UINT WM_SV_PANECREATED = WM_USER + 658;
constexpr UINT WM_SV_EDITPLAYERWATCH = WM_USER + 670;
constexpr UINT WM_SV_REMOVEPLAYERWATCH = WM_USER + 672;
constexpr UINT WM_SV_APPEARANCECHANGED = WM_USER + 674;
constexpr UINT WM_SV_ICONSREADY = WM_USER + 675;
// To the main frame once the filter files were reloaded.  (+700 also
// carries a history message to the history store's listeners.)
constexpr UINT WM_SV_FILTERSRELOADED = WM_USER + 700;
// From the history store (filters/history.h) to its listener windows, wParam
// 0.  WM_SV_HISTORYDAYADDED (lParam 0): a new item is the first of its day.
// WM_SV_HISTORYITEM (lParam the item's id, for CHistoryFramework::FindItem):
// an item was added or its duration set.  WM_SV_HISTORYRESET (lParam 0): the
// file was read, the history cleared or the days to keep changed.
constexpr UINT WM_SV_HISTORYDAYADDED = WM_USER + 700;
constexpr UINT WM_SV_HISTORYITEM = WM_USER + 701;
constexpr UINT WM_SV_HISTORYRESET = WM_USER + 702;
constexpr UINT WM_SV_MODADDED = WM_USER + 990;
constexpr UINT WM_SV_MODCHANGED = WM_USER + 991;
constexpr UINT WM_SV_MODICONLOADED = WM_USER + 992;
constexpr UINT WM_SV_PINGDONE = WM_USER + 998;
// From a console session's receiver to its notify window: new responses
// are queued (wParam 0, lParam 0; the window takes them from the session).
constexpr UINT WM_SV_RCONRECEIVED = WM_USER + 1972;
constexpr UINT WM_SV_JOBEVENT = WM_USER + 3990;
constexpr UINT WM_SV_FRIENDEVENT = WM_USER + 8208;

// List control notifications to its notify window.
constexpr UINT WM_SV_LISTCHECKTOGGLED = WM_USER + 11000;
constexpr UINT WM_SV_LISTSELCHECK = WM_USER + 11004;
constexpr UINT WM_SV_LISTCOLUMNSCHANGED = WM_USER + 11014;
constexpr UINT WM_SV_LISTRCLICK = WM_USER + 11001;
constexpr UINT WM_SV_LISTDBLCLK = WM_USER + 11002;
constexpr UINT WM_SV_LISTSELCHANGED = WM_USER + 11003;
constexpr UINT WM_SV_LISTEDITDONE = WM_USER + 11005;
constexpr UINT WM_SV_LISTCLICK = WM_USER + 11006;
// WM_USER+11007 to WM_USER+11009 are not used.
constexpr UINT WM_SV_LISTBEGINDRAG = WM_USER + 11010;
constexpr UINT WM_SV_LISTSORT = WM_USER + 11011;
constexpr UINT WM_SV_LISTKEYDOWN = WM_USER + 11012;
constexpr UINT WM_SV_LISTCOLUMNCLICK = WM_USER + 11013;

// The header control tells its list about a right click (item index and its
// column id, or -1 and 0 outside the items).
constexpr UINT WM_SV_HEADERRCLICK = WM_USER + 234;

// To the server list.  WM_SV_FOLDERCOLORSCHANGED: wParam the game type id,
// lParam the folder's tree item code whose colours changed.
// WM_SV_REDRAWLIST: repaint every row (the row colours changed).
constexpr UINT WM_SV_FOLDERCOLORSCHANGED = WM_USER + 557;
constexpr UINT WM_SV_REDRAWLIST = WM_USER + 676;
// wParam 0 also restores and raises the main window; lParam a
// CShowServerInFolder that the sender made with new and gives away: the
// server list deletes it; only when the post fails does the sender delete it.
constexpr UINT WM_SV_SHOWSERVERINFOLDER = WM_USER + 677;

struct CServerRecord;
struct CShowServerInFolder {
  DWORD folderCode = 0;
  CServerRecord* server = nullptr;
};

// To a server window: wParam the pane index (0 Rules/Settings, 1
// Administration, 2 Properties, else Players).  (+659 also carries the
// world map's region selection to its notify window.)
constexpr UINT WM_SV_SELECTPANE = WM_USER + 659;
// To a server window from another thread: lParam the server to show.
constexpr UINT WM_SV_SETSERVER = WM_USER + 660;
