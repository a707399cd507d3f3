#pragma once
// The one crossing between the system's byte strings and wxString.  Bytes
// that form valid UTF-8 are read as UTF-8; anything else is read as
// Windows-1252, the code page the games' own texts are written in, so no byte
// string is ever lost or shown empty.  Texts from the toolkit (typed by the
// user) come back as UTF-8.
#include <string>

#include <wx/string.h>

wxString wx_FromBytes(const std::string& bytes);
wxString wx_FromBytes(const char* bytes);
std::string wx_ToBytes(const wxString& text);
