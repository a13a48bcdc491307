// The memory-block object TN_UDMem: raw bytes in the tree, such as the
// bodies of files kept inside archives (the memory files of virtual_files.h).
// Its binary and text forms live with the archive writers
// (binary_archive.cpp, text_archive.cpp).
#pragma once
#include <cstdint>

#include "base/array_types.h"
#include "platform/strings.h"
#include "tree/objects.h"

class TN_UDMem : public TN_UDBase {
public:
  N_UD_CLASS(TN_UDMem)
  TN_UDMem();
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
