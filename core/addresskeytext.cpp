#include "core/addresskeytext.h"

#include <cstdint>
#include <cstdio>
#include <utility>

namespace {

constexpr char kPacked = '\x01';
constexpr char kEscaped = '\x02';
constexpr size_t kPackedSize = 7;

// Reads a decimal number without sign or leading zero (so the text is the
// one its value prints as) of at most `limit`; advances `at`.
bool ReadCanonicalNumber(std::string_view text, size_t* at, unsigned limit, unsigned* out) {
  size_t i = *at;
  unsigned value = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    if (i > *at && text[*at] == '0') return false;
    value = value * 10 + static_cast<unsigned>(text[i] - '0');
    if (value > limit) return false;
    ++i;
  }
  if (i == *at) return false;
  *at = i;
  *out = value;
  return true;
}

// The 6 bytes of a dotted key that prints back exactly as given.
bool PackDotted(std::string_view key, unsigned char* out) {
  size_t at = 0;
  unsigned value = 0;
  for (int octet = 0; octet < 4; ++octet) {
    if (!ReadCanonicalNumber(key, &at, 255, &value)) return false;
    out[octet] = static_cast<unsigned char>(value);
    const char separator = octet < 3 ? '.' : ':';
    if (at >= key.size() || key[at] != separator) return false;
    ++at;
  }
  if (!ReadCanonicalNumber(key, &at, 65535, &value) || at != key.size()) return false;
  out[4] = static_cast<unsigned char>(value >> 8);
  out[5] = static_cast<unsigned char>(value & 0xFF);
  return true;
}

}  // namespace

CCompactText CAddressKeyText::Encode(std::string_view key) {
  char packed[kPackedSize] = {kPacked};
  if (PackDotted(key, reinterpret_cast<unsigned char*>(packed + 1))) return CCompactText(std::string_view(packed, kPackedSize));
  if (!key.empty() && (key.front() == kPacked || key.front() == kEscaped))
    return CCompactText(std::string(1, kEscaped).append(key));
  return CCompactText(key);
}

CAddressKeyText& CAddressKeyText::operator=(std::string_view key) {
  // Each update copies the same key again: keep the stored one then.
  CCompactText encoded = Encode(key);
  if (!(m_stored == encoded)) m_stored = std::move(encoded);
  return *this;
}

std::string CAddressKeyText::str() const {
  const std::string_view stored = m_stored.view();
  if (stored.size() == kPackedSize && stored.front() == kPacked) {
    const auto* b = reinterpret_cast<const unsigned char*>(stored.data() + 1);
    char text[24];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u:%u", b[0], b[1], b[2], b[3], (unsigned{b[4]} << 8) | b[5]);
    return text;
  }
  if (!stored.empty() && stored.front() == kEscaped) return std::string(stored.substr(1));
  return std::string(stored);
}
