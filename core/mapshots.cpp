/*
 * Loads picture packs, which are archives with a description inside, and finds and extracts the
 * pictures for a game's map. Loading turns a description into a pack that owns its records, which
 * own their images; the index only points at records. A lookup returns such a plain pointer, and
 * extraction later fills in the image it holds, either in the caller's thread or on a worker that
 * posts the result to a window. mapshot_LoadAll creates the lock and has to run before a lookup
 * can find anything; mapshot_Shutdown waits for the workers and then frees the packs.
 */
#include "core/mapshots.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <thread>
#include <tuple>

#include "core/fileutil.h"
#include "core/game.h"
#include "core/packtext.h"
#include "core/strutil.h"
#include "core/xml.h"
#include "core/ziputil.h"
#include "platform/paths.h"

std::vector<CMapshotPack*> g_mapshotPacks;
std::map<CMapshotKey, CMapshotRecord*> g_mapshotIndex;
// Also covers the two fields that extraction rewrites in a shared image, fileName and
// extractedFile. Null until mapshot_LoadAll creates it.
std::atomic<SyncHandle> g_mapshotLock{nullptr};

namespace {

constexpr const char* kPackXml = "sorvenix_pack_file.xml";
constexpr const char* kAuthorTxt = "author.txt";
constexpr const char* kMapListTxt = "maplist.txt";
// Tried in this order, the empty suffix first, so a name that already carries its extension is
// found as written. For "dm1" the tries are "dm1", "dm1.jpg", "dm1.pcx", "dm1.png" and "dm1.bmp".
const char* const kImageSuffixes[] = {"", ".jpg", ".pcx", ".png", ".bmp"};

std::string Lower(const char* text) {
  std::string lower = text ? text : "";
  str_ToLower(lower);
  return lower;
}

// ---- extraction workers -----------------------------------------------------

// Every worker is joined by mapshot_Shutdown before a pack is freed, so a
// worker never touches, and never posts, a freed picture.
struct CExtractWorker {
  std::thread thread;
  std::shared_ptr<std::atomic<bool>> done;
};

std::mutex g_workersLock;
std::vector<CExtractWorker> g_workers;  // under g_workersLock
bool g_workersClosed = false;           // under g_workersLock: shut-down began

// Needs g_workersLock. A thread that has set its flag has nothing left to do but end, so this join
// is short. It can't be left out: destroying a std::thread that is still joinable ends the
// program.
void JoinFinishedLocked() {
  for (auto it = g_workers.begin(); it != g_workers.end();) {
    if (!it->done->load()) {
      ++it;
      continue;
    }
    it->thread.join();
    it = g_workers.erase(it);
  }
}

void JoinAllWorkers() {
  std::vector<CExtractWorker> workers;
  {
    std::lock_guard<std::mutex> hold(g_workersLock);
    // The flag is set in the same hold that takes the list, so no request can add a thread that
    // this function then misses. The joins run after the lock is released, and a request made
    // meanwhile gets FALSE instead of waiting for them.
    g_workersClosed = true;
    workers.swap(g_workers);
  }
  for (CExtractWorker& worker : workers) worker.thread.join();
}

// ---- reading descriptions ------------------------------------------------------

const char* NodeText(CXmlNode* node) { return node && node->value ? node->value : ""; }

// The text of the element at the dotted path below node ("a.b.c").
std::string ChildText(CXmlNode* node, const char* path) {
  // For "author.name.first" the loop goes to author, then name, then first; each round takes the
  // part before the dot and keeps the rest. A missing element makes node null, which ends the walk
  // and gives an empty text.
  std::string rest = path;
  while (node && !rest.empty()) {
    const size_t dot = rest.find('.');
    const std::string name = rest.substr(0, dot);
    node = xml_FindChild(node, name.c_str(), nullptr);
    rest = dot == std::string::npos ? std::string() : rest.substr(dot + 1);
  }
  std::string text = NodeText(node);
  xml_Unescape(&text);
  return text;
}

CXmlNode* ChildAt(CXmlNode* node, const char* path) {
  std::string rest = path;
  while (node && !rest.empty()) {
    const size_t dot = rest.find('.');
    node = xml_FindChild(node, rest.substr(0, dot).c_str(), nullptr);
    rest = dot == std::string::npos ? std::string() : rest.substr(dot + 1);
  }
  return node;
}

CMapshotImage* ImageFromXml(CXmlNode* image) {
  const std::string file = ChildText(image, "filename");
  if (file.empty()) return nullptr;
  CMapshotImage* picture = mapshot_NewImage();
  if (!picture) return nullptr;
  picture->fileName = pack_Cut(file, MAPSHOT_TEXT_CAP);
  picture->title = pack_Cut(ChildText(image, "title"), MAPSHOT_TITLE_CAP);
  picture->url = pack_Cut(ChildText(image, "url"), MAPSHOT_TEXT_CAP);
  return picture;
}

// These pauses add up: ReadMaps makes one after each map, so 200 maps take at least 200
// milliseconds, and mapshot_LoadAll holds g_mapshotLock all that time.
void PoliteSleep() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

// Default pictures are taken without a look into the archive: their members
// may carry an extension that the description leaves out.
void ReadDefaultImages(CMapshotPack* pack, CXmlNode* data, const char* archivePath) {
  CXmlNode* images = ChildAt(data, "default_image.images");
  if (!images) return;
  CMapshotRecord* record = mapshot_NewRecord();
  if (!record) return;
  record->packPath = pack_Cut(archivePath ? archivePath : "", MAPSHOT_PATH_CAP);
  int position = -1;
  while (CXmlNode* image = xml_FindChild(images, "image", &position)) {
    if (CMapshotImage* picture = ImageFromXml(image)) record->images.push_back(picture);
    PoliteSleep();
  }
  // The pack isn't given an empty record, because DefaultRecordLocked would return it and
  // mapshot_LoadAll would keep the pack for it.
  if (record->images.empty()) {
    mapshot_FreeRecord(record);
    return;
  }
  pack->defaultRecord = record;
}

void ReadMaps(CMapshotPack* pack, CXmlNode* data, const char* archivePath) {
  CXmlNode* maps = xml_FindChild(data, "maps", nullptr);
  int position = -1;
  while (CXmlNode* map = maps ? xml_FindChild(maps, "map", &position) : nullptr) {
    CMapshotRecord* record = mapshot_NewRecord();
    if (!record) return;
    record->packPath = pack_Cut(archivePath ? archivePath : "", MAPSHOT_PATH_CAP);
    record->name = pack_Cut(ChildText(map, "name"), MAPSHOT_NAME_CAP);
    record->title = pack_Cut(ChildText(map, "title"), MAPSHOT_TITLE_CAP);
    record->url = pack_Cut(ChildText(map, "url"), MAPSHOT_TEXT_CAP);
    CXmlNode* images = xml_FindChild(map, "images", nullptr);
    int at = -1;
    while (CXmlNode* image = images ? xml_FindChild(images, "image", &at) : nullptr) {
      CMapshotImage* picture = ImageFromXml(image);
      // The name must be in the archive as written; the extensions that extraction tries aren't
      // tried here. A null picture takes the other branch, where mapshot_FreeImage accepts it.
      if (picture && zip_HasMember(archivePath, picture->fileName.c_str()) == 1) {
        record->images.push_back(picture);
      } else {
        mapshot_FreeImage(picture);
      }
    }
    if (record->images.empty()) {
      mapshot_FreeRecord(record);
    } else {
      pack->maps.push_back(record);
    }
    PoliteSleep();
  }
}

// ---- the folder ---------------------------------------------------------------

void IndexRecord(const CMapshotPack* pack, CMapshotRecord* record) {
  // A pack that lists modifications is indexed under those alone. One that lists "ctf" and "dm"
  // files its map "Arena" under two keys, and a lookup without a modification matches neither.
  // emplace keeps an existing key, so of two packs with the same map the one loaded first wins.
  if (pack->modifications.empty()) {
    g_mapshotIndex.emplace(mapshot_MakeKey(static_cast<DWORD>(pack->gameType), record->name.c_str(), nullptr),
                           record);
    return;
  }
  for (const std::string& modification : pack->modifications)
    g_mapshotIndex.emplace(
        mapshot_MakeKey(static_cast<DWORD>(pack->gameType), record->name.c_str(), modification.c_str()), record);
}

bool ListsModification(const CMapshotPack* pack, const char* modification) {
  for (const std::string& listed : pack->modifications)
    if (str_Equal(listed.c_str(), modification, 0)) return true;
  return false;
}

CMapshotRecord* DefaultRecordLocked(DWORD game, const char* modification) {
  // A pack that lists the modification is preferred; failing that, one that lists none serves. A
  // pack that lists only other modifications is never used.
  if (modification && *modification)
    for (CMapshotPack* pack : g_mapshotPacks)
      if (static_cast<DWORD>(pack->gameType) == game && pack->defaultRecord && ListsModification(pack, modification))
        return pack->defaultRecord;
  for (CMapshotPack* pack : g_mapshotPacks)
    if (static_cast<DWORD>(pack->gameType) == game && pack->defaultRecord && pack->modifications.empty())
      return pack->defaultRecord;
  return nullptr;
}

CMapshotRecord* LookUpLocked(const CMapshotKey& key) {
  const auto found = g_mapshotIndex.find(key);
  return found == g_mapshotIndex.end() ? nullptr : found->second;
}

// Extracts the member into a new temporary file; the path, or empty.
std::string ExtractToTemp(const char* archive, const char* member) {
  char* temp = util_CreateTempFile("mpsht");
  if (!temp) return std::string();
  std::string path = temp;
  std::free(temp);
  // After a success the file is the caller's to delete, as mapshot_LoadPack does; a failed
  // extraction removes it here.
  if (zip_ExtractMember(archive, member, path.c_str()) == 1) return path;
  unlink(path.c_str());
  return std::string();
}

// The first of the five names that extracts into `temp`, or empty.
std::string ExtractUnderSomeName(const std::string& archive, const std::string& base, const std::string& temp) {
  for (const char* suffix : kImageSuffixes) {
    const std::string member = base + suffix;
    if (zip_ExtractMember(archive.c_str(), member.c_str(), temp.c_str()) == 1) return member;
  }
  return std::string();
}

}  // namespace

