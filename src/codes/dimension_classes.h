// The code-dimension classes (codes 32 to 37): code dimensions, sub-dimensions,
// correspondences, relations and the two data-block classes. Each is a
// record-array object with its class code, archive tag and tree image, so
// that archives holding them load and save; their records are the types of
// data/spl/K_CSTypes.spl. The reactions to dimension changes come with the
// code-dimension work; until then they behave as plain record-array objects.
#pragma once
#include "tree/record_object.h"

constexpr int K_UDCDimCI = 32;      // "CDim"
constexpr int K_UDCSDimCI = 33;     // "CSDim"
constexpr int K_UDCDCorCI = 34;     // "CDCor"
constexpr int K_UDCSDBlockCI = 35;  // "CSDBlock"
constexpr int K_UDERDBlockCI = 36;  // "ERDBlock"
constexpr int K_UDCDRelCI = 37;     // "CDRel"

#define K_CS_CLASS(Name, Base)                                             \
  class Name : public Base {                                               \
  public:                                                                  \
    static const TN_UDClassRef ClassRef;                                   \
    static TN_UDBase* NewInstance() { return new Name; }                   \
    Name();                                                                \
    const TN_UDClassRef& ClassType() const override { return ClassRef; }  \
  };

// Code dimension: one TK_CDim record (codes, names, third texts).
K_CS_CLASS(TK_UDCDIM, TK_UDRArray)
// Sub-dimension: a TK_CSDim array (dimension, kind, element indexes).
K_CS_CLASS(TK_UDCSDim, TK_UDRArray)
// Relation: a TK_CDRel array; a sub-dimension by class.
K_CS_CLASS(TK_UDCDRel, TK_UDCSDim)
// Correspondence: one TK_CDCor record.
K_CS_CLASS(TK_UDCDCor, TK_UDRArray)
// Data block: a data-block array with TK_CSDBAttrs attributes.
K_CS_CLASS(TK_UDCSDBlock, TK_UDRArray)
// Extended data block: attributes TK_ERDBAttrs.
K_CS_CLASS(TK_UDERDBlock, TK_UDCSDBlock)

#undef K_CS_CLASS

// Whether obj is of the class registered at classCode or of a class derived
// from it among the code-space classes (a relation is a sub-dimension, an
// extended block a data block). Objects of other classes answer false.
bool K_IsCSClass(const TN_UDBase* obj, int classCode);

// The objects of a class, or null when obj is of another class.
TK_UDCDIM* K_AsUDCDim(TN_UDBase* obj);
TK_UDCSDim* K_AsUDCSDim(TN_UDBase* obj);  // relations included
TK_UDCDRel* K_AsUDCDRel(TN_UDBase* obj);
TK_UDCDCor* K_AsUDCDCor(TN_UDBase* obj);
TK_UDCSDBlock* K_AsUDCSDBlock(TN_UDBase* obj);  // extended blocks included

// Registers codes 32 to 37 with their tags and class ancestry.
void K_RegisterCSClasses();
