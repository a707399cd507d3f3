/*
 * Carries a server's reply from arrival to release, around the decoding that each parser does
 * itself. The record found or made for the reply is passed on to the later steps, which stamp it,
 * clear its busy mark and work out its modification id. Ownership of the reply ends in either the
 * shut-down check or the finishing step, so a parser must not touch it after those. The state
 * shared between threads here is atomic: the bot setting and the count of LAN records that may
 * still be made.
 */
#include "query/replycommon.h"

#include <cstring>
#include <ctime>
#include <string>

#include "core/game.h"
#include "core/modcatalog.h"
#include "core/neighbours/friends.h"
#include "core/recordhelpers.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "core/serverset.h"
#include "platform/clock.h"
#include "query/serverreply.h"
#include "query/stopflags.h"

std::atomic<int> g_zeroPingPlayersAreBots{0};

namespace {

std::atomic<int> g_lanRecordSlots{REPLY_LAN_RECORD_CAP};

// The slot is taken before anything is allocated, so a used-up cap costs no memory. Registration
// comes last, so a lookup by sender text finds the record with its ping and IP flag already set.
CServerRecord* CreateLanRecord(CServerReply* reply, int gameType) {
  if (!query_TakeLanRecordSlot()) return nullptr;
  CServerRecord* record =
      srv_Create(nullptr, nullptr, reply->senderText.c_str(), nullptr, nullptr, nullptr,
                 static_cast<DWORD>(gameType) | REPLY_LAN_FOLDER, SRV_NO_FOLDER, gameType);
  if (record == nullptr) return nullptr;
  // a LAN server's ping is measured from its replies, so it starts known
  record->ping = 0;
  record->averagePing = 0;
  record->discoveryGameType = gameType;
  record->ipFlag = reply->ipFlag;
  srv_RegisterServer(gameType, record, 1);
  return record;
}

}  // namespace

bool query_ReplyIgnored(CServerReply* reply) {
  if (reply == nullptr) return true;
  if (g_shutdown.load()) {
    query_DropReply(reply);
    return true;
  }
  return false;
}

CServerRecord* query_BindReplyRecord(CServerReply* reply, int gameType) {
  if (reply == nullptr) return nullptr;
  if (reply->server != nullptr) return reply->server;
  // Only an unknown sender on the LAN path goes on to use a slot; a known one is served even when
  // none are left.
  CServerRecord* record = srv_FindServer(gameType, reply->senderText);
  if (record == nullptr && reply->lanSource == 1) record = CreateLanRecord(reply, gameType);
  return record;
}

void query_NoteAnswer(CServerRecord* record, CServerReply* reply) {
  if (record == nullptr || reply == nullptr) return;
  record->clockStamp = clock_SinceStart();
  // fetch_add decides "first datagram of this query" once even when two LAN
  // datagrams for one server are parsed at the same time.
  if (record->answerCount.fetch_add(1) == 0) {
    record->ipFlag = reply->ipFlag;
    // If the name lock is not obtained, the old address stays and the rest of the bookkeeping
    // still runs.
    if (srv_LockName(record)) {
      if (reply->ipFlag == 1)
        memcpy(record->ipSockAddr, &reply->ipSockAddr, sizeof reply->ipSockAddr);
      else
        memcpy(record->ipxSockAddr, reply->ipxSockAddr, sizeof reply->ipxSockAddr);
      srv_UnlockName(record);
    }
    if (reply->lanSource == 1) record->lanFlag = 1;
  }
  record->lastReplyTime = timeGetTime();
  record->updateInProgress = 1;
  record->infoReceived = 1;
  record->lanMissCount = 0;
}

void query_AfterPlayers(CServerRecord* record, CServerReply* reply) {
  if (record == nullptr || reply == nullptr) return;
  record->updateInProgress = 0;
  srv_SetPingFromReply(record, reply->receiveTime);
  // Loaded once, so the null test and the call use the same pointer.
  CFriendFramework* friends = g_pFriendFramework.load();
  if (friends != nullptr) friends->OnServerQueried(record);
}

int query_FinishReply(CServerRecord* record, CServerReply* reply) {
  if (record != nullptr) {
    // the record is filled, with or without a player list
    record->updateInProgress = 0;
    // The lookup uses copies of the texts, so the parser must have stored them before this step.
    std::string modification, gameTypeText, gameModeText;
    srv_GetText(record, SRV_TEXT_MODIFICATION, &modification);
    srv_GetText(record, SRV_TEXT_GAMETYPE, &gameTypeText);
    srv_GetText(record, SRV_TEXT_GAMEMODE, &gameModeText);
    record->modificationId = static_cast<int32_t>(modcat_FindForServer(
        record->gameType.load(), modification.c_str(), gameTypeText.c_str(), gameModeText.c_str()));
    if (reply != nullptr && reply->lanSource == 1) {
      CViewFramework* store = g_pViewFramework;
      if (store != nullptr) store->AddToSet(record, REPLY_LAN_FOLDER, 1);
      srv_NotifyChanged(record);
    }
  }
  query_DropReply(reply);
  return 0;
}

int query_PlayerIsBot(int gameType, int ping) {
  if (ping != 0) return 0;
  return (g_zeroPingPlayersAreBots.load() || gameType == static_cast<int>(GAME_IRONGRIPWARLORD)) ? 1 : 0;
}

void query_ResetLanRecordCap(int cap) { g_lanRecordSlots = cap > 0 ? cap : 0; }

int query_TakeLanRecordSlot() {
  int left = g_lanRecordSlots.load();
  while (left > 0) {
    // A failed exchange reloads left, so the loop tests the fresh count and never goes below 0.
    // With 1 slot and two threads, one takes it and the other reads 0 and gets 0.
    if (g_lanRecordSlots.compare_exchange_weak(left, left - 1)) return 1;
  }
  return 0;
}

int query_LanRecordSlotsLeft() { return g_lanRecordSlots.load(); }
