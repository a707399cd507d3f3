#pragma once
// The help and maker pages the frame opens, and the hand-over to the
// desktop's opener (xdg-open).  The maker's addresses are settings
// ("Settings\Links", one id per page) with defaults of our own.
#include <string>

#include "platform/types.h"

class CSettingsFramework;

// The address of a maker page command (32823 homepage, 32822 on-line help,
// 33084 forums, 33085, 33086, 33087, 33226, 33032, 33195 downloads);
// empty for any other command.  A stored address replaces the default.
std::string frame_MakerPageUrl(UINT command, CSettingsFramework* settings);
// "file:///<install folder>/Help/quick-start-guide.html" with blanks as
// "%20".
std::string frame_QuickStartUrl(const std::string& appFolder);
// "<install folder>/Filters/".
std::string frame_FiltersFolder(const std::string& appFolder);

// Hands the address or folder to xdg-open as one argument, without a
// shell reading it and without waiting for the opener; 0 when it was
// started, -1 otherwise.
int app_OpenWithDesktop(const std::string& target);
