#pragma once
// The program's resources by id: each id of a kind names a file below the
// resource folder (resources/ beside the program, SV_RESOURCE_DIR for tests
// and development).  The window side loads them (platform/wx/resources.h).
// Registration happens on the window thread during start-up; lookups after
// that.
#include <string>

enum class ResourceKind { kIcon, kCursor, kBitmap, kMenu };

// Cursor shown while a dragged header column is outside every item.
constexpr int IDC_NODROP = 130;

// Replaces an earlier registration of the same kind and id.  relativePath
// uses forward slashes.
void res_Register(ResourceKind kind, int id, const char* relativePath);
// The relative path registered for the id, empty when none.
std::string res_RelativePath(ResourceKind kind, int id);
// The full native path of the id's file, empty when none is registered.  The
// file may still be missing.
std::string res_Path(ResourceKind kind, int id);

// The folder the relative paths start from.  Empty: SV_RESOURCE_DIR when set,
// else "resources" beside the running program.
void res_SetRoot(const std::string& folder);
std::string res_Root();
