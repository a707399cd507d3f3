#pragma once
// The filter list: slots of filters at stable positions (servers remember
// the filters they matched by position), and the removed-filters list where
// a removed filter waits, unfreed, for the next reload or shut-down.
//
// Threads: the list and its filters belong to the window thread.  The
// server list's workers read a published snapshot instead
// (filter_GetSnapshot): every change made through these functions publishes
// a new one whose filters are immutable copies, so a worker never sees a
// filter half changed, and a copy is freed only when the last snapshot that
// holds it is dropped.  A caller that edits a listed filter in place
// publishes the change with filter_PublishFilter.
#include <memory>
#include <vector>

struct CServerFilter;

// What the workers read: slot i holds a copy of the filter at position i,
// null for an empty slot.
struct CFilterSnapshot {
  std::vector<std::shared_ptr<const CServerFilter>> slots;
};

int filter_GetCount();
// Null for an empty slot or a position outside the list.
CServerFilter* filter_GetFilter(int position);
// Appends a slot holding the filter; its position, -1 when memory ran out.
int filter_AddFilter(CServerFilter* filter);
// Puts a filter into an existing slot.  The previous one is neither freed
// nor listed anywhere: its owner (the editor) puts it on the removed-filters
// list itself.  Positions outside the list are ignored.
void filter_SetFilterAt(int position, CServerFilter* filter);
// Position, -1 when absent.
int filter_IndexOf(const CServerFilter* filter);
// Empties the filter's slot and puts it on the removed-filters list;
// nothing when it is not listed.
void filter_RemoveFilter(CServerFilter* filter);
// Null is ignored.
void filter_AddRemovedFilter(CServerFilter* filter);
// Frees every filter of the list and of the removed-filters list; the list
// then has no slots.
void filter_FreeAll();

// Publishes the current state of a listed filter after an in-place change.
void filter_PublishFilter(CServerFilter* filter);
// The latest snapshot; never null.
std::shared_ptr<const CFilterSnapshot> filter_GetSnapshot();
