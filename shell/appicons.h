#pragma once
// The program folder from which the icon files of the windows are found.
// Until the icon files are part of the program nothing is stored.
inline void app_SetIconFolder(const char* /*folder*/) {}
