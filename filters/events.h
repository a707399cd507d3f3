#pragma once
// The events manager's stand-in: what the start-up calls to make it.  The
// interface the core and the query engine call is core/neighbours/events.h.
#include "core/neighbours/events.h"

// Creates the events manager with its file (Events.xml of the settings
// folder), loads the default event set and then the user's; null while the
// events are not part of the program.
inline CEventsFramework* events_CreateFramework(const char* /*eventsFile*/) { return nullptr; }
