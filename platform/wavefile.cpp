/*
 * Turns the bytes of a wave file into a CWaveData and scales its samples. wave_LoadFile reads the
 * file into memory and hands it to wave_Parse, which walks the chunks with ChunkReader, takes the
 * layout from ReadFormat and copies the first "data" chunk. The format must come before the data,
 * because the frame size is needed to cut the samples. wave_ApplyVolume later works in place on
 * the same buffer, relying on the sample width that ReadFormat checked.
 */
#include "platform/wavefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/paths.h"

namespace {

constexpr size_t kMaxFileBytes = 64u << 20;
// The sub-format GUID of an extensible "fmt " begins with the format tag.
constexpr size_t kExtensibleSubFormat = 24;

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

struct Chunk {
  const uint8_t* id;
  const uint8_t* body;
  size_t size;
};

// The chunks of a RIFF body, each bounded by what is left of it.
class ChunkReader {
 public:
  ChunkReader(const uint8_t* p, size_t size) : m_p(p), m_left(size) {}
  bool Next(Chunk* chunk) {
    if (m_left < 8) return false;
    const size_t size = U32(m_p + 4);
    // Subtracting from m_left, which is at least 8 here, avoids the overflow that adding 8 to a
    // huge claimed size could cause.
    if (size > m_left - 8) return false;
    *chunk = {m_p, m_p + 8, size};
    // A chunk of odd size is followed by a pad byte, which may be missing
    // at the very end.
    const size_t step = 8 + size + (size & 1);
    // A body of 5 bytes gives a step of 14; if only 13 bytes are left, the step is cut to 13 and
    // the next call ends the walk.
    m_p += std::min(step, m_left);
    m_left -= std::min(step, m_left);
    return true;
  }

 private:
  const uint8_t* m_p;
  size_t m_left;
};

bool ReadFormat(const Chunk& chunk, CWaveData* wave) {
  if (chunk.size != 16 && chunk.size != 18 && chunk.size != 40) return false;
  const uint8_t* f = chunk.body;
  unsigned tag = U16(f);
  if (tag == WAVE_FORMAT_EXTENSIBLE) {
    if (chunk.size != 40) return false;
    // From here on an extensible format is treated like the plain one whose tag it carries.
    tag = U16(f + kExtensibleSubFormat);
  }
  const unsigned channels = U16(f + 2);
  const uint32_t rate = U32(f + 4);
  const unsigned blockAlign = U16(f + 12);
  const unsigned bits = U16(f + 14);
  if (channels == 0 || rate == 0 || rate > 768000 || blockAlign == 0 || blockAlign % channels != 0) return false;
  const unsigned bytes = blockAlign / channels;
  if (tag == WAVE_FORMAT_PCM) {
    // The bits must need exactly the container's bytes: 12 bits in 2 bytes pass, as (12 + 7) / 8 =
    // 2, but 24 bits in 4 bytes fail, as 31 / 8 = 3.
    if (bits < 8 || bits > 32 || bytes > 4 || bits > bytes * 8 || (bits + 7) / 8 != bytes) return false;
  } else if (tag == WAVE_FORMAT_IEEE_FLOAT) {
    if (bits != 32 || bytes != 4) return false;
  } else {
    return false;
  }
  wave->isFloat = tag == WAVE_FORMAT_IEEE_FLOAT;
  wave->channels = static_cast<int>(channels);
  wave->rate = static_cast<int>(rate);
  wave->bytesPerSample = static_cast<int>(bytes);
  wave->bitsPerSample = static_cast<int>(bits);
  return true;
}

int32_t ReadSample(const uint8_t* p, int bytes) {
  switch (bytes) {
    case 1: return static_cast<int32_t>(p[0]) - 128;
    case 2: return static_cast<int16_t>(U16(p));
    case 3: {
      const int32_t v = p[0] | (p[1] << 8) | (p[2] << 16);
      // Sign-extends 24 bits by hand: 0xFFFFFF becomes -1.
      return (v & 0x800000) ? v - 0x1000000 : v;
    }
    default: return static_cast<int32_t>(U32(p));
  }
}

void WriteSample(uint8_t* p, int bytes, int64_t value) {
  switch (bytes) {
    // Undoes the offset of 128 that ReadSample removed, since 8-bit samples are stored unsigned.
    case 1: p[0] = static_cast<uint8_t>(value + 128); break;
    case 2: p[0] = value & 0xFF, p[1] = (value >> 8) & 0xFF; break;
    case 3: p[0] = value & 0xFF, p[1] = (value >> 8) & 0xFF, p[2] = (value >> 16) & 0xFF; break;
    default:
      for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>((value >> (8 * i)) & 0xFF);
  }
}

}  // namespace

