#pragma once
// RIFF/WAVE files as the event sounds use them.  The user picks these
// files, so every length of the file is checked against what is there.
#include <cstddef>
#include <cstdint>
#include <vector>

enum {
  WAVE_FORMAT_PCM = 1,
  WAVE_FORMAT_IEEE_FLOAT = 3,
  WAVE_FORMAT_EXTENSIBLE = 0xFFFE,
};

struct CWaveData {
  int isFloat = 0;         // 1: 32-bit IEEE float samples
  int channels = 0;
  int rate = 0;            // frames a second
  int bytesPerSample = 0;  // 1 to 4, little-endian, 8-bit ones unsigned
  int bitsPerSample = 0;   // significant bits, at most 8 * bytesPerSample
  std::vector<uint8_t> samples;  // whole frames only
  size_t FrameCount() const {
    return channels > 0 && bytesPerSample > 0 ? samples.size() / (static_cast<size_t>(channels) * bytesPerSample)
                                              : 0;
  }
};

// PCM of 8 to 32 bits and 32-bit float, any rate and channel count, "fmt "
// chunks of 16, 18 or 40 bytes (extensible); other chunks are skipped with
// their pad byte.  1 on success; 0 for anything else, with *out untouched.
int wave_Parse(const uint8_t* bytes, size_t size, CWaveData* out);
// Reads a regular file of at most 64 MiB and parses it.
int wave_LoadFile(const char* path, CWaveData* out);

// Volume in hundredths of a decibel (0 loudest, negative quieter): the
// factor 10^(volume / 2000) every sample is multiplied by.
double wave_VolumeFactor(int volume);
// Multiplies every sample by the factor, rounded to the nearest value and
// clamped to the sample's range; volume 0 leaves the samples as they are.
void wave_ApplyVolume(CWaveData* wave, int volume);