bool CMapshotKey::operator<(const CMapshotKey& other) const {
  // hasModification is compared as well as the text, so a key made without a modification differs
  // from one made with an empty one. A field left out here would make unlike keys count as the
  // same in the map.
  return std::tie(game, map, hasModification, modification) <
         std::tie(other.game, other.map, other.hasModification, other.modification);
}

// Both storing and looking up build their keys here, so the two sides get the same lower-case
// form.
CMapshotKey mapshot_MakeKey(DWORD game, const char* map, const char* modification) {
  CMapshotKey key;
  key.game = game;
  key.map = Lower(map);
  key.hasModification = modification != nullptr;
  key.modification = Lower(modification);
  return key;
}

// ---- allocation -----------------------------------------------------------------

CMapshotPack* mapshot_NewPack() { return new (std::nothrow) CMapshotPack; }

// Frees the records and images too, so the pack's entries in g_mapshotIndex must not be used
// afterwards. A pack that mapshot_LoadAll rejects is freed before it is indexed.
void mapshot_FreePack(CMapshotPack* pack) {
  if (!pack) return;
  for (CMapshotRecord* record : pack->maps) mapshot_FreeRecord(record);
  mapshot_FreeRecord(pack->defaultRecord);
  delete pack;
}

CMapshotRecord* mapshot_NewRecord() { return new (std::nothrow) CMapshotRecord; }

