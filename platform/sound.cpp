/*
 * Plays wave files, at most one at a time per key, either on the caller's thread or on a worker
 * thread. sound_PlayFile claims the key in the playing set and makes a job; sound_PlayJob loads,
 * scales and plays it, then gives the key back and frees the job. The state's lock is not
 * recursive and a finishing job takes it, so playing and joining happen outside it.
 */
#include "platform/sound.h"

#include <algorithm>
#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <system_error>
#include <thread>

namespace {

class AlsaOutput : public ISoundOutput {
 public:
  int Play(const CWaveData& wave) override { return sound_AlsaPlay(wave); }
};

struct Worker {
  std::thread thread;
  std::shared_ptr<std::atomic<bool>> done;
};

// The playing keys and the workers, under one lock taken only briefly.
struct SoundState {
  std::mutex lock;
  bool initialized = false;
  std::set<std::string> playing;
  std::list<Worker> workers;
};

SoundState& State() {
  static SoundState state;
  return state;
}

AlsaOutput g_alsa;
std::atomic<ISoundOutput*> g_output{nullptr};

// Folds ASCII letters only; a null key becomes the empty key, so calls without a key share one
// entry.
std::string LowerKey(const char* key) {
  std::string lower = key ? key : "";
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; });
  return lower;
}

// Erases the exact text, so the key must already be folded as it was on insertion.
void ReleaseKey(const std::string& key) {
  std::lock_guard<std::mutex> guard(State().lock);
  State().playing.erase(key);
}

// Joins the workers that have ended; called with the lock held.
void ReapFinished(std::list<Worker>* workers, std::list<Worker>* finished) {
  for (auto it = workers->begin(); it != workers->end();) {
    // The iterator steps on before splice moves its node to the other list. The caller joins the
    // moved threads once the lock is free.
    if (it->done->load()) finished->splice(finished->end(), *workers, it++);
    else ++it;
  }
}

void JoinAll(std::list<Worker>* workers) {
  for (Worker& worker : *workers)
    if (worker.thread.joinable()) worker.thread.join();
  workers->clear();
}

}  // namespace

void sound_SetOutput(ISoundOutput* output) { g_output.store(output); }

void sound_Initialize(HWND /*window*/) {
  std::lock_guard<std::mutex> guard(State().lock);
  State().initialized = true;
}

void sound_Shutdown() {
  std::list<Worker> workers;
  {
    std::lock_guard<std::mutex> guard(State().lock);
    // Cleared under the same lock that guards starting, so no worker can be added after the swap
    // until sound_Initialize runs again.
    State().initialized = false;
    workers.swap(State().workers);
  }
  JoinAll(&workers);
}

int sound_IsPlaying(const char* key) {
  std::lock_guard<std::mutex> guard(State().lock);
  return State().playing.count(LowerKey(key)) ? 1 : 0;
}

CSoundJob* sound_NewJob(const std::string& key, const char* file, int volume) {
  CSoundJob* job = new (std::nothrow) CSoundJob;
  if (!job) return nullptr;
  job->key = key;
  job->file = file;
  // Zero is the ceiling: 300 becomes 0, while -600 stays.
  job->volume = std::min(volume, 0);
  return job;
}

void sound_FreeJob(CSoundJob* job) { delete job; }

void sound_PlayJob(CSoundJob* job) {
  if (!job) return;
  CWaveData wave;
  if (wave_LoadFile(job->file.c_str(), &wave)) {
    wave_ApplyVolume(&wave, job->volume);
    ISoundOutput* output = g_output.load();
    (output ? output : &g_alsa)->Play(wave);
  }
  // Also reached when loading fails; otherwise the key would stay claimed and block later plays.
  ReleaseKey(job->key);
  sound_FreeJob(job);
}

namespace {

// Starts the job on a worker of its own; with the lock held.  False when no
// thread could be made (the caller still owns the job).
bool StartWorker(SoundState* state, CSoundJob* job) {
  // Shared by the thread and its list entry, so the flag lives as long as either needs it.
  auto done = std::make_shared<std::atomic<bool>>(false);
  try {
    std::thread thread([job, done] {
      sound_PlayJob(job);
      done->store(true);
    });
    state->workers.push_back({std::move(thread), done});
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace

void sound_PlayFile(const char* key, const char* file, int synchronous, int volume) {
  if (!file) return;
  const std::string lower = LowerKey(key);
  std::list<Worker> finished;
  CSoundJob* runHere = nullptr;
  {
    std::lock_guard<std::mutex> guard(State().lock);
    SoundState& state = State();
    ReapFinished(&state.workers, &finished);
    // The same sound is not started twice while it plays.
    if (state.initialized && state.playing.insert(lower).second) {
      CSoundJob* job = sound_NewJob(lower, file, volume);
      if (job && synchronous) {
        // Deferred until the lock is released, since ReleaseKey at the job's end takes it again.
        runHere = job;
      } else if (!job || !StartWorker(&state, job)) {
        state.playing.erase(lower);
        sound_FreeJob(job);
      }
    }
  }
  JoinAll(&finished);
  if (runHere) sound_PlayJob(runHere);
}
