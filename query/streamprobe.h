#pragma once
// The internet-radio probe: asks a stream server for its stream the way a
// player does, reads only the response head and takes the station's "icy-"
// values (or the target of a redirect) from it.  The query worker runs
// srv_QueryMusicStream for servers of the Music pseudo-game (type 18) in
// place of a game query.
#include <cstddef>

#include "platform/types.h"

struct CServerRecord;

constexpr size_t STREAM_HEAD_MAX = 2048;
constexpr size_t STREAM_TEXT_MAX = 255;
constexpr size_t STREAM_LOCATION_MAX = 511;

struct CStreamInfo {
  char host[STREAM_TEXT_MAX + 1] = {};
  int32_t port = 0;
  // the terminator after a full 2,048-byte head has a byte of its own
  char head[STREAM_HEAD_MAX + 1] = {};
  int32_t received = 0;
  char name[STREAM_TEXT_MAX + 1] = {};
  char url[STREAM_TEXT_MAX + 1] = {};
  char irc[STREAM_TEXT_MAX + 1] = {};
  char genre[STREAM_TEXT_MAX + 1] = {};
  char location[STREAM_LOCATION_MAX + 1] = {};  // redirect target
  uint32_t bitRate = 0;
};

// Connects (time-out / 1,000 seconds, at least 1 and at most 60), sends the
// player's request for path (null or empty: "/") and reads the response head
// until it is complete, the server closes, 2,048 bytes arrived or the
// time-out (milliseconds, the same bounds) has passed since the start.  A
// server that does not answer gives a result with received 0.  Null for a
// null host or when memory runs out; free with http_FreeStreamInfo.
CStreamInfo* http_ProbeStream(const char* host, int port, DWORD timeoutMs, const char* path);
void http_FreeStreamInfo(CStreamInfo* info);

// Probes the record's stream (address key host:port, website text the path),
// following one redirect, and stores name, genre and bit rate in the record.
// The number of head bytes received, 0 when the stream did not answer.
int srv_QueryMusicStream(CServerRecord* record);
