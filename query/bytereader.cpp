/*
 * Reads numbers and texts from a borrowed byte buffer by way of one position that stays within
 * 0..m_size. The fixed-size reads all end in bytes(), which checks the room left before it copies
 * or moves, so the decoders above it need no bounds checks of their own. The searching and slicing
 * methods take absolute positions and leave the reader's position alone. The buffer is not copied
 * and must outlive the reader and any sub-reader.
 */
#include "query/bytereader.h"

#include <cstring>

#include "core/strutil.h"

namespace {

// Folds only A to Z, whatever the locale; bytes above 127 are compared as they are.
BYTE FoldCase(BYTE c) { return (c >= 'A' && c <= 'Z') ? static_cast<BYTE>(c + 32) : c; }

// Whether [start, start + length) lies inside 0..size.  Done in 64 bits and
// start checked against both ends first: a start past the end would make the
// room left negative, which as an unsigned count admits any length.
bool FitsIn(int size, int64_t start, size_t length) {
  if (start < 0 || start > size) return false;
  return length <= static_cast<size_t>(size - start);
}

}  // namespace

// A null buffer gets size 0 whatever length was passed, so the bounds checks also keep m_data from
// being dereferenced.
ByteReader::ByteReader(const void* data, int length)
    : m_data(static_cast<const BYTE*>(data)), m_size(data != nullptr && length > 0 ? length : 0) {}

bool ByteReader::seek(int position) {
  // The size itself is a valid position: it is the end, where nothing remains.
  if (position < 0 || position > m_size) return false;
  m_pos = position;
  return true;
}

bool ByteReader::skip(int count) {
  // Comparing with the room left, rather than adding to the position first, keeps a huge count
  // from overflowing.
  if (count < 0 || count > remaining()) return false;
  m_pos += count;
  return true;
}

bool ByteReader::bytes(void* out, int count) {
  // A count of 0 succeeds even with a null target.
  if (count < 0 || count > remaining() || (out == nullptr && count > 0)) return false;
  if (count > 0) memcpy(out, m_data + m_pos, static_cast<size_t>(count));
  m_pos += count;
  return true;
}

bool ByteReader::u8(uint8_t& out) { return bytes(&out, 1); }

bool ByteReader::s8(int8_t& out) {
  uint8_t v;
  if (!u8(v)) return false;
  out = static_cast<int8_t>(v);
  return true;
}

bool ByteReader::u16(uint16_t& out) {
  BYTE b[2];
  if (!bytes(b, 2)) return false;
  // Low byte first: 0x34 0x12 reads as 0x1234.
  out = static_cast<uint16_t>(b[0] | (b[1] << 8));
  return true;
}

bool ByteReader::s16(int16_t& out) {
  uint16_t v;
  if (!u16(v)) return false;
  out = static_cast<int16_t>(v);
  return true;
}

bool ByteReader::u32(uint32_t& out) {
  BYTE b[4];
  if (!bytes(b, 4)) return false;
  // The casts come before the shifts because a byte of 0x80 or more shifted by 24 would not fit a
  // signed int.
  out = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
        (static_cast<uint32_t>(b[3]) << 24);
  return true;
}

bool ByteReader::s32(int32_t& out) {
  uint32_t v;
  if (!u32(v)) return false;
  out = static_cast<int32_t>(v);
  return true;
}

bool ByteReader::u64(uint64_t& out) {
  // Checked for all eight bytes up front, so the position can't end up halfway; the two reads
  // below then can't fail.
  if (remaining() < 8) return false;
  uint32_t low = 0, high = 0;
  u32(low);
  u32(high);
  out = (static_cast<uint64_t>(high) << 32) | low;
  return true;
}

bool ByteReader::f32(float& out) {
  uint32_t v;
  if (!u32(v)) return false;
  // Copies the bit pattern; a cast would convert the number instead.
  memcpy(&out, &v, sizeof out);
  return true;
}

bool ByteReader::u16be(uint16_t& out) {
  BYTE b[2];
  if (!bytes(b, 2)) return false;
  // High byte first: 0x12 0x34 reads as 0x1234.
  out = static_cast<uint16_t>((b[0] << 8) | b[1]);
  return true;
}

bool ByteReader::u32be(uint32_t& out) {
  BYTE b[4];
  if (!bytes(b, 4)) return false;
  out = (static_cast<uint32_t>(b[0]) << 24) | (static_cast<uint32_t>(b[1]) << 16) |
        (static_cast<uint32_t>(b[2]) << 8) | b[3];
  return true;
}

bool ByteReader::peek(uint8_t& out, int offset) const {
  // Added in 64 bits so a large offset can't wrap back into the buffer.
  const int64_t position = static_cast<int64_t>(m_pos) + offset;
  if (!FitsIn(m_size, position, 1)) return false;
  out = m_data[position];
  return true;
}

