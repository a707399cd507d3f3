#pragma once
// A registry kept in files: one file per hive under the per-user config
// folder ($SV_REGISTRY_DIR overrides it).  Key and value names match without
// regard to case.  Every change re-reads the file under an advisory lock and
// writes it through a temporary file and a rename, so several programs can
// share it.
#include <string>
#include <vector>

#include "platform/types.h"

enum RegHive { HKEY_CURRENT_USER = 1, HKEY_LOCAL_MACHINE = 2, HKEY_CLASSES_ROOT = 3 };
enum RegType : DWORD { REG_NONE = 0, REG_SZ = 1, REG_BINARY = 3, REG_DWORD = 4 };

struct RegValue {
  DWORD type = REG_NONE;
  std::vector<BYTE> data;  // REG_SZ holds the text's bytes and its zero byte
};

bool regstore_KeyExists(RegHive hive, const std::string& keyPath);
// Creates the key and every key above it; false when the store cannot be written.
bool regstore_CreateKey(RegHive hive, const std::string& keyPath);
bool regstore_ReadValue(RegHive hive, const std::string& keyPath, const std::string& name, RegValue* out);
// The key is created when missing.
bool regstore_WriteValue(RegHive hive, const std::string& keyPath, const std::string& name, const RegValue& value);
// A missing key or value writes nothing and is not an error (returns true).
bool regstore_DeleteValue(RegHive hive, const std::string& keyPath, const std::string& name);
// Deletes the key and everything below it.
bool regstore_DeleteKey(RegHive hive, const std::string& keyPath);
std::vector<std::string> regstore_EnumSubkeys(RegHive hive, const std::string& keyPath);
std::vector<std::string> regstore_EnumValueNames(RegHive hive, const std::string& keyPath);
