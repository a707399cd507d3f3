#pragma once
// The single-instance lock, in the manner of a named mutex: the first
// process that creates a name holds it until it closes it or dies.
//
// A name is an advisory lock (flock) on a file in the per-user private
// folder (platform/rundir.h), so the system releases it when the holding
// process ends in any way.  The lock file is never removed: removing it
// would let a newcomer lock a fresh file while an old holder still holds
// the unlinked one.  The descriptor is close-on-exec, so a program started
// from ours (a game) never keeps the lock alive after we end.
#include <string>

#include "platform/types.h"

struct InstanceMutex;
using InstanceHandle = InstanceMutex*;

// Takes the lock of the name.  Returns the handle when this call took it.
// Returns null with *alreadyExists TRUE when another holder (another
// process, or another handle of this one) has it, and null with
// *alreadyExists FALSE when the lock cannot be made at all (no private
// folder, an empty name, a lock file that is not ours); *problem (may be
// null) then says why, naming the folder or file.  The caller must not take
// that for "no other instance": one may be running behind the refused folder.
InstanceHandle inst_CreateMutex(const char* name, BOOL* alreadyExists, std::string* problem = nullptr);

// Releases the lock and frees the handle; null is ignored.
void inst_CloseMutex(InstanceHandle handle);
