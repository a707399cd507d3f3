#pragma once
// Binary replies of the Half-Life engine family, told apart by byte 4: an
// info reply ('I', and for Half-Life also 'C' and 'm'), a rules reply ('E',
// or a part of a split rules reply starting with 0xFE) and a players reply
// ('D').  Numbers are little-endian, strings end with a zero byte.
struct CServerReply;

// Game types 13 and 77.  Owns the reply and frees it on every path (a null
// reply is ignored); 0 when a record was updated, -1 when it was dropped.
int query_ParseHalfLifeReply(CServerReply* reply);

// Game types 79, 121 and 126 (the info reply's application id tells them
// apart).  As query_ParseHalfLifeReply.
int query_ParseSourceReply(CServerReply* reply);
