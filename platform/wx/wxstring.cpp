/*
 * Decodes bytes by trying UTF-8, then Windows-1252, then a plain 8-bit reading, and encodes only
 * to UTF-8.
 */
#include "platform/wx/wxstring.h"

#include <wx/strconv.h>

wxString wx_FromBytes(const std::string& bytes) {
  if (bytes.empty()) return wxString();
  wxString text = wxString::FromUTF8(bytes.data(), bytes.size());
  // Invalid UTF-8 yields an empty string, so emptiness here signals failure.
  if (!text.empty()) return text;
  static wxCSConv windows1252(wxFONTENCODING_CP1252);
  text = wxString(bytes.data(), windows1252, bytes.size());
  if (!text.empty()) return text;
  return wxString::From8BitData(bytes.data(), bytes.size());
}

wxString wx_FromBytes(const char* bytes) { return bytes ? wx_FromBytes(std::string(bytes)) : wxString(); }

std::string wx_ToBytes(const wxString& text) {
  const wxScopedCharBuffer utf8 = text.utf8_str();
  return std::string(utf8.data(), utf8.length());
}
