// The correlation portrait (TK_UDQzCorPict): a scatter picture of two or
// three indicator vectors of the same territories, plane by plane. The
// object keeps the chosen vectors and their attribute objects in two
// parallel children and its planes in its record; the filter item and the
// slot filling used when a plane's vectors are chosen. The portrait editors
// and the picture preparation build on it.
//
// Children (made together by K_InitCorPictChilds):
//   [0] "Vectors" (alias "Вектора")   plain node: the vectors
//   [1] "Attribs" (alias "Атрибуты")  plain node: attribute object i of vector i
// The portrait's logical entries are the entries of "Vectors".
//
// Records (packed, data/spl/K_AtlasTypes.spl): TK_QzCorPict (86 bytes,
// planes at 42), TK_QzCorPictPlane (89 bytes: flags 0 (1 enabled), slots X
// at 9, Y at 21, Z at 33), TK_QzCorPictVector (12 bytes: 0 vector,
// 4 attribute object, 8 caption).
#pragma once
#include <cstdint>

#include "tree/record_object.h"
#include "tree/subtree_scan.h"

class TK_UDQzCorPict : public TK_UDRArray {
public:
  N_UD_CLASS(TK_UDQzCorPict)
  TK_UDQzCorPict();  // class code 205, image 28

  // Entry i of "Vectors" and of "Attribs"; index -1 answers true.
  bool DeleteSubTreeChild(int index) override;
  // Moves in "Vectors" and, when something moved, the same in "Attribs".
  int MoveSubTreeChilds(int dest, int src, int count) override;
  bool GetSubTreeDE(int index, TN_DirEntryPar& entry) override;
  int GetSubTreeHigh() override;

  TN_UDBase* Vectors() const;  // child 0
  TN_UDBase* Attribs() const;  // child 1
};

// Creates "Vectors" and "Attribs" when the portrait has no child.
void K_InitCorPictChilds(TN_UDBase* pict);

// Offsets inside a plane record and a slot.
enum : int32_t {
  K_CorPictPlaneSize = 89,
  K_CorPictSlotX = 9,
  K_CorPictSlotY = 21,
  K_CorPictSlotZ = 33,
  K_CorPictSlotVector = 0,
  K_CorPictSlotAttrs = 4,
  K_CorPictSlotCaption = 8,
};
// The plane (a TK_QzCorPictPlane record) is enabled, or force is set, and
// its X and Y slots both hold an attribute object.
bool K_IsCorPictPlaneReady(const void* plane, bool force);

// The code space the portrait editors require of the vectors offered (nil:
// any). Not counted: the editor that sets it clears it.
extern TN_UDBase* K_CorPictReqCSpace;

// Passes an object when no code space is required, or when its code space
// (a vector's, a cartogram window's first-layer vector's) is the required one.
class TK_QzCorPictUDQzVectorFilterItem : public TK_UDFilterItem {
public:
  explicit TK_QzCorPictUDQzVectorFilterItem(uint8_t exprCode = 0) : TK_UDFilterItem(exprCode) {}
  bool Check(TN_UDBase* obj) override;
};

// Fills a slot (a TK_QzCorPictVector record) from the object the user chose:
// a vector with the attribute object at its index in its table's "Attribs";
// a cartogram window with its first layer's vector and attribute object.
// The caption becomes the chosen object's alias. References are counted
// when countRefs is set (the field's type asks for it). False when the
// chosen object is the slot's vector already, or nil.
bool K_SetCorPictSlot(void* slot, TN_UDBase* chosen, bool countRefs);

// Registers class 205 "QzCorPict".
void K_RegisterQzCorPictClass();
