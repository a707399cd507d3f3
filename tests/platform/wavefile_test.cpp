/*
 * Tests the WAVE parser, the file loader and the volume scaling on files built in memory. Small
 * helpers produce format bodies, chunks and whole RIFF files, and can also make them lie about
 * their sizes; the parse table feeds the results to wave_Parse and compares the fields it fills.
 * The volume table writes one sample, scales it in place and reads it back as a signed number.
 */
#include "platform/wavefile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tests/support/bytebuilder.h"
#include "tests/support/tempdir.h"

namespace {

// A "fmt " chunk body: tag, channels, rate, block align, bits (the byte
// rate is derived), and for sizes 18 and 40 the extension.
Bytes Format(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t blockAlign, uint16_t bits, int size = 16,
             uint16_t subFormat = 1) {
  ByteBuilder b;
  b.u16(tag).u16(channels).u32(rate).u32(rate * blockAlign).u16(blockAlign).u16(bits);
  if (size == 18) b.u16(0);
  // The long form adds 2 + 2 + 4 + 2 + 14 = 24 bytes to the basic 16. The real format tag moves
  // into subFormat, and the 14 bytes after it complete the GUID. Their length is given because
  // they contain zeros.
  if (size == 40) {
    b.u16(22).u16(bits).u32(3).u16(subFormat);
    b.raw("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
  }
  return b.bytes();
}

Bytes Chunk(const char* id, const Bytes& body, bool pad = true) {
  ByteBuilder b;
  b.raw(id, 4).u32(static_cast<uint32_t>(body.size())).raw(body.data(), body.size());
  // RIFF chunks start at even offsets. The pad byte is not counted in the size field: a body of 7
  // bytes says 7 but takes up 8, and a parser that ignored this would look for the next chunk one
  // byte early.
  if (pad && body.size() % 2) b.u8(0);
  return b.bytes();
}

// sizeAdjust falsifies the RIFF size only. With 1 the header claims one byte more than the file
// has.
Bytes Riff(const std::vector<Bytes>& chunks, int sizeAdjust = 0) {
  Bytes body;
  for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
  ByteBuilder b;
  b.raw("RIFF").u32(static_cast<uint32_t>(body.size() + 4 + sizeAdjust)).raw("WAVE").raw(body.data(), body.size());
  return b.bytes();
}

// Bytes that count up from first, so a shifted or misplaced copy shows: Samples(4, 9) is 9, 10,
// 11, 12.
Bytes Samples(size_t count, uint8_t first = 1) {
  Bytes bytes(count);
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(first + i);
  return bytes;
}

// One file and the fields expected from it. Where ok is 0 the expected fields are not compared.
struct ParseCase {
  const char* what;
  Bytes file;
  int ok;
  int channels, rate, bytesPerSample, isFloat;
  size_t sampleBytes;
};

TEST(WaveFileTest, ParseTable) {
  const Bytes data12 = Samples(12);
  Bytes truncated = Riff({Chunk("fmt ", Format(1, 2, 22050, 4, 16)), Chunk("data", data12)});
  // The size fields keep their old values, so the chunks now promise 3 bytes that are gone.
  truncated.resize(truncated.size() - 3);
  Bytes dataPastEnd = Riff({Chunk("fmt ", Format(1, 1, 8000, 1, 8)), Chunk("data", Samples(4))});
  // The file ends with the data size and 4 sample bytes, so the low byte of the size lies 8 from
  // the end.
  dataPastEnd[dataPastEnd.size() - 8] = 0x40;  // the data chunk claims 64 bytes
  // The sample width follows the block, not the bit count: 20 bits in a block of 3 for one channel
  // give 3 bytes per sample. Only whole frames count, so 10 bytes of data in frames of 4 leave 8.
  const ParseCase cases[] = {
      {"16-bit stereo", Riff({Chunk("fmt ", Format(1, 2, 22050, 4, 16)), Chunk("data", data12)}), 1, 2, 22050, 2, 0,
       12},
      {"8-bit mono, fmt of 18", Riff({Chunk("fmt ", Format(1, 1, 11025, 1, 8, 18)), Chunk("data", Samples(5))}), 1,
       1, 11025, 1, 0, 5},
      {"24-bit extensible", Riff({Chunk("fmt ", Format(0xFFFE, 2, 48000, 6, 24, 40)), Chunk("data", data12)}), 1, 2,
       48000, 3, 0, 12},
      {"20 bits in 3 bytes", Riff({Chunk("fmt ", Format(1, 1, 44100, 3, 20)), Chunk("data", data12)}), 1, 1, 44100,
       3, 0, 12},
      {"32-bit", Riff({Chunk("fmt ", Format(1, 1, 96000, 4, 32)), Chunk("data", data12)}), 1, 1, 96000, 4, 0, 12},
      {"float", Riff({Chunk("fmt ", Format(3, 1, 44100, 4, 32, 18)), Chunk("data", data12)}), 1, 1, 44100, 4, 1, 12},
      {"float extensible", Riff({Chunk("fmt ", Format(0xFFFE, 3, 8000, 12, 32, 40, 3)), Chunk("data", data12)}), 1,
       3, 8000, 4, 1, 12},
      {"six channels", Riff({Chunk("fmt ", Format(1, 6, 48000, 12, 16)), Chunk("data", Samples(24))}), 1, 6, 48000,
       2, 0, 24},
      {"LIST and an odd chunk before data",
       Riff({Chunk("fmt ", Format(1, 1, 8000, 2, 16)), Chunk("LIST", Samples(7)), Chunk("junk", Samples(3)),
             Chunk("data", Samples(6))}),
       1, 1, 8000, 2, 0, 6},
      {"partial frame at the end dropped", Riff({Chunk("fmt ", Format(1, 2, 8000, 4, 16)), Chunk("data", Samples(10))}),
       1, 2, 8000, 2, 0, 8},
      {"truncated", truncated, 0, 0, 0, 0, 0, 0},
      {"data size past the end", dataPastEnd, 0, 0, 0, 0, 0, 0},
      {"RIFF size past the end", Riff({Chunk("fmt ", Format(1, 1, 8000, 1, 8)), Chunk("data", Samples(4))}, 1), 0, 0,
       0, 0, 0, 0},
      {"0 channels", Riff({Chunk("fmt ", Format(1, 0, 8000, 1, 8)), Chunk("data", Samples(4))}), 0, 0, 0, 0, 0, 0},
      {"not RIFF", ByteBuilder().raw("RIFX").u32(4).raw("WAVE").bytes(), 0, 0, 0, 0, 0, 0},
      {"not WAVE", ByteBuilder().raw("RIFF").u32(4).raw("AVI ").bytes(), 0, 0, 0, 0, 0, 0},
      {"data before fmt", Riff({Chunk("data", Samples(4)), Chunk("fmt ", Format(1, 1, 8000, 1, 8))}), 0, 0, 0, 0, 0,
       0},
      {"no data", Riff({Chunk("fmt ", Format(1, 1, 8000, 1, 8))}), 0, 0, 0, 0, 0, 0},
      {"fmt of 20 bytes", Riff({Chunk("fmt ", Samples(20)), Chunk("data", Samples(4))}), 0, 0, 0, 0, 0, 0},
      {"compressed", Riff({Chunk("fmt ", Format(2, 1, 8000, 1, 4)), Chunk("data", Samples(4))}), 0, 0, 0, 0, 0, 0},
      {"7 bits", Riff({Chunk("fmt ", Format(1, 1, 8000, 1, 7)), Chunk("data", Samples(4))}), 0, 0, 0, 0, 0, 0},
      {"64-bit float", Riff({Chunk("fmt ", Format(3, 1, 8000, 8, 64)), Chunk("data", Samples(16))}), 0, 0, 0, 0, 0, 0},
      {"empty data", Riff({Chunk("fmt ", Format(1, 1, 8000, 1, 8)), Chunk("data", {})}), 0, 0, 0, 0, 0, 0},
      {"header only", ByteBuilder().raw("RIFF").bytes(), 0, 0, 0, 0, 0, 0},
  };
  for (const ParseCase& c : cases) {
    // Exactly the file's bytes, so that AddressSanitizer sees any over-read.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[c.file.size()]);
    memcpy(exact.get(), c.file.data(), c.file.size());
    CWaveData wave;
    ASSERT_EQ(wave_Parse(exact.get(), c.file.size(), &wave), c.ok) << c.what;
    if (!c.ok) {
      // A refused file must leave the result unfilled, which the channel count of a fresh
      // CWaveData shows.
      EXPECT_EQ(wave.channels, 0) << c.what;
      continue;
    }
    EXPECT_EQ(wave.channels, c.channels) << c.what;
    EXPECT_EQ(wave.rate, c.rate) << c.what;
    EXPECT_EQ(wave.bytesPerSample, c.bytesPerSample) << c.what;
    EXPECT_EQ(wave.isFloat, c.isFloat) << c.what;
    EXPECT_EQ(wave.samples.size(), c.sampleBytes) << c.what;
  }
}

TEST(WaveFileTest, LoadFileFromDisk) {
  TempDir dir;
  const Bytes file = Riff({Chunk("fmt ", Format(1, 1, 8000, 2, 16)), Chunk("data", Samples(4, 9))});
  dir.Write("a.wav", std::string(file.begin(), file.end()));
  CWaveData wave;
  ASSERT_EQ(wave_LoadFile(dir.File("a.wav").c_str(), &wave), 1);
  EXPECT_EQ(wave.samples, Samples(4, 9));
  EXPECT_EQ(wave_LoadFile(dir.File("missing.wav").c_str(), &wave), 0);
  // Linux lets a folder be opened for reading and fails only when it is read, so this takes
  // another path than the missing file.
  EXPECT_EQ(wave_LoadFile(dir.Path().c_str(), &wave), 0);
  dir.Write("empty.wav", "");
  EXPECT_EQ(wave_LoadFile(dir.File("empty.wav").c_str(), &wave), 0);
}

// The volume is in hundredths of a decibel. in and out are signed distances from silence for every
// width, including 8 bits.
struct VolumeCase {
  int bytes;
  int volume;
  int64_t in, out;
};

// Joins the little-endian bytes from the last to the first. 8-bit samples are unsigned around 128;
// wider ones are sign-extended by flipping the top bit and subtracting it. For the 2 bytes of
// 0xF333 that gives 0x7333 - 0x8000 = -3277.
int64_t ReadBack(const CWaveData& w) {
  int64_t v = 0;
  for (int i = w.bytesPerSample - 1; i >= 0; --i) v = (v << 8) | w.samples[static_cast<size_t>(i)];
  if (w.bytesPerSample == 1) return v - 128;
  const int64_t sign = int64_t{1} << (8 * w.bytesPerSample - 1);
  return (v ^ sign) - sign;
}

TEST(WaveFileTest, AttenuationTable) {
  // The factor is 10 to the power of volume / 2000, so -2000 is a tenth and -600 about a half.
  EXPECT_DOUBLE_EQ(wave_VolumeFactor(0), 1.0);
  EXPECT_NEAR(wave_VolumeFactor(-2000), 0.1, 1e-12);
  EXPECT_NEAR(wave_VolumeFactor(-600), 0.501187, 1e-6);
  // Results are rounded to the nearest integer, not cut off: -32768 * 0.1 = -3276.8 becomes -3277,
  // and 127 * 0.1 = 12.7 becomes 13. At -10000 even the loudest 16-bit sample ends at 0.
  const VolumeCase cases[] = {
      {2, 0, -32768, -32768},       {2, -2000, 1000, 100},          {2, -2000, -32768, -3277},
      {2, -600, 32767, 16422},      {2, -10000, 32767, 0},          {1, -2000, 127, 13},
      {1, -2000, -128, -13},        {1, 0, 0, 0},                   {3, -2000, -8388608, -838861},
      {3, -600, 8388607, 4204263},  {4, -2000, 2147483647, 214748365}, {4, -2000, -2147483648LL, -214748365},
  };
  for (const VolumeCase& c : cases) {
    CWaveData w;
    w.channels = 1;
    w.rate = 8000;
    w.bytesPerSample = c.bytes;
    w.bitsPerSample = 8 * c.bytes;
    // Turns the signed value into the stored form; only 8-bit samples need the offset. The loop
    // then writes the low byte first.
    const int64_t raw = c.bytes == 1 ? c.in + 128 : c.in;
    for (int i = 0; i < c.bytes; ++i) w.samples.push_back(static_cast<uint8_t>((raw >> (8 * i)) & 0xFF));
    wave_ApplyVolume(&w, c.volume);
    EXPECT_EQ(ReadBack(w), c.out) << c.bytes << " bytes, " << c.in << " at " << c.volume;
  }
  // Float samples are scaled without rounding or an offset. They are copied in and out with
  // memcpy, since the sample buffer holds plain bytes.
  CWaveData f;
  f.isFloat = 1;
  f.channels = 1;
  f.bytesPerSample = 4;
  const float in[] = {0.5f, -1.0f};
  f.samples.resize(sizeof in);
  memcpy(f.samples.data(), in, sizeof in);
  wave_ApplyVolume(&f, -2000);
  float out[2];
  memcpy(out, f.samples.data(), sizeof out);
  EXPECT_FLOAT_EQ(out[0], 0.05f);
  EXPECT_FLOAT_EQ(out[1], -0.1f);
}

}  // namespace
