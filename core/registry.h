#pragma once
// Values under HKEY_CURRENT_USER\Software\<program key name>\<subkey>, and
// strings anywhere under HKEY_LOCAL_MACHINE.  Errors are silent: reads give
// the default, writes have no effect.
#include <string>

#include "platform/types.h"

extern std::string g_regAppName;

void reg_SetAppName(const char* name);
int reg_ReadMachineString(const char* keyPath, const char* valueName, const char* defaultText, std::string* out);
// Newly allocated (free with free()); null when neither value nor default.
char* reg_ReadString(const char* subkey, const char* valueName, const char* defaultText);
// Reads the whole value however long it is (install paths can be long).
int reg_ReadLongString(const char* subkey, const char* valueName, std::string* out);
int reg_ReadIntString(const char* subkey, const char* valueName, int defaultValue);
int reg_ReadDword(const char* subkey, const char* valueName, int defaultValue);
int reg_ReadBinary(const char* subkey, const char* valueName, BYTE* buffer, int bufferSize);
void reg_CreateKey(const char* subkey);
void reg_DeleteValue(const char* subkey, const char* valueName, int create);
void reg_WriteString(const char* subkey, const char* valueName, const char* text);
