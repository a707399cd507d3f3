#pragma once
// Composes wire data in a test, so a fixture reads as what it holds:
//
//   Bytes reply = ByteBuilder().raw("\xff\xff\xff\xff").text("statusResponse\n")
//                     .pair("sv_hostname", "x").text("\n").bytes();
//
// Header-only; integers are little-endian unless the name says "be".
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

class ByteBuilder {
 public:
  ByteBuilder& u8(uint8_t v) {
    m_bytes.push_back(v);
    return *this;
  }
  ByteBuilder& u16(uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
  ByteBuilder& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
  ByteBuilder& u16be(uint16_t v) { return u8(v >> 8).u8(v & 0xFF); }
  ByteBuilder& u32be(uint32_t v) { return u16be(v >> 16).u16be(v & 0xFFFF); }
  ByteBuilder& f32(float v) {
    uint32_t bits;
    memcpy(&bits, &v, sizeof bits);
    return u32(bits);
  }
  // The bytes of a C string literal, without its terminator; embedded zero
  // bytes need raw(text, length).
  ByteBuilder& text(const std::string& t) { return raw(t.data(), t.size()); }
  ByteBuilder& raw(const char* t) { return raw(t, strlen(t)); }
  ByteBuilder& raw(const void* data, size_t length) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    m_bytes.insert(m_bytes.end(), p, p + length);
    return *this;
  }
  // Text followed by its zero byte.
  ByteBuilder& cstr(const std::string& t) { return text(t).u8(0); }
  ByteBuilder& zeros(size_t count) {
    m_bytes.insert(m_bytes.end(), count, 0);
    return *this;
  }
  ByteBuilder& fill(size_t count, uint8_t v) {
    m_bytes.insert(m_bytes.end(), count, v);
    return *this;
  }
  // "\key\value"
  ByteBuilder& pair(const std::string& key, const std::string& value) {
    return text("\\").text(key).text("\\").text(value);
  }
  // Hexadecimal digits, blanks ignored: hex("ff ff 00 5d").
  ByteBuilder& hex(const char* digits) {
    int high = -1;
    for (const char* c = digits; *c; ++c) {
      int v = -1;
      if (*c >= '0' && *c <= '9') v = *c - '0';
      if (*c >= 'a' && *c <= 'f') v = *c - 'a' + 10;
      if (*c >= 'A' && *c <= 'F') v = *c - 'A' + 10;
      if (v < 0) continue;
      if (high < 0) {
        high = v;
      } else {
        u8(static_cast<uint8_t>(high * 16 + v));
        high = -1;
      }
    }
    return *this;
  }
  ByteBuilder& append(const Bytes& more) {
    m_bytes.insert(m_bytes.end(), more.begin(), more.end());
    return *this;
  }

  size_t size() const { return m_bytes.size(); }
  const Bytes& bytes() const { return m_bytes; }
  std::string str() const { return std::string(m_bytes.begin(), m_bytes.end()); }

 private:
  Bytes m_bytes;
};

// The first `length` bytes in a heap block of exactly that size, so that
// AddressSanitizer reports a read one byte past them.
inline std::unique_ptr<uint8_t[]> ExactCopy(const Bytes& bytes, size_t length) {
  std::unique_ptr<uint8_t[]> copy(new uint8_t[length > 0 ? length : 1]);
  if (length > 0) memcpy(copy.get(), bytes.data(), length);
  return copy;
}
