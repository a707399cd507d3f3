#pragma once
// Mapshot packs: the zip archives (".svm", ".svmp") of the install folder's
// "Mapshots", which hold pictures of game maps with titles and credits, and
// their description files ("sorvenix_pack_file.xml", or the older
// "author.txt" with "maplist.txt").  The packs are read once at start-up and
// indexed by (game, map, modification); a picture is extracted into a
// temporary file when it is first shown.
//
// Threads: loading and freeing run on the window thread.  mapshot_Find and
// every read of the fields that an extraction writes (an image's file name,
// extracted file and pixel size) hold g_mapshotLock (mapshot_Lock).  An
// extraction holds the picture's own extraction lock, so two requests for
// one picture extract it once: the second waits and finds it extracted.
// mapshot_Shutdown joins the extraction workers before it frees anything.
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sync.h"
#include "platform/types.h"
#include "platform/winmsg.h"

// Posted by mapshot_RequestImage: wParam the picture index, lParam the
// CMapshotImage (null when nothing could be extracted).
constexpr UINT WM_SV_MAPSHOTREADY = WM_USER + 13200;

// Capacities of the text fields, terminator included: longer values are
// cut to capacity - 1 bytes.
constexpr size_t MAPSHOT_ID_CAP = 128;
constexpr size_t MAPSHOT_NAME_CAP = 128;
constexpr size_t MAPSHOT_TITLE_CAP = 128;
constexpr size_t MAPSHOT_TEXT_CAP = 256;
constexpr size_t MAPSHOT_COMMENTS_CAP = 1024;
constexpr size_t MAPSHOT_PATH_CAP = 512;

struct CMapshotImage {
  std::string fileName;       // member name; after extraction the name that matched
  std::string extractedFile;  // temporary file of the picture; empty until extracted
  std::string title;
  std::string url;
  // 0 until the image cache first reads the picture.
  std::atomic<int> pixelWidth{0};
  std::atomic<int> pixelHeight{0};
  // Held for a whole extraction of this picture.
  std::mutex extractLock;
};

struct CMapshotRecord {
  std::string name;
  std::string title;
  std::string url;
  std::vector<CMapshotImage*> images;  // owned, in file order
  std::string packPath;
};

struct CMapshotPack {
  std::string id;
  std::string author;
  std::string url;
  std::string email;
  std::string title;
  std::string comments;
  std::string fileName;
  std::string packPath;
  float version = 0.0f;
  int gameType = 0;  // 0 when the catalogue does not know the key
  std::vector<std::string> modifications;
  CMapshotRecord* defaultRecord = nullptr;  // owned
  std::vector<CMapshotRecord*> maps;        // owned
};

// An index key.  Keeping the modification apart (and whether there is one)
// means no map name can ever pass for a map of a modification: a text key
// "game-map-mod" would let map "dm" of modification "foo" and the plain map
// "dm-foo" collide.  Map and modification are lower case.
struct CMapshotKey {
  DWORD game = 0;
  std::string map;
  bool hasModification = false;
  std::string modification;
  bool operator<(const CMapshotKey& other) const;
};
CMapshotKey mapshot_MakeKey(DWORD game, const char* map, const char* modification);

extern std::vector<CMapshotPack*> g_mapshotPacks;
extern std::map<CMapshotKey, CMapshotRecord*> g_mapshotIndex;  // not owning
// Made by mapshot_LoadAll, closed by mapshot_Shutdown.
extern std::atomic<SyncHandle> g_mapshotLock;

// The number of packs loaded.
int mapshot_LoadAll(const char* folder);
CMapshotPack* mapshot_LoadPack(const char* archivePath);
CMapshotPack* mapshot_ReadPackXml(const char* descriptionPath, const char* archivePath);
CMapshotPack* mapshot_ReadAuthorTxt(const char* path);
void mapshot_ReadMapList(CMapshotPack* pack, const char* path, const char* archivePath);

// The record stays owned by its pack.  fallback 1: a pack's default
// pictures when no map matches.
CMapshotRecord* mapshot_Find(DWORD game, const char* map, const char* modification, int fallback);

// Without the lock: the picture with its extracted file set, or null.
CMapshotImage* mapshot_ExtractImage(CMapshotRecord* record, int index);
// Extracts on a worker and posts WM_SV_MAPSHOTREADY to the window.  FALSE
// when nothing was started (no record, no window, shutting down).
BOOL mapshot_RequestImage(CMapshotRecord* record, int index, HWND window);
// Waits for every extraction worker, then frees everything.
void mapshot_Shutdown();

void mapshot_Lock();
void mapshot_Unlock();

CMapshotPack* mapshot_NewPack();
void mapshot_FreePack(CMapshotPack* pack);
CMapshotRecord* mapshot_NewRecord();
void mapshot_FreeRecord(CMapshotRecord* record);
CMapshotImage* mapshot_NewImage();
// Deletes the extracted file when there is one.
void mapshot_FreeImage(CMapshotImage* image);

// Copies of a picture's fields, read under the lock.
struct CMapshotImageView {
  std::string fileName;
  std::string extractedFile;
  std::string title;
  std::string url;
};
CMapshotImageView mapshot_ViewImage(const CMapshotImage* image);
