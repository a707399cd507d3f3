#pragma once
// The one bounded reader through which every reply parser reads the wire.
// It never reads before its start or past the length it was given: every
// read reports failure (false) instead, and a failed read leaves the
// position where it was (except the text reads, which say what they do).
// Integers are little-endian unless the name says "be".
//
//   ByteReader r(reply->data, reply->length);
//   uint8_t version;
//   if (!r.u8(version)) return query_DropReply(reply);
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/types.h"

class ByteReader {
 public:
  // A null buffer or a negative length reads as empty.
  ByteReader(const void* data, int length);

  int pos() const { return m_pos; }
  int size() const { return m_size; }
  int remaining() const { return m_size - m_pos; }
  bool atEnd() const { return m_pos >= m_size; }
  // false (position unchanged) outside 0..size.
  bool seek(int position);
  // false (position unchanged) when fewer than count bytes remain or count < 0.
  bool skip(int count);

  // ---- fixed-size values --------------------------------------------------
  bool u8(uint8_t& out);
  bool s8(int8_t& out);
  bool u16(uint16_t& out);
  bool s16(int16_t& out);
  bool u32(uint32_t& out);
  bool s32(int32_t& out);
  bool u64(uint64_t& out);
  bool f32(float& out);  // IEEE single, little-endian
  bool u16be(uint16_t& out);
  bool u32be(uint32_t& out);
  // Copies count bytes; false (nothing copied) when fewer remain.
  bool bytes(void* out, int count);

  // The byte offset bytes ahead of the position, without moving; false past
  // the end (or before the start for a negative offset).
  bool peek(uint8_t& out, int offset = 0) const;
  // The byte at an absolute position, -1 outside the buffer.
  int at(int position) const;

  // ---- texts ----------------------------------------------------------------
  // Reads up to and including a zero byte.  The text keeps at most `limit`
  // characters (the rest is passed over).  When no zero byte comes before
  // the end, the bytes up to the end are taken, the position moves to the
  // end and the result is false; true when a terminator was read.
  bool cstr(std::string& out, size_t limit = SIZE_MAX);
  // Reads up to (not including) the first byte that is one of `stops` (a
  // zero-terminated set, so a zero byte can never be a stop) or the end.
  // Keeps at most `limit` characters.  Returns the stop byte found (the
  // position rests on it), or -1 when the end came first.
  int until(const char* stops, std::string& out, size_t limit = SIZE_MAX);
  // A string of the reply's length-prefixed encodings 0 to 5
  // (str_ReadPrefixedString), keeping at most `limit` characters.  false
  // (position unchanged, out empty) when no byte remains or the encoding is
  // unknown.
  bool prefixed(int encoding, std::string& out, int limit = 255);

  // ---- looking ahead ----------------------------------------------------------
  // 1 when the bytes at the position (plus offset) begin with text.
  bool startsWith(const char* text, bool caseSensitive = true, int offset = 0) const;
  // Absolute position of the first byte equal to value at or after `from`,
  // -1 when none.
  int find(uint8_t value, int from) const;
  // Absolute position of text at or after `from`, -1 when none.
  int findText(const char* text, int from, bool caseSensitive = true) const;
  // The bytes [position, position + count), both clamped to the buffer.
  std::string textAt(int position, int count) const;
  // A reader over [position, position + count), clamped to this buffer.
  ByteReader sub(int position, int count) const;

  // The raw bytes from an absolute position up to the end, for handing a
  // bounded view (with remainingFrom) to helpers that take pointer and
  // length.  Null when the position is outside 0..size.
  const BYTE* dataAt(int position) const;
  int remainingFrom(int position) const;

 private:
  const BYTE* m_data;
  int m_size;
  int m_pos = 0;
};
