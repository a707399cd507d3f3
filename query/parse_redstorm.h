#pragma once
// Binary answers of the Red Storm games: the later form of The Sum of All
// Fears (47) and Ghost Recon (58), and the older form of Rainbow Six (26),
// Rogue Spear (28) and the early The Sum of All Fears (47).
struct CServerReply;

// Each returns 0 when the record was updated, -1 when the reply was dropped,
// and frees the reply on every path but a null reply.
int query_ParseRedStormReply(CServerReply* reply);
int query_ParseRainbowSixReply(CServerReply* reply);
