#pragma once
// Operations on server records shared by the query engine, the LAN code and
// the window side: detaching a record and putting it into a folder.
#include "platform/types.h"

struct CServerRecord;

// Detaches a record before its server or folder is deleted and when it is
// freed: closes its server window (posted WM_CLOSE), removes its server watch
// and makes the friends engine forget it.  The record is not freed.  Returns
// the friends engine's result, 0 without one or for a null record.
int srv_ReleaseReferences(CServerRecord* record);

// Gives the record its folder: the tree item code and the folder slot.
void srv_SetFolder(CServerRecord* record, DWORD treeItemCode, DWORD folderSlot);