void mapshot_FreeRecord(CMapshotRecord* record) {
  if (!record) return;
  for (CMapshotImage* image : record->images) mapshot_FreeImage(image);
  delete record;
}

CMapshotImage* mapshot_NewImage() { return new (std::nothrow) CMapshotImage; }

void mapshot_FreeImage(CMapshotImage* image) {
  if (!image) return;
  // The extracted copy lives no longer than its image: freeing the image deletes the file from
  // disk.
  if (!image->extractedFile.empty()) unlink(path_ToNative(image->extractedFile).c_str());
  delete image;
}

void mapshot_Lock() {
  if (SyncHandle lock = g_mapshotLock.load()) sync_Lock(lock);
}

void mapshot_Unlock() {
  if (SyncHandle lock = g_mapshotLock.load()) sync_Unlock(lock);
}

// Copies the strings, so the caller can go on reading them without the lock while a worker changes
// the image.
CMapshotImageView mapshot_ViewImage(const CMapshotImage* image) {
  CMapshotImageView view;
  if (!image) return view;
  mapshot_Lock();
  view.fileName = image->fileName;
  view.extractedFile = image->extractedFile;
  view.title = image->title;
  view.url = image->url;
  mapshot_Unlock();
  return view;
}

// ---- descriptions ------------------------------------------------------------------

