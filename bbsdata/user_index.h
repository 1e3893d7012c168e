// Lookups and updates of the hashed name indexes USERS.IDX and ALIAS.IDX,
// and finding a user by name or alias.
#pragma once

#include <cstdint>

#include "bbsdata/record_file.h"

// Slot reads made by index_find and index_insert since program start; kept
// for measurements of probe lengths.
extern uint64_t index_probe_count;

// The slot holding the name (case of A-Z ignored), its record left in the
// index's buffer; 0 when the probe chain reaches a free slot, when all 65521
// slots were probed without a match, or when the index is not open.
uint16_t index_find(RecordFile &index, const char *name);

// Stores the name and user number in the first free slot of the name's probe
// chain and gives the slot. No test for a name already present is made. 0
// when every slot is taken, when the name is longer than 60 characters (it
// could not be found again), or when the index is not open.
uint16_t index_insert(RecordFile &index, const char *name, uint16_t user_number);

// Replaces an entry's name, keeping its user number; the new entry's slot, or
// 0 (nothing changed) when the old name is not in the index or the new one is
// longer than 60 characters. Entries after the removed one are
// moved back so that every remaining name stays reachable from its home slot.
uint16_t index_rename(RecordFile &index, const char *old_name, const char *new_name);

// The user number stored for the name in USERS.IDX, else in ALIAS.IDX; -1
// when it is in neither (or the indexes are not open).
int32_t user_find(const char *name);
