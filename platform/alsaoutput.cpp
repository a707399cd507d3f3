// The sound output over ALSA.  One job opens the "default" PCM (the plug
// layer there converts the file's own format), writes without blocking so
// that a device that stops taking samples cannot hold the job, and drains.
#include <alsa/asoundlib.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "platform/sound.h"

namespace {

// A device that takes nothing for this long ends the job.
constexpr auto kStallLimit = std::chrono::seconds(2);
constexpr unsigned kLatencyMicroseconds = 200000;

std::mutex g_configLock;
std::string g_configText;  // empty: the system's configuration

// alsa-lib prints its complaints to stderr; a missing device is no news.
void Silent(const char*, int, const char*, int, const char*, ...) {}

snd_pcm_format_t FormatOf(const CWaveData& wave) {
  if (wave.isFloat) return SND_PCM_FORMAT_FLOAT_LE;
  switch (wave.bytesPerSample) {
    case 1: return SND_PCM_FORMAT_U8;
    case 2: return SND_PCM_FORMAT_S16_LE;
    case 3: return SND_PCM_FORMAT_S24_3LE;
    case 4: return SND_PCM_FORMAT_S32_LE;
    default: return SND_PCM_FORMAT_UNKNOWN;
  }
}

snd_pcm_t* OpenFromText(const std::string& text) {
  snd_config_t* config = nullptr;
  snd_input_t* input = nullptr;
  snd_pcm_t* pcm = nullptr;
  if (snd_config_top(&config) < 0) return nullptr;
  if (snd_input_buffer_open(&input, text.data(), static_cast<ssize_t>(text.size())) == 0) {
    if (snd_config_load(config, input) == 0 &&
        snd_pcm_open_lconf(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK, config) < 0)
      pcm = nullptr;
    snd_input_close(input);
  }
  snd_config_delete(config);
  return pcm;
}

snd_pcm_t* OpenDefault() {
  static std::once_flag silenced;
  std::call_once(silenced, [] { snd_lib_error_set_handler(Silent); });
  std::string text;
  {
    std::lock_guard<std::mutex> guard(g_configLock);
    text = g_configText;
  }
  if (!text.empty()) return OpenFromText(text);
  snd_pcm_t* pcm = nullptr;
  return snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0 ? nullptr : pcm;
}

// Writes every frame; false when the device fails or stalls.
bool WriteAll(snd_pcm_t* pcm, const CWaveData& wave) {
  const size_t frameBytes = static_cast<size_t>(wave.channels) * wave.bytesPerSample;
  const size_t frames = wave.FrameCount();
  size_t written = 0;
  auto lastProgress = std::chrono::steady_clock::now();
  while (written < frames) {
    const snd_pcm_sframes_t n = snd_pcm_writei(pcm, wave.samples.data() + written * frameBytes, frames - written);
    if (n > 0) {
      written += static_cast<size_t>(n);
      lastProgress = std::chrono::steady_clock::now();
      continue;
    }
    if (n == -EAGAIN || n == 0) {
      if (std::chrono::steady_clock::now() - lastProgress > kStallLimit) return false;
      snd_pcm_wait(pcm, 100);
      continue;
    }
    if (snd_pcm_recover(pcm, static_cast<int>(n), 1) < 0) return false;
  }
  return true;
}

// Lets the queued samples play out.  Without blocking, drain only starts
// the draining (a short sound may not have started the device yet); the
// wait is bounded by the stall limit, counted from the last time the queue
// shrank.
void Drain(snd_pcm_t* pcm) {
  if (snd_pcm_drain(pcm) != -EAGAIN) return;
  snd_pcm_sframes_t lastDelay = -1;
  auto lastProgress = std::chrono::steady_clock::now();
  while (snd_pcm_state(pcm) == SND_PCM_STATE_DRAINING) {
    snd_pcm_sframes_t delay = 0;
    if (snd_pcm_delay(pcm, &delay) < 0) break;
    if (delay != lastDelay) {
      lastDelay = delay;
      lastProgress = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - lastProgress > kStallLimit) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

void sound_SetAlsaConfigText(const char* configText) {
  std::lock_guard<std::mutex> guard(g_configLock);
  g_configText = configText ? configText : "";
}

int sound_AlsaPlay(const CWaveData& wave) {
  const snd_pcm_format_t format = FormatOf(wave);
  if (format == SND_PCM_FORMAT_UNKNOWN || wave.FrameCount() == 0) return 0;
  snd_pcm_t* pcm = OpenDefault();
  if (!pcm) return 0;
  bool played = snd_pcm_set_params(pcm, format, SND_PCM_ACCESS_RW_INTERLEAVED, static_cast<unsigned>(wave.channels),
                                   static_cast<unsigned>(wave.rate), 1, kLatencyMicroseconds) == 0 &&
                WriteAll(pcm, wave);
  if (played) Drain(pcm);
  snd_pcm_close(pcm);
  return played ? 1 : 0;
}