CMapshotPack* mapshot_ReadPackXml(const char* descriptionPath, const char* archivePath) {
  std::unique_ptr<CXmlDocument> document(xml_LoadFile(descriptionPath, 0));
  CXmlNode* root = xml_FindTopNode(document.get(), "sorvenix-data");
  CXmlNode* file = xml_FindChild(root, "sorvenix_pack_file", nullptr);
  if (!file) return nullptr;
  CMapshotPack* pack = mapshot_NewPack();
  if (!pack) return nullptr;
  std::string author = ChildText(file, "author.name.first") + " " + ChildText(file, "author.name.last");
  pack->author = pack_Cut(pack_Strip(author), MAPSHOT_TEXT_CAP);
  pack->email = pack_Cut(ChildText(file, "author.contact.email"), MAPSHOT_TEXT_CAP);
  pack->url = pack_Cut(ChildText(file, "author.contact.url"), MAPSHOT_TEXT_CAP);
  pack->comments = pack_Cut(ChildText(file, "author.comments"), MAPSHOT_COMMENTS_CAP);
  pack->title = pack_Cut(ChildText(file, "file_details.title"), MAPSHOT_TEXT_CAP);
  pack->version = pack_ReadVersion(ChildText(file, "file_details.version").c_str());
  pack->fileName = pack_Cut(ChildText(file, "file_details.filename"), MAPSHOT_ID_CAP);
  CXmlNode* data = xml_FindChild(root, "mapshot_data", nullptr);
  pack->gameType = static_cast<int>(game_IdFromCompactName(ChildText(data, "game").c_str()));
  CXmlNode* modifications = xml_FindChild(data, "modifications", nullptr);
  int position = -1;
  while (CXmlNode* modification =
             modifications ? xml_FindChild(modifications, "modification", &position) : nullptr) {
    std::string text = NodeText(modification);
    xml_Unescape(&text);
    if (!text.empty()) pack->modifications.push_back(text);
  }
  ReadDefaultImages(pack, data, archivePath);
  ReadMaps(pack, data, archivePath);
  return pack;
}

CMapshotPack* mapshot_ReadAuthorTxt(const char* path) {
  std::vector<std::string> lines;
  if (pack_ReadLines(path, &lines) != 0) return nullptr;
  CMapshotPack* pack = mapshot_NewPack();
  if (!pack) return nullptr;
  // Pairs the word that begins a line with the member it fills. "comments" and "notes" share one
  // member, and a later line overwrites an earlier one, so the last of either kind counts.
  const struct {
    const char* key;
    std::string CMapshotPack::*field;
    size_t capacity;
  } kTextKeys[] = {{"author ", &CMapshotPack::author, MAPSHOT_TEXT_CAP},
                   {"comments ", &CMapshotPack::comments, MAPSHOT_COMMENTS_CAP},
                   {"description ", &CMapshotPack::title, MAPSHOT_TEXT_CAP},
                   {"email ", &CMapshotPack::email, MAPSHOT_TEXT_CAP},
                   {"filename ", &CMapshotPack::fileName, MAPSHOT_ID_CAP},
                   {"id ", &CMapshotPack::id, MAPSHOT_ID_CAP},
                   {"notes ", &CMapshotPack::comments, MAPSHOT_COMMENTS_CAP},
                   {"url ", &CMapshotPack::url, MAPSHOT_TEXT_CAP}};
  for (const std::string& line : lines) {
    for (const auto& key : kTextKeys) {
      const size_t length = strlen(key.key);
      if (strncasecmp(line.c_str(), key.key, length) == 0)
        pack->*key.field = pack_Strip(pack_Cut(line.substr(length), key.capacity));
    }
    if (strncasecmp(line.c_str(), "version ", 8) == 0) {
      std::string value = line.substr(8);
      str_ReplaceChar(value, ',', '.');
      pack->version = pack_ReadVersion(value.c_str());
    }
    if (strncasecmp(line.c_str(), "game ", 5) == 0)
      pack->gameType = static_cast<int>(game_IdFromCompactName(pack_Strip(line.substr(5)).c_str()));
  }
  return pack;
}