int wave_Parse(const uint8_t* bytes, size_t size, CWaveData* out) {
  if (!bytes || !out || size < 12 || memcmp(bytes, "RIFF", 4) != 0 || memcmp(bytes + 8, "WAVE", 4) != 0) return 0;
  // The RIFF size may claim less than the file holds (trailing bytes), never more.
  const size_t riffSize = U32(bytes + 4);
  // The RIFF size counts from byte 8, so it includes the 4 bytes of "WAVE"; the chunks get the
  // remainder.
  if (riffSize < 4 || riffSize > size - 8) return 0;
  ChunkReader chunks(bytes + 12, riffSize - 4);
  CWaveData wave;
  bool haveFormat = false;
  Chunk chunk;
  while (chunks.Next(&chunk)) {
    if (memcmp(chunk.id, "fmt ", 4) == 0) {
      if (haveFormat || !ReadFormat(chunk, &wave)) return 0;
      haveFormat = true;
    } else if (memcmp(chunk.id, "data", 4) == 0) {
      if (!haveFormat) return 0;
      const size_t frame = static_cast<size_t>(wave.channels) * wave.bytesPerSample;
      // Rounds down to whole frames: 10 bytes of 4-byte frames keep 8. ReadFormat guarantees that
      // the frame size is not zero.
      wave.samples.assign(chunk.body, chunk.body + chunk.size / frame * frame);
      if (wave.samples.empty()) return 0;
      *out = std::move(wave);
      return 1;
    }
  }
  return 0;
}

int wave_LoadFile(const char* path, CWaveData* out) {
  if (!path || !out) return 0;
  const int fd = path_OpenRegularFile(path_ToNative(path));
  if (fd < 0) return 0;
  struct stat info;
  std::vector<uint8_t> bytes;
  // If this check fails the buffer stays empty, the loop is skipped and the function returns 0.
  if (fstat(fd, &info) == 0 && info.st_size > 0 && static_cast<size_t>(info.st_size) <= kMaxFileBytes)
    bytes.resize(static_cast<size_t>(info.st_size));
  size_t got = 0;
  // read may deliver less than asked, so it is repeated; a file that ends early leaves got short
  // and is refused below.
  while (got < bytes.size()) {
    const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  return got == bytes.size() && got > 0 ? wave_Parse(bytes.data(), got, out) : 0;
}

// For example, -2000 gives 0.1 and -600 about 0.5.
double wave_VolumeFactor(int volume) { return std::pow(10.0, volume / 2000.0); }

void wave_ApplyVolume(CWaveData* wave, int volume) {
  if (!wave || volume == 0 || wave->bytesPerSample < 1 || wave->bytesPerSample > 4) return;
  const double factor = wave_VolumeFactor(volume);
  const int bytes = wave->bytesPerSample;
  uint8_t* p = wave->samples.data();
  const size_t count = wave->samples.size() / static_cast<size_t>(bytes);
  if (wave->isFloat) {
    for (size_t i = 0; i < count; ++i, p += 4) {
      float sample;
      // Copied through memcpy because the buffer holds bytes, not float objects.
      memcpy(&sample, p, 4);
      sample = std::clamp(static_cast<float>(sample * factor), -1.0f, 1.0f);
      memcpy(p, &sample, 4);
    }
    return;
  }
  // For 2 bytes this is 32767, and the lower limit used below is -32768.
  const int64_t high = (int64_t{1} << (8 * bytes - 1)) - 1;
  for (size_t i = 0; i < count; ++i, p += bytes) {
    // An 8-bit byte of 228 reads as 100; at volume -2000 it becomes 10 and is stored as 138.
    const int64_t scaled = std::llround(ReadSample(p, bytes) * factor);
    WriteSample(p, bytes, std::clamp(scaled, -high - 1, high));
  }
}
