#pragma once
// Stand-ins around the Administration pane's model.  RecordingOutput keeps
// what the model tells its pane: the console's pieces as "<colour>[b]:<text>"
// (R red, W window text, else the colour in hex; b bold), their face and
// size, the prompts shown ("P" password, "C" command) and the command box's
// list.  FakeConsole answers in place of the rcon_* functions as scripted
// and queues the responses a test gives it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/syscolors.h"
#include "shell/serveradminmodel.h"

constexpr HWND kPaneWindow = 0x5151;  // no window: the fakes post nothing

class RecordingOutput : public IAdminOutput {
 public:
  explicit RecordingOutput(HWND window = kPaneWindow) : window(window) {}
  void AppendText(const char* text, COLORREF colour, const char* face, int size, int, int bold) override {
    std::string tag = colour == ADMIN_RED                          ? "R"
                      : colour == GetSysColor(COLOR_WINDOWTEXT) ? "W"
                                                                   : Hex(colour);
    if (bold) tag += "b";
    pieces.push_back(tag + ":" + text);
    faces.push_back(std::string(face ? face : "") + "/" + std::to_string(size));
  }
  void ShowPasswordPrompt() override { prompts += "P"; }
  void ShowCommandPrompt() override { prompts += "C"; }
  void SetHistory(const std::vector<std::string>& items) override { history = items; }
  HWND GetWindow() override { return window; }
  // Every piece's text, joined.
  std::string Text() const {
    std::string text;
    for (const std::string& piece : pieces) text += piece.substr(piece.find(':') + 1);
    return text;
  }

  static std::string Hex(COLORREF colour) {
    char text[16];
    std::snprintf(text, sizeof text, "%06X", static_cast<unsigned>(colour));
    return text;
  }

  std::vector<std::string> pieces;
  std::vector<std::string> faces;
  std::string prompts;
  std::vector<std::string> history;
  HWND window;
};

class FakeConsole : public CAdminConsole {
 public:
  CRconSession* CreateSession(int gameType, const char* address, int port, const char*) override {
    created.push_back(std::to_string(gameType) + " " + address + ":" + std::to_string(port));
    if (!canCreate) return nullptr;
    auto* session = new CRconSession;
    session->gameType = gameType;
    session->serverPort = port;
    std::snprintf(session->serverAddress, sizeof session->serverAddress, "%s", address);
    std::snprintf(session->localAddress, sizeof session->localAddress, "%s", "127.0.0.1");
    session->localPort = 27999;
    return session;
  }
  int Connect(CRconSession*) override { return connectResult; }
  int Authenticate(CRconSession*) override { return authResult; }
  int EnableLogRedirect(CRconSession*) override {
    ++redirects;
    return redirectResult;
  }
  int SendCommand(CRconSession*, const char* text, int header) override {
    sent.push_back(text);
    EXPECT_EQ(header, 1);
    return sendResult;
  }
  CRconResponse* PopResponse(CRconSession*) override {
    if (queue.empty()) return nullptr;
    CRconResponse* response = queue.front();
    queue.pop_front();
    return response;
  }
  void FreeResponse(CRconResponse* response) override {
    ++freed;
    delete[] response->text;
    delete response;
  }
  void CloseSession(CRconSession* session) override {
    ++closed;
    delete session;
  }
  void Queue(int kind, int id, const std::string& text) {
    auto* response = new CRconResponse;
    response->kind = kind;
    response->id = id;
    response->length = static_cast<int>(text.size());
    response->text = new char[text.size() + 1];
    std::memcpy(response->text, text.c_str(), text.size() + 1);
    queue.push_back(response);
  }
  ~FakeConsole() override {
    while (CRconResponse* response = PopResponse(nullptr)) FreeResponse(response);
  }

  int canCreate = 1;
  int connectResult = 1;
  int authResult = 0;
  int redirectResult = 0;
  int sendResult = 0;
  int redirects = 0;
  int closed = 0;
  int freed = 0;
  std::vector<std::string> created;
  std::vector<std::string> sent;
  std::deque<CRconResponse*> queue;
};
