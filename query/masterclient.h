#pragma once
// The master-server client: fetches the list of a game's internet servers
// from one of the Sorvenix masters over TCP (a challenge answered with an
// MD5 digest, an optional filter path), turns each list line into a server
// record of the job, and in submit mode tells the master about servers the
// user added and reads back their regions.
//
// It runs on the job's controller thread (master_JobThread calls the
// download through the hook that master_InstallClient fills) or on the
// submit thread.  Events 5224 and 5225 only report a status: the job still
// ends with the one completion event of its controller thread.
//
// Settings, group "Settings\Masters\Sorvenix": "Count", "master1" ...
// "master%d" and "Current" (the index of the master used last); when no
// master is configured the built-in list ("DefaultMaster1" ... "3") is used.
// "Port", "ChallengeFormat", "Fallback1" (the first master's address when
// its name cannot be resolved) and "FallbackOther" (every other master's)
// override the built-in values below; none of them is stored by reading.
// "ListLimit" caps the servers taken from one master reply (a hostile or
// broken master could otherwise fill the memory with records that live until
// exit): the list is cut there, the rest of the reply is not read, and the
// completion event carries the cap so that the status text says so.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/types.h"

class CRefreshJob;
struct CServerRecord;
struct CServerAddressEntry;

constexpr const char* MASTER_SETTINGS_GROUP = "Settings\\Masters\\Sorvenix";
constexpr int MASTER_DEFAULT_PORT = 47569;
constexpr int MASTER_DEFAULT_COUNT = 3;
constexpr const char* MASTER_DEFAULT_HOSTS[MASTER_DEFAULT_COUNT] = {
    "master1.sorvenix.net", "master2.sorvenix.net", "master3.sorvenix.net"};
// The text the digest is taken over: the 16 challenge bytes in the order
// received, each as a decimal number three characters wide.  The masters
// use the same format.
constexpr const char* MASTER_DEFAULT_CHALLENGE_FORMAT = "%3u%3u%3u%3u%3u%3u%3u%3u%3u%3u%3u%3u%3u%3u%3u%3u";

// The servers taken from one master reply unless "ListLimit" says otherwise.
constexpr int MASTER_DEFAULT_LIST_LIMIT = 100000;

// One line of a list may be at most this long (LF excluded); longer lines
// are dropped.
constexpr int MASTER_LINE_BUFFER = 4096;

// Makes master_JobThread and master_SubmitServersThread use this client.
void master_InstallClient();

// The exchange with a master (see the file comment): fills the job's servers
// or, for a submit job, its list entries; posts events 5024 to 5030, 5224
// and 5225 when the job has an owner; leaves the result in the job's stopped
// field (0 list read, 1 connect failed, 2 exchange broken, 3 count missing,
// 4 stopped while reading); state 2, or 0 when the stop was requested.
// Event 5029 carries the list limit when the list was cut there, else 0.
void master_DownloadList(CRefreshJob* job);

// One line of an internet list (no line end): the server it names, found in
// or added to its game's registry, handed to the job's per-server callback
// and appended to the job's servers.  Null when the line names no address.
CServerRecord* master_ParseListLine(CRefreshJob* job, const char* line);
// The list reader over bytes already received, as one stream cut where the
// socket's reads would cut it: lines parsed as the download parses them (for
// a submit job, submit lines), at most `limit`.  Returns the lines taken;
// *cut (may be null) tells whether the limit cut the list.  Posts nothing.
int master_ReadListBytes(CRefreshJob* job, const char* bytes, int length, int limit, bool* cut);
// One line of a submit reply, appended to the job's list entries; null when
// the line names no address or memory runs out.
CServerAddressEntry* master_ParseSubmitLine(CRefreshJob* job, const char* line);

// Makes job a quiet submit job for the servers and runs the exchange on a
// thread of its own, which applies the regions and frees the job.  1 when
// the thread started; 0 for a null argument (nothing happens) or when no
// thread could be made (the job is freed then).
int master_SubmitServers(CRefreshJob* job, const std::vector<CServerRecord*>* servers);

// ---- parts of the exchange, for the tests ----------------------------------------------

// The masters in order: the configured ones, else the built-in list.
std::vector<std::string> master_ReadHosts();
int master_ReadPort();
// "ListLimit"; the default for a value below 1.
int master_ReadListLimit();
// The text the digest is taken over.  A format with anything but plain
// characters, "%%" and up to 16 integer conversions (flags, width and
// precision allowed) is not used: the built-in format stands in.
std::string master_ChallengeText(const char* format, const BYTE challenge[16]);
// The 16 bytes of the answer digest for the challenge, with the configured
// format.
void master_ChallengeDigest(const BYTE challenge[16], BYTE digest[16]);
// The filter path of the job's master request filters; empty when none of
// them asks for one.
std::string master_BuildFilterPath(const CRefreshJob* job);
