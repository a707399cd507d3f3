/*
 * Gives panes, commands, id ranges and status bar parts their numbers in one shared space. Two
 * equal values compile without complaint unless they meet in one switch, so a new id has to be
 * checked against the single ids and the ranges alike.
 */
#pragma once
// Command ids shared by the menu bar, the toolbars, the accelerators and the
// tray menu.  The numbers are fixed: saved layouts and the views that
// commands are handed on to rely on them.
#include "controls/menuids.h"
#include "platform/types.h"

// Docking panes (a pane's id is also the command that shows or hides it).
constexpr UINT ID_PANE_GAMESFOLDERS = 243;
constexpr UINT ID_PANE_NONE_244 = 244;  // names no pane
// Pane ids are not contiguous: they run from 243 to 252 with gaps, then 257, then 33209 and 33210.
// Code that handles all panes needs a list, not a loop from first to last.
constexpr UINT ID_PANE_REGIONFILTERS = 245;
constexpr UINT ID_PANE_PLAYERS = 248;
constexpr UINT ID_PANE_RULES = 249;
constexpr UINT ID_PANE_NONE_250 = 250;  // names no pane
constexpr UINT ID_PANE_MAPSHOT = 251;
constexpr UINT ID_PANE_FRIENDS = 252;
constexpr UINT ID_PANE_HISTORY = 257;
// These two pane ids lie among the ordinary commands, between ID_THEME_NONE (33198) and
// ID_DELETE_FILTER (33218), so that stretch is not free for new commands.
constexpr UINT ID_PANE_GAMEFILTERS = 33209;
constexpr UINT ID_PANE_MUSICFILTERS = 33210;

constexpr UINT ID_HIDE_GAME = 116;
constexpr UINT ID_HIDE_MODIFICATION = 117;
constexpr UINT ID_THEME_MENU = 129;

// Both ends of a FIRST/LAST pair belong to the range: 1000 to 1100 holds 101 column ids.
constexpr UINT ID_COLUMN_FIRST = 1000;
constexpr UINT ID_COLUMN_LAST = 1100;
// Room for 126 custom themes. The layout range starts at the very next number, so this one cannot
// grow upwards.
constexpr UINT ID_CUSTOMTHEME_FIRST = 1600;
constexpr UINT ID_CUSTOMTHEME_LAST = 1725;
// Room for 75 layouts, 1726 to 1800.
constexpr UINT ID_LAYOUT_FIRST = 1726;
constexpr UINT ID_LAYOUT_LAST = 1800;
// 128 ids, 2024 to 2151.
constexpr UINT ID_SERVERLIST_RANGE_FIRST = 2024;
constexpr UINT ID_SERVERLIST_RANGE_LAST = 2151;

