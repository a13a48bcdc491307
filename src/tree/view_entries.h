// Entries as the tree views show them: the effective visual flag word of an
// entry (the default, the entry's word or its object's word, whichever is
// final) and the order of two entries by the view's sort mode. Used by the
// visual tree (tree/visual_tree.cpp) that the tree views of the ui layer show.
#pragma once
#include <cstdint>

#include "tree/objects.h"

// Effective visual flag word (index 0 or 1) of an entry's node.
uint16_t K_GetEntryVFlags(const TN_DirEntryPar& entry, uint16_t def, int index);
// Whether entry A sorts after entry B under the key of the mode's low 3
// bits (1 name, 2 class code, 3 date, 4 entry name, 5 entry code; 0x8 reverses).
bool K_CompareEntries(const TN_DirEntryPar& a, const TN_DirEntryPar& b, int mode);
