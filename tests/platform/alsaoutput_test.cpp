// The real ALSA output without a sound card: the "default" PCM is a file
// PCM over a null device, so what the device was given lands in a file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/sound.h"
#include "tests/support/bytebuilder.h"
#include "tests/support/tempdir.h"

namespace {

// The file PCM copies what it passes to its null slave, and the raw format adds no header. The
// output file therefore holds sample bytes alone, and tests can compare it by size and offset.
std::string FilePcmConfig(const std::string& output) {
  return "pcm.default { type file slave.pcm { type null } file \"" + output + "\" format \"raw\" }\n";
}

// Builds a canonical PCM file in memory. The RIFF length counts the body plus the 4 bytes of
// "WAVE". Stereo at 16 bits gives a block of 2 * 16 / 8 = 4 bytes, so 22050 Hz stores 88200 bytes
// a second.
Bytes WaveBytes(uint16_t channels, uint32_t rate, uint16_t bits, const Bytes& data) {
  const uint16_t block = static_cast<uint16_t>(channels * bits / 8);
  const Bytes body = ByteBuilder()
                         .raw("fmt ").u32(16).u16(1).u16(channels).u32(rate).u32(rate * block).u16(block).u16(bits)
                         .raw("data").u32(static_cast<uint32_t>(data.size())).raw(data.data(), data.size())
                         .bytes();
  return ByteBuilder().raw("RIFF").u32(static_cast<uint32_t>(body.size() + 4)).raw("WAVE")
      .raw(body.data(), body.size()).bytes();
}

class AlsaOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sound_SetOutput(nullptr);
    sound_SetAlsaConfigText(FilePcmConfig(m_dir.File("out.raw")).c_str());
    sound_Initialize(0);
  }
  void TearDown() override {
    sound_Shutdown();
    sound_SetAlsaConfigText(nullptr);
  }
  void Play(const Bytes& wave, int volume) {
    m_dir.Write("in.wav", std::string(wave.begin(), wave.end()));
    sound_PlayFile("k", m_dir.File("in.wav").c_str(), 0, volume);
    // The output file may be read only after this, once the job has finished writing. TearDown
    // shuts down again, so a second shutdown has to be harmless.
    sound_Shutdown();  // joins the job
  }
  TempDir m_dir;
};

TEST_F(AlsaOutputTest, StereoSixteenBitGetsTheVolumeFactorBitForBit) {
  // A quarter second of a 440 Hz tone, left and right apart.
  const int frames = 22050 / 4;
  std::vector<int16_t> input;
  for (int i = 0; i < frames; ++i) {
    input.push_back(static_cast<int16_t>(std::lround(30000 * std::sin(i * 2 * M_PI * 440 / 22050))));
    // The right channel jumps between both extremes, so swapped channels, a lost sign or an
    // overflow would show.
    input.push_back(static_cast<int16_t>(i % 2 ? -32768 : 32767));
  }
  Bytes data(input.size() * 2);
  memcpy(data.data(), input.data(), data.size());
  Play(WaveBytes(2, 22050, 16, data), -600);

  const std::string out = m_dir.Read("out.raw");
  ASSERT_EQ(out.size(), data.size());
  // The volume is in hundredths of a decibel: -600 gives 10^-0.3, about 0.5012. The extremes 32767
  // and -32768 become 16422 and -16423, rounded to nearest.
  const double factor = std::pow(10.0, -600 / 2000.0);
  for (size_t i = 0; i < input.size(); ++i) {
    int16_t got;
    memcpy(&got, out.data() + 2 * i, 2);
    ASSERT_EQ(got, static_cast<int16_t>(std::llround(input[i] * factor))) << "sample " << i;
  }
}

TEST_F(AlsaOutputTest, EightBitMonoHasItsLength) {
  // One byte a frame makes 5512 bytes, and volume 0 must leave each of them at 0x90.
  Play(WaveBytes(1, 11025, 8, Bytes(11025 / 2, 0x90)), 0);
  const std::string out = m_dir.Read("out.raw");
  EXPECT_EQ(out.size(), 11025u / 2);
  EXPECT_EQ(out.find_first_not_of('\x90'), std::string::npos);
}

TEST_F(AlsaOutputTest, NoDeviceEndsTheJob) {
  // Replaces the configuration from SetUp with a card number that is not expected to exist.
  sound_SetAlsaConfigText("pcm.default { type hw card 97 }\n");
  Play(WaveBytes(1, 8000, 8, Bytes(800, 0x80)), 0);
  EXPECT_EQ(sound_IsPlaying("k"), 0);
  CWaveData wave;
  ASSERT_EQ(wave_LoadFile(m_dir.File("in.wav").c_str(), &wave), 1);
  // Plays the same wave directly, without a job, so the failure of the device is seen as a return
  // value.
  EXPECT_EQ(sound_AlsaPlay(wave), 0);
}

}  // namespace
