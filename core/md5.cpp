/*
 * Computes an MD5 digest of data that may arrive in pieces of any size. md5_Init starts a context,
 * md5_Update takes the pieces in order, and md5_Final writes the 16 bytes and wipes the context,
 * which then needs md5_Init before it is used again. The bit count serves twice: it ends the
 * message, and it tells how many bytes wait in the buffer, fewer than 64 between calls.
 */
#include "core/md5.h"

#include <cstring>

namespace {

// floor(|sin(i + 1)| * 2^32), the additive constant of step i
const uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee,
    0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be,
    0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa,
    0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed,
    0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c,
    0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05,
    0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039,
    0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1,
    0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// rotation amounts, four per round
const int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// n must lie between 1 and 31, since a shift by 32 is undefined; the table's amounts run from 4 to
// 23.
uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Built byte by byte, so neither the host's byte order nor the pointer's alignment matters.
uint32_t loadLE(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

void storeLE(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

}  // namespace

void md5_Transform(uint32_t state[4], const uint8_t block[64]) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i) x[i] = loadLE(block + 4 * i);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (int i = 0; i < 64; ++i) {
    int round = i / 16;
    uint32_t f;
    int k;
    switch (round) {
      case 0:
        f = (b & c) | (~b & d);
        k = i;
        break;
      case 1:
        f = (b & d) | (c & ~d);
        // Each round visits all 16 words in its own order: here i = 16, 17, 18 give k = 1, 6, 11.
        k = (5 * i + 1) % 16;
        break;
      case 2:
        f = b ^ c ^ d;
        k = (3 * i + 5) % 16;
        break;
      default:
        f = c ^ (b | ~d);
        k = (7 * i) % 16;
        break;
    }
    uint32_t next = b + rotl(a + f + kSine[i] + x[k], kShift[round][i % 4]);
    a = d;
    d = c;
    c = b;
    b = next;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

void md5_Init(MD5Context* context) {
  if (!context) return;
  context->count[0] = context->count[1] = 0;
  context->state[0] = 0x67452301;
  context->state[1] = 0xefcdab89;
  context->state[2] = 0x98badcfe;
  context->state[3] = 0x10325476;
  std::memset(context->buffer, 0, sizeof context->buffer);
}

void md5_Update(MD5Context* context, const uint8_t* bytes, int length) {
  if (!context || !bytes || length < 1) return;
  uint32_t used = (context->count[0] >> 3) & 63;
  uint32_t bits = static_cast<uint32_t>(length) << 3;
  context->count[0] += bits;
  // An unsigned sum smaller than what was added has wrapped: 0xfffffff8 + 8 gives 0, so the high
  // word takes the carry.
  if (context->count[0] < bits) ++context->count[1];
  // The top three bits of the length, which the shift by 3 above pushed out.
  context->count[1] += static_cast<uint32_t>(length) >> 29;

  uint32_t remaining = static_cast<uint32_t>(length);
  if (used > 0) {
    uint32_t take = 64 - used < remaining ? 64 - used : remaining;
    std::memcpy(context->buffer + used, bytes, take);
    bytes += take;
    remaining -= take;
    // The block is still not full, so the bytes stay buffered for the next call.
    if (used + take < 64) return;
    md5_Transform(context->state, context->buffer);
  }
  for (; remaining >= 64; bytes += 64, remaining -= 64) md5_Transform(context->state, bytes);
  std::memcpy(context->buffer, bytes, remaining);
}

void md5_Final(MD5Context* context, uint8_t digest[16]) {
  if (!context || !digest) return;
  uint8_t lengthBytes[8];
  // The length is saved before the padding goes through md5_Update, which counts those bytes too.
  storeLE(lengthBytes, context->count[0]);
  storeLE(lengthBytes + 4, context->count[1]);
  uint32_t used = (context->count[0] >> 3) & 63;
  uint8_t padding[64] = {0x80};
  // Pads to 56 bytes modulo 64, so the 8 length bytes complete the last block. With 55 bytes used
  // it adds 1; with 56 it adds 64, as at least the 0x80 byte must fit.
  int padLength = static_cast<int>(used < 56 ? 56 - used : 120 - used);
  md5_Update(context, padding, padLength);
  md5_Update(context, lengthBytes, 8);
  for (int i = 0; i < 4; ++i) storeLE(digest + 4 * i, context->state[i]);
  // the context held the message; leave nothing of it behind
  std::memset(context, 0, sizeof *context);
}