int ByteReader::at(int position) const {
  if (position < 0 || position >= m_size) return -1;
  return m_data[position];
}

bool ByteReader::cstr(std::string& out, size_t limit) {
  out.clear();
  while (m_pos < m_size) {
    const BYTE c = m_data[m_pos++];
    if (c == 0) return true;
    // Characters over the limit are still consumed: "abc", a zero and a limit of 1 give "a" and
    // move the position by 4.
    if (out.size() < limit) out.push_back(static_cast<char>(c));
  }
  return false;
}

int ByteReader::until(const char* stops, std::string& out, size_t limit) {
  out.clear();
  while (m_pos < m_size) {
    const BYTE c = m_data[m_pos];
    // strchr also matches the set's own terminator, so without the test for 0 each zero byte would
    // count as a stop.
    if (c != 0 && stops != nullptr && strchr(stops, c) != nullptr) return c;
    if (out.size() < limit) out.push_back(static_cast<char>(c));
    ++m_pos;
  }
  return -1;
}

bool ByteReader::prefixed(int encoding, std::string& out, int limit) {
  out.clear();
  if (atEnd() || limit < 0) return false;
  std::string buffer(static_cast<size_t>(limit) + 1, '\0');
  // Goes in as the buffer's size, one more than the limit, and comes back as the number of
  // characters to keep.
  int stored = limit + 1;
  const int used = str_ReadPrefixedString(encoding, m_data + m_pos, remaining(), buffer.data(), &stored);
  if (used <= 0) return false;
  // str_ReadPrefixedString never reports more than it was given; the clamp
  // keeps the reader's own promise if that ever changes.
  m_pos += used < remaining() ? used : remaining();
  out.assign(buffer.data(), static_cast<size_t>(stored > 0 ? stored : 0));
  return true;
}

bool ByteReader::startsWith(const char* text, bool caseSensitive, int offset) const {
  if (text == nullptr) return false;
  const int64_t start = static_cast<int64_t>(m_pos) + offset;
  const size_t length = strlen(text);
  // The whole text must fit, so a match cut off by the end is false and the loop can index freely.
  // An empty text matches at any valid position.
  if (!FitsIn(m_size, start, length)) return false;
  for (size_t i = 0; i < length; ++i) {
    BYTE a = m_data[start + static_cast<int64_t>(i)];
    BYTE b = static_cast<BYTE>(text[i]);
    if (!caseSensitive) {
      a = FoldCase(a);
      b = FoldCase(b);
    }
    if (a != b) return false;
  }
  return true;
}

int ByteReader::find(uint8_t value, int from) const {
  for (int i = from < 0 ? 0 : from; i < m_size; ++i)
    if (m_data[i] == value) return i;
  return -1;
}

int ByteReader::findText(const char* text, int from, bool caseSensitive) const {
  // startsWith would accept an empty text anywhere; here it finds nothing.
  if (text == nullptr || *text == 0) return -1;
  // startsWith counts from the current position, so i is passed relative to it: at position 5, i =
  // 3 becomes offset -2.
  for (int i = from < 0 ? 0 : from; i < m_size; ++i)
    if (startsWith(text, caseSensitive, i - m_pos)) return i;
  return -1;
}

const BYTE* ByteReader::dataAt(int position) const {
  // A position equal to the size gives the address just past the last byte, which pairs with a
  // remainingFrom of 0.
  if (m_data == nullptr || position < 0 || position > m_size) return nullptr;
  return m_data + position;
}

int ByteReader::remainingFrom(int position) const {
  if (position < 0 || position > m_size) return 0;
  return m_size - position;
}

namespace {

// [position, position + count) clamped to 0..size; returns the start and sets count.
int ClampRange(int size, int position, int* count) {
  // With size 10, position -3 and count 5 the range is -3 to 2, so the start becomes 0 and the
  // count 2. Position 8 with count 5 is cut to 2 as well.
  const int from = position < 0 ? 0 : (position > size ? size : position);
  // 64 bits: a count near INT_MAX must not wrap the end below the start
  int64_t to = static_cast<int64_t>(position) + (*count > 0 ? *count : 0);
  // A range wholly before the buffer, such as position -5 with count 2, becomes empty at 0.
  if (to < from) to = from;
  if (to > size) to = size;
  *count = static_cast<int>(to - from);
  return from;
}

}  // namespace

std::string ByteReader::textAt(int position, int count) const {
  const int from = ClampRange(m_size, position, &count);
  // Returns before a pointer is formed, since an empty reader may hold a null one.
  if (count == 0) return std::string();
  return std::string(reinterpret_cast<const char*>(m_data + from), static_cast<size_t>(count));
}

// The new reader starts at its own position 0 over the same memory.
ByteReader ByteReader::sub(int position, int count) const {
  const int from = ClampRange(m_size, position, &count);
  return ByteReader(m_data != nullptr ? m_data + from : nullptr, count);
}
