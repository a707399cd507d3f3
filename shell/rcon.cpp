#include "shell/rcon.h"

#include <cstring>

char g_rconBindAddress[64] = "0.0.0.0";

void rcon_SetBindAddress(const char* address) {
  snprintf(g_rconBindAddress, sizeof g_rconBindAddress, "%s", address ? address : "0.0.0.0");
}

CRconSession* rcon_CreateSession(int, const char*, int, const char*) { return nullptr; }
int rcon_Connect(CRconSession*) { return 0; }
int rcon_SendCommand(CRconSession*, const char*, int) { return -1; }
int rcon_Authenticate(CRconSession*) { return -3; }
int rcon_EnableLogRedirect(CRconSession*) { return -3; }
void rcon_DisableLogRedirect(CRconSession*) {}
CRconResponse* rcon_PopResponse(CRconSession*) { return nullptr; }
void rcon_FreeResponse(CRconResponse* response) {
  if (!response) return;
  delete[] response->text;
  delete response;
}
void rcon_CloseSession(CRconSession*) {}
int rcon_ParseReceived(int, CRconSession*, int) { return 0; }
void rcon_ReceiverThread(CRconSession*) {}
