#pragma once
// The ping and info answers of Tribes 2 (game type 38).
struct CServerReply;

// 0 when the record was updated, -1 when the reply was dropped.  Frees the
// reply on every path but a null reply.
int query_ParseTribes2Reply(CServerReply* reply);
