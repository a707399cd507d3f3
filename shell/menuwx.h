#pragma once
// Turns a context menu model (shell/menumodels.h) into a wxMenu whose ids
// are the commands' toolkit ids (frame_CommandToWxId); a menu event's id
// goes back through frame_WxIdToCommand.
#include "shell/menumodels.h"

class wxMenu;

// The caller owns the menu.
wxMenu* menu_ToWxMenu(const CMenuModel& model);
