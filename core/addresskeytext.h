#pragma once
// A copy of a server's address key in 16 bytes and no heap block for the
// usual key.  A dotted "a.b.c.d:port" key is up to 21 characters, too long
// for a CCompactText to keep in place, and every player of a server keeps a
// copy; so such a key is kept as its four address bytes and its port, and
// any other key (a host name, a stream path) as its text.
#include <string>
#include <string_view>

#include "core/compacttext.h"

class CAddressKeyText {
 public:
  CAddressKeyText() = default;
  CAddressKeyText(std::string_view key) { *this = key; }  // NOLINT: a key converts like a text

  CAddressKeyText& operator=(std::string_view key);
  CAddressKeyText& operator=(const std::string& key) { return *this = std::string_view(key); }
  CAddressKeyText& operator=(const char* key) { return *this = std::string_view(key ? key : ""); }

  std::string str() const;
  bool empty() const { return m_stored.empty(); }
  // True when the key sits in the object itself (a dotted key or a short text).
  bool InPlace() const { return m_stored.size() <= CCompactText::kInlineMax; }

  friend bool operator==(const CAddressKeyText& a, std::string_view b) { return a.m_stored == Encode(b).view(); }
  friend bool operator==(const CAddressKeyText& a, const char* b) { return a == std::string_view(b ? b : ""); }

 private:
  static CCompactText Encode(std::string_view key);

  // A dotted key: kPacked, then the 4 address bytes and the port's 2 bytes.
  // A text that starts with kPacked or kEscaped gets kEscaped in front, so
  // every text reads back as it was stored.
  CCompactText m_stored;
};

static_assert(sizeof(CAddressKeyText) == 16);
