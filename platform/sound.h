#pragma once
// Event sounds: one worker thread per sound, a key that is playing is not
// started again, and the sound output is ALSA (platform/alsaoutput).
// Playing never blocks the caller unless it asks to wait.
#include <string>

#include "platform/wavefile.h"
#include "platform/winmsg.h"

// Where a job's samples go.  Play returns when the sound has played (1) or
// could not be played (0); it runs on the job's thread.
class ISoundOutput {
 public:
  virtual ~ISoundOutput() = default;
  virtual int Play(const CWaveData& wave) = 0;
};

// Tests replace the output (null: ALSA again).  Set it while no sound plays.
void sound_SetOutput(ISoundOutput* output);

// Sounds play between these two calls.  Shutdown waits until every job has
// ended and joins its thread; it does not cut the sounds short.
void sound_Initialize(HWND window);
void sound_Shutdown();

// Plays the wave file unless a sound of the same key (compared without
// regard to case) is playing.  volume: hundredths of a decibel, 0 or less.
// synchronous 1 plays on the caller's thread.
void sound_PlayFile(const char* key, const char* file, int synchronous, int volume);

// 1 while a sound of that key plays.
int sound_IsPlaying(const char* key);

// A job: what one sound plays.
struct CSoundJob {
  std::string key;
  std::string file;
  int volume = 0;
};
CSoundJob* sound_NewJob(const std::string& key, const char* file, int volume);
void sound_FreeJob(CSoundJob* job);
// Loads and plays the file, then frees the key and the job, in every case.
void sound_PlayJob(CSoundJob* job);

// The ALSA output: opens the "default" PCM, sets the file's own format,
// writes and drains.  0 when no device opens or it takes no samples for 2 s.
int sound_AlsaPlay(const CWaveData& wave);
// Tests give a configuration text whose "default" PCM replaces the
// system's (null: the system's configuration again).
void sound_SetAlsaConfigText(const char* configText);