// From here on the ids exceed 32767 and must not pass through a signed 16-bit value: 32775 would
// come back as -32761. The list is kept in rising order up to ID_CUSTOMIZE, which puts a duplicate
// next to its twin.
constexpr UINT ID_CONNECT = 32775;
constexpr UINT ID_SETTINGS = 32776;
constexpr UINT ID_NEW_FOLDER = 32788;
constexpr UINT ID_NEW_SERVER = 32790;
constexpr UINT ID_FOLDER_PROPERTIES = 32791;
constexpr UINT ID_DELETE_FOLDER = 32792;
constexpr UINT ID_DELETE = 32806;
constexpr UINT ID_RENAME = 32814;
constexpr UINT ID_OPEN_SERVER_WINDOW = 32818;
constexpr UINT ID_ONLINE_HELP = 32822;
constexpr UINT ID_HOMEPAGE = 32823;
constexpr UINT ID_COLUMNS = 32828;
constexpr UINT ID_FIND_MUSIC = 32894;
constexpr UINT ID_CHECK_NEW_VERSION = 32946;
constexpr UINT ID_FRIENDS_WINDOW = 32949;
constexpr UINT ID_SPECTATE = 32951;
constexpr UINT ID_MODIFY_FRIENDS = 32956;
constexpr UINT ID_REFRESH_ALL = 32962;
constexpr UINT ID_REFRESH_FOLDER = 32964;
constexpr UINT ID_INSTALL_LOCATION = 32974;
constexpr UINT ID_REMOTE_ADMIN = 32977;
constexpr UINT ID_PING_SELECTED = 32978;
constexpr UINT ID_TRACEROUTE = 32979;
constexpr UINT ID_IMPORT = 33023;
constexpr UINT ID_EXPORT = 33024;
constexpr UINT ID_SERVER_PROPERTIES = 33029;
constexpr UINT ID_STOP = 33031;
constexpr UINT ID_CONNECT_PASSWORD = 33033;
constexpr UINT ID_QUERY_WHEN_REFRESHING = 33054;
constexpr UINT ID_WATCH_SERVER = 33055;
constexpr UINT ID_EXIT = 33056;
constexpr UINT ID_SHOW_WINDOW = 33057;
constexpr UINT ID_FIND_INTERNET_GAMES = 33077;
constexpr UINT ID_OPEN_CONTAINING_FOLDER = 33081;
constexpr UINT ID_FORUMS = 33084;
constexpr UINT ID_PAUSE = 33094;
constexpr UINT ID_RESUME = 33095;
constexpr UINT ID_STOP_WATCHING = 33097;
constexpr UINT ID_SETUP_WIZARD = 33099;
constexpr UINT ID_QUICKSTART_GUIDE = 33100;
constexpr UINT ID_SEARCH = 33103;
constexpr UINT ID_INCLUDE_INTERNET_GAMES = 33104;
constexpr UINT ID_FILTER_PANES = 33178;
constexpr UINT ID_CREATE_FILTER = 33181;
constexpr UINT ID_EDIT_FILTER = 33193;
constexpr UINT ID_ORGANIZE_FILTERS = 33194;
// The theme commands are scattered between 33197 and 33283 with unrelated commands among them, so
// each has to be tested by name, not by range.
constexpr UINT ID_THEME_GLOSSY = 33197;
constexpr UINT ID_THEME_NONE = 33198;
constexpr UINT ID_DELETE_FILTER = 33218;
constexpr UINT ID_THEME_CUSTOM = 33228;
constexpr UINT ID_THEME_OFFICE2007 = 33235;
constexpr UINT ID_PING_ALL = 33243;
constexpr UINT ID_PING_FOLDER = 33248;
constexpr UINT ID_ADD_GAMES = 33259;
constexpr UINT ID_MOVE_TO_NEW_FOLDER = 33267;
constexpr UINT ID_THEME_BLACK = 33279;
constexpr UINT ID_THEME_BLUE = 33281;
constexpr UINT ID_THEME_SILVER = 33283;
constexpr UINT ID_STICKY_PANES = 33284;
constexpr UINT ID_STOP_FILTERING = 33285;
constexpr UINT ID_STOP_REGION_FILTERING = 33288;
constexpr UINT ID_RESET_PANE_LAYOUT = 33299;
constexpr UINT ID_CUSTOMIZE_TOOLBARS = 33305;
constexpr UINT ID_CUSTOMIZE_MENUS = 33306;
constexpr UINT ID_CUSTOMIZE_KEYBOARD = 33307;
constexpr UINT ID_REFRESH_SELECTED = 33323;
constexpr UINT ID_QUICK_CONNECT = 33366;
constexpr UINT ID_AUTO_REFRESH = 33367;
constexpr UINT ID_REGION_LOOKUP = 33373;
constexpr UINT ID_LAYOUT_LOAD = 33375;
constexpr UINT ID_LAYOUT_SAVE = 33378;
constexpr UINT ID_LAYOUT_MANAGE = 33379;
constexpr UINT ID_CUSTOMIZE = 35001;

// The framework's standard commands.
constexpr UINT ID_APP_ABOUT = 57664;
constexpr UINT ID_EDIT_COPY = 57634;
constexpr UINT ID_EDIT_CUT = 57635;
constexpr UINT ID_EDIT_PASTE = 57637;
constexpr UINT ID_EDIT_SELECT_ALL = 57642;
constexpr UINT ID_EDIT_UNDO = 57643;
constexpr UINT ID_EDIT_REDO = 57644;
constexpr UINT ID_PREV_PANE = 57681;

// Status bar indicators.
constexpr UINT ID_INDICATOR_CAPS = 59137;
constexpr UINT ID_INDICATOR_NUM = 59138;
constexpr UINT ID_INDICATOR_SCRL = 59139;
// Identifies the status bar window itself, not an indicator in it.
constexpr UINT AFX_IDW_STATUS_BAR = 59393;

// frame_CommandToWxId and frame_WxIdToCommand: controls/menuids.h.