void mapshot_ReadMapList(CMapshotPack* pack, const char* path, const char* archivePath) {
  std::vector<std::string> lines;
  if (!pack || pack_ReadLines(path, &lines) != 0) return;
  for (const std::string& line : lines) {
    std::vector<std::string> fields = pack_SplitTabs(line, 4);
    // A line needs a map name, a file name and a title, separated by tabs; the fourth field, the
    // url, may be missing. Other lines are skipped and reading goes on.
    if (fields.size() < 3 || fields[0].empty() || fields[1].empty() || fields[2].empty()) continue;
    CMapshotImage* picture = mapshot_NewImage();
    if (!picture) return;
    picture->fileName = pack_Cut(fields[1], MAPSHOT_TEXT_CAP);
    picture->title = pack_Cut(fields[2], MAPSHOT_TITLE_CAP);
    picture->url = pack_Cut(pack_Strip(fields.size() > 3 ? fields[3] : std::string()), MAPSHOT_TEXT_CAP);
    // The name is cut before the search because the stored names were cut too; compared at full
    // length, an overlong name would not find its record, and each of its lines would start a new
    // one.
    const std::string name = pack_Cut(fields[0], MAPSHOT_NAME_CAP);
    auto same = std::find_if(pack->maps.begin(), pack->maps.end(),
                             [&](CMapshotRecord* r) { return str_Equal(r->name.c_str(), name.c_str(), 0); });
    CMapshotRecord* record = same != pack->maps.end() ? *same : mapshot_NewRecord();
    if (!record) {
      mapshot_FreeImage(picture);
      return;
    }
    // The first line of a map gives its record the title and url; later lines for the same name
    // only add a picture. The archive isn't asked for the member here, so a wrong file name shows
    // only when mapshot_ExtractImage fails.
    if (same == pack->maps.end()) {
      record->name = name;
      record->title = picture->title;
      record->url = picture->url;
      record->packPath = pack_Cut(archivePath ? archivePath : "", MAPSHOT_PATH_CAP);
      pack->maps.push_back(record);
    }
    record->images.push_back(picture);
  }
}

CMapshotPack* mapshot_LoadPack(const char* archivePath) {
  if (!archivePath) return nullptr;
  CMapshotPack* pack = nullptr;
  // The XML description takes precedence: when the archive has one, author.txt isn't tried, even
  // if the XML gives no pack.
  if (zip_HasMember(archivePath, kPackXml) == 1) {
    const std::string description = ExtractToTemp(archivePath, kPackXml);
    if (!description.empty()) pack = mapshot_ReadPackXml(description.c_str(), archivePath);
    if (!description.empty()) unlink(description.c_str());
  } else if (zip_HasMember(archivePath, kAuthorTxt) == 1) {
    const std::string description = ExtractToTemp(archivePath, kAuthorTxt);
    if (!description.empty()) pack = mapshot_ReadAuthorTxt(description.c_str());
    if (!description.empty()) unlink(description.c_str());
    // Without a positive game id the map list is skipped. The pack then has no maps, and
    // mapshot_LoadAll drops it.
    if (pack && pack->gameType > 0) {
      const std::string list = ExtractToTemp(archivePath, kMapListTxt);
      if (!list.empty()) mapshot_ReadMapList(pack, list.c_str(), archivePath);
      if (!list.empty()) unlink(list.c_str());
    }
  }
  if (pack) pack->packPath = pack_Cut(archivePath, MAPSHOT_PATH_CAP);
  return pack;
}

int mapshot_LoadAll(const char* folder) {
  if (!g_mapshotLock.load()) g_mapshotLock.store(sync_CreateMutex());
  {
    std::lock_guard<std::mutex> hold(g_workersLock);
    // Lets mapshot_RequestImage start threads again after an earlier mapshot_Shutdown closed it.
    g_workersClosed = false;
  }
  SyncGuard hold(g_mapshotLock.load());
  g_mapshotPacks.clear();
  g_mapshotIndex.clear();
  if (!folder) return 0;
  const std::string native = path_ToNative(folder);
  for (const std::string& name : pack_ListFolder(native, "*.svm*")) {
    CMapshotPack* pack = mapshot_LoadPack((native + "/" + name).c_str());
    if (!pack) continue;
    if (pack->maps.empty() && !pack->defaultRecord) {
      mapshot_FreePack(pack);
      continue;
    }
    g_mapshotPacks.push_back(pack);
    for (CMapshotRecord* record : pack->maps) IndexRecord(pack, record);
  }
  return static_cast<int>(g_mapshotPacks.size());
}

