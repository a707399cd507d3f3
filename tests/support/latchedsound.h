/*
 * Play counts its caller in, wakes the waiters and sleeps on the shared condition variable until
 * Open is called, while another thread follows it through WaitPlaying and WaitStarted. One mutex
 * guards all the state. Nothing closes the latch again, so a Play after Open doesn't block.
 */
#pragma once
// A sound output for tests (platform/sound's ISoundOutput): every sound is
// held until the test opens the latch, and what it was given is recorded.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/sound.h"

class LatchedOutput : public ISoundOutput {
 public:
  int Play(const CWaveData& wave) override {
    std::unique_lock<std::mutex> lock(m_lock);
    ++m_playing;
    ++m_started;
    m_firstSamples.push_back(wave.samples.empty() ? 0 : wave.samples[0]);
    m_changed.notify_all();
    // Waiting releases m_lock, so several sounds can be held at once.
    m_changed.wait(lock, [this] { return m_open; });
    --m_playing;
    m_changed.notify_all();
    return 1;
  }
  void Open() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_open = true;
    m_changed.notify_all();
  }
  bool WaitPlaying(int count) {
    std::unique_lock<std::mutex> lock(m_lock);
    // Equality, so WaitPlaying(0) waits until the held sounds have returned.
    return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_playing == count; });
  }
  bool WaitStarted(int count) {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_started >= count; });
  }
  int Started() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_started;
  }
  std::vector<uint8_t> FirstSamples() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_firstSamples;
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  bool m_open = false;
  int m_playing = 0;
  int m_started = 0;
  std::vector<uint8_t> m_firstSamples;
};
