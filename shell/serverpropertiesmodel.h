#pragma once
// The rules of a server window's Properties pane, free of the window
// toolkit: the grid's items with their captions and values, the Location
// choices, and what an edit changes (record, registry, server-window
// registry, folder store, stored passwords).  The pane (shell/
// serverproperties) only mirrors the items in its property grid and hands
// the ends of edits here.  Window thread only.
#include <string>
#include <vector>

struct CServerRecord;
class CRegionFramework;

// Item ids (the change handling switches on them).
enum ServerPropertyId {
  PROP_ADDRESS = 1,
  PROP_QUERY_PORT = 2,
  PROP_CONNECT_PORT = 3,
  PROP_QUERY_AS_LAN = 4,
  PROP_LOCATION = 16,
  PROP_CONNECT_PASSWORD = 32,
  PROP_ADMIN_PASSWORD = 33,
  PROP_PROMPT_PASSWORD = 34,
  PROP_COMMENTS = 64,
};

enum ServerPropertyKind { PROP_KIND_TEXT, PROP_KIND_NUMBER, PROP_KIND_BOOL, PROP_KIND_CHOICE, PROP_KIND_PASSWORD };

struct CServerPropertyItem {
  int id = 0;
  const char* category = "";
  int kind = PROP_KIND_TEXT;
  std::string caption;
  std::string description;
  std::string text;  // the value shown (numbers in decimal, bools "True"/"False")
  int value = 0;     // numbers, bools and the chosen region id (0: none)
  int editable = 1;
};

// The items in category and display order with the server's values.
std::vector<CServerPropertyItem> props_BuildItems(CServerRecord* server);
// The caption and description of one table text: the first line is the
// caption, the rest the description.
void props_SplitPrompt(const char* text, std::string* caption, std::string* description);

struct CRegionChoice {
  int id = 0;
  std::string name;
};
// Every region id 0 to 999 but 2 ("Searching...") that the model names, in
// id order; none without a model.
std::vector<CRegionChoice> props_LocationChoices(CRegionFramework* regions);

// What the pane does for the model.
class IServerPropertiesHost {
 public:
  virtual ~IServerPropertiesHost() = default;
  // 1 with the first IPv4 address of the name as dotted text; 0 when it
  // cannot be resolved.
  virtual int Resolve(const char* host, std::string* address) = 0;
  // An error message box.
  virtual void ShowError(const char* text) = 0;
  // The main frame's server-window registry follows the key.
  virtual void RekeyWindow(const char* oldKey, const char* newKey) = 0;
  // The server is queued for a new query.
  virtual void Requery(CServerRecord* server) = 0;
};

// The security values as the grid shows them (stored for a new key).
struct CShownPasswords {
  std::string connect;
  std::string admin;
  int prompt = 1;
};

enum PropsEditResult {
  PROPS_UNCHANGED = 0,  // equal texts, an ignored value or an item without change handling
  PROPS_CHANGED,
  PROPS_REKEYED,
  PROPS_REFUSED,  // told to the user; nothing changed
};

constexpr const char* kPropsUnresolved = "The server address appears to be invalid and could not be resolved.";
constexpr const char* kPropsServerExists = "This server already exists.";

// The end of an edit that was not cancelled.  Old and new text are trimmed
// of white space at both ends first.
int props_ApplyEdit(IServerPropertiesHost* host, CServerRecord* server, int itemId, const std::string& oldText,
                    const std::string& newText, const CShownPasswords& shown);
// A new choice of the Location item.
void props_ApplyRegion(CServerRecord* server, int regionId);
// The query port a text gives: 1 to 65535 (above is capped), 0 when the
// text is ignored (not an integer, 0 or below).
unsigned props_ReadQueryPort(const std::string& text);
// 1 for four dotted decimal numbers (an address as typed, not a name).
int props_IsDottedAddress(const std::string& text);