// ---- finding and extracting ----------------------------------------------------------

CMapshotRecord* mapshot_Find(DWORD game, const char* map, const char* modification, int fallback) {
  SyncHandle lock = g_mapshotLock.load();
  if (!map || !lock) return nullptr;
  SyncGuard hold(lock);
  // The narrowest match comes first: the map under this modification, then the map without one,
  // then, if fallback is 1, the default pictures. An empty modification counts as none.
  if (modification && *modification)
    if (CMapshotRecord* record = LookUpLocked(mapshot_MakeKey(game, map, modification))) return record;
  if (CMapshotRecord* record = LookUpLocked(mapshot_MakeKey(game, map, nullptr))) return record;
  return fallback == 1 ? DefaultRecordLocked(game, modification) : nullptr;
}

CMapshotImage* mapshot_ExtractImage(CMapshotRecord* record, int index) {
  if (!record || index < 0 || static_cast<size_t>(index) >= record->images.size()) return nullptr;
  CMapshotImage* image = record->images[static_cast<size_t>(index)];
  if (!image) return nullptr;
  // A second request for the picture waits here and then finds it extracted.
  std::lock_guard<std::mutex> extracting(image->extractLock);
  // extractLock is taken before g_mapshotLock, here and in the update below; taking them the other
  // way round elsewhere could deadlock. The slow archive work runs under extractLock alone, so
  // lookups go on meanwhile.
  const CMapshotImageView view = mapshot_ViewImage(image);
  if (!view.extractedFile.empty()) return image;
  char* temp = util_CreateTempFile("mpimg");
  if (!temp) return nullptr;
  const std::string path = temp;
  std::free(temp);
  const std::string member = ExtractUnderSomeName(record->packPath, view.fileName, path);
  // extractedFile stays empty after a failure, so the next request tries again.
  if (member.empty()) {
    unlink(path.c_str());
    return nullptr;
  }
  mapshot_Lock();
  // The name that worked, extension included, replaces the one from the description. Both fields
  // change in one hold of the lock, so a view never shows the new name without its path.
  image->fileName = member;
  image->extractedFile = path;
  mapshot_Unlock();
  return image;
}

BOOL mapshot_RequestImage(CMapshotRecord* record, int index, HWND window) {
  if (!record || !window) return FALSE;
  std::lock_guard<std::mutex> hold(g_workersLock);
  if (g_workersClosed) return FALSE;
  JoinFinishedLocked();
  auto done = std::make_shared<std::atomic<bool>>(false);
  try {
    std::thread thread([record, index, window, done] {
      CMapshotImage* image = mapshot_ExtractImage(record, index);
      // Posted after a failure too, with a null image, so the window hears about the request
      // either way.
      PostMessage(window, WM_SV_MAPSHOTREADY, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(image));
      // Set after the last use of the record and the window, so JoinFinishedLocked never waits for
      // an extraction.
      done->store(true);
    });
    g_workers.push_back(CExtractWorker{std::move(thread), done});
  } catch (...) {
    // No thread could be made: nothing was started, nothing will be posted.
    return FALSE;
  }
  return TRUE;
}

void mapshot_Shutdown() {
  // Comes before the lock is taken: a worker may still need g_mapshotLock to finish its picture,
  // and joining it while holding that lock would hang.
  JoinAllWorkers();
  SyncHandle lock = g_mapshotLock.load();
  if (!lock) return;
  sync_Lock(lock);
  for (CMapshotPack* pack : g_mapshotPacks) mapshot_FreePack(pack);
  g_mapshotPacks.clear();
  g_mapshotIndex.clear();
  sync_Unlock(lock);
  // The handle is withdrawn before it is closed, so later calls find null and don't pick up a
  // closed handle.
  g_mapshotLock.store(nullptr);
  sync_CloseHandle(lock);
}
