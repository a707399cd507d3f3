/*
 * Drives the sound jobs with a LatchedOutput in place of a real device. The output holds each
 * sound until Open is called, so a test can wait until a sound is known to be playing, check the
 * state without timing guesses, and then let it finish. sound_Shutdown waits for the jobs, which
 * makes counts and keys final once it has returned.
 */
#include "platform/sound.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "tests/support/bytebuilder.h"
#include "tests/support/latchedsound.h"
#include "tests/support/tempdir.h"

namespace {

// Builds a mono 8-bit PCM file of two samples. The body takes 34 bytes and the RIFF size is 38, as
// it also counts the "WAVE" tag. The first sample tells the files apart at the output.
std::string WaveFile(uint8_t firstSample) {
  const Bytes body = ByteBuilder()
                         .raw("fmt ").u32(16).u16(1).u16(1).u32(8000).u32(8000).u16(1).u16(8)
                         .raw("data").u32(2).u8(firstSample).u8(128)
                         .bytes();
  const Bytes file = ByteBuilder().raw("RIFF").u32(static_cast<uint32_t>(body.size() + 4)).raw("WAVE")
                         .raw(body.data(), body.size()).bytes();
  return std::string(file.begin(), file.end());
}

class SoundJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir.Write("a.wav", WaveFile(200));
    m_dir.Write("b.wav", WaveFile(100));
    m_dir.Write("bad.wav", "RIFF but not a wave");
    sound_SetOutput(&m_output);
    sound_Initialize(0);
  }
  void TearDown() override {
    // Opened first, because the shut-down waits for sounds the latch still holds and would hang
    // after a test that failed early. The output is detached last, when no job can use it any
    // more.
    m_output.Open();
    sound_Shutdown();
    sound_SetOutput(nullptr);
  }
  TempDir m_dir;
  LatchedOutput m_output;
};

TEST_F(SoundJobTest, SameKeyInOtherCaseIsNotRestarted) {
  const std::string a = m_dir.File("a.wav");
  std::string upper = a;
  for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  sound_PlayFile(a.c_str(), a.c_str(), 0, 0);
  // Without this wait the next calls could come before the first sound has reached the output.
  ASSERT_TRUE(m_output.WaitPlaying(1));
  sound_PlayFile(upper.c_str(), a.c_str(), 0, 0);
  sound_PlayFile(a.c_str(), a.c_str(), 0, 0);
  EXPECT_EQ(sound_IsPlaying(upper.c_str()), 1);
  m_output.Open();
  sound_Shutdown();
  EXPECT_EQ(m_output.Started(), 1);
  EXPECT_EQ(sound_IsPlaying(a.c_str()), 0);
}

TEST_F(SoundJobTest, TwoFilesPlayAtOnceWithTheirVolume) {
  const std::string a = m_dir.File("a.wav"), b = m_dir.File("b.wav");
  sound_PlayFile(a.c_str(), a.c_str(), 0, -2000);
  sound_PlayFile(b.c_str(), b.c_str(), 0, 0);
  // The latch lets neither sound end, so two can be reached only if they overlap.
  ASSERT_TRUE(m_output.WaitPlaying(2));
  m_output.Open();
  sound_Shutdown();
  std::vector<uint8_t> firsts = m_output.FirstSamples();
  // The jobs may reach the output in either order.
  std::sort(firsts.begin(), firsts.end());
  // 200 is 72 above the 8-bit centre; at -20 dB that is 7.
  EXPECT_EQ(firsts, (std::vector<uint8_t>{100, 135}));
}

TEST_F(SoundJobTest, BadFileFreesItsKey) {
  const std::string bad = m_dir.File("bad.wav"), missing = m_dir.File("missing.wav");
  sound_PlayFile(bad.c_str(), bad.c_str(), 1, 0);
  sound_PlayFile(missing.c_str(), missing.c_str(), 0, 0);
  // Nothing will reach the output, so the shut-down is what waits for both jobs to fail.
  sound_Shutdown();
  EXPECT_EQ(sound_IsPlaying(bad.c_str()), 0);
  EXPECT_EQ(sound_IsPlaying(missing.c_str()), 0);
  EXPECT_EQ(m_output.Started(), 0);
}

TEST_F(SoundJobTest, PlayReturnsAtOnceAndShutdownWaits) {
  const std::string a = m_dir.File("a.wav");
  sound_PlayFile(a.c_str(), a.c_str(), 0, 0);  // returns while the output is held
  ASSERT_TRUE(m_output.WaitPlaying(1));
  std::atomic<bool> shutDown{false};
  std::thread closer([&] {
    sound_Shutdown();
    shutDown = true;
  });
  // Nothing can end the shut-down but the sound: it is still playing.
  EXPECT_EQ(sound_IsPlaying(a.c_str()), 1);
  EXPECT_FALSE(shutDown.load());
  // Has to come before the join, or both threads would wait forever.
  m_output.Open();
  closer.join();
  EXPECT_TRUE(shutDown.load());
  EXPECT_EQ(sound_IsPlaying(a.c_str()), 0);
  // After the shut-down nothing plays.
  sound_PlayFile(a.c_str(), a.c_str(), 1, 0);
  EXPECT_EQ(m_output.Started(), 1);
}

}  // namespace
