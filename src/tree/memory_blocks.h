// The memory-block object TN_UDMem (raw bytes in the tree, the bodies of
// files kept inside archives), the start-up of the data tree's process-wide
// state, and small helpers of the tree views: effective visual flags of an
// entry and the order of entries.
#pragma once
#include <cstdint>

#include "base/array_types.h"
#include "platform/strings.h"
#include "tree/objects.h"

class TN_UDMem : public TN_UDBase {
public:
  static const TN_UDClassRef ClassRef;
  static TN_UDBase* NewInstance() { return new TN_UDMem; }
  TN_UDMem();
  const TN_UDClassRef& ClassType() const override { return ClassRef; }
  void CopyFields(const TN_UDBase* src) override;
  bool SameFields(const TN_UDBase* other, int mask) const override;
  bool CompareFields(const TN_UDBase* other, int mask, const std::string& path) const override;
  // Binary form: the base fields, then the block as int32 length and bytes.
  void AddFieldsToSBuf(TN_SerialBuf& sbuf) override;
  void GetFieldsFromSBuf(TN_SerialBuf& sbuf) override;
  // Text form: the base attributes, "Size" and the bytes as hexadecimal words.
  bool AddFieldsToText(TK_SerialTextBuf& sbuf, bool addObjFlags = true) override;
  int GetFieldsFromText(TK_SerialTextBuf& sbuf) override;

  TN_BArray SelfMem;  // the byte block
};

// The lines of the list become the block's bytes taken as one text.
void K_UDMemToStrings(const TN_UDMem* obj, p3::TStringList& lines);

// Start-up of the data tree's state: class codes 0, 1, 2 and 74, the path
// tokenizer, the common date, the shared empty object. Runs once.
void K_AUDTreeInit();

// Effective visual flag word (index 0 or 1) of an entry's node.
uint16_t K_GetEntryVFlags(const TN_DirEntryPar& entry, uint16_t def, int index);
// Whether entry A sorts after entry B under the key of the mode's low 3
// bits (1 name, 2 class code, 3 date, 4 entry name, 5 entry code; 0x8 reverses).
bool K_CompareEntries(const TN_DirEntryPar& a, const TN_DirEntryPar& b, int mode);
