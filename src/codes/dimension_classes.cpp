// The code-dimension classes: construction with class code and image, class
// tests by class reference (never by a bare cast), registration.
#include "codes/dimension_classes.h"

#include "tree/record_lists.h"

const TN_UDClassRef TK_UDCDIM::ClassRef = {"TK_UDCDIM", &TK_UDCDIM::NewInstance};
const TN_UDClassRef TK_UDCSDim::ClassRef = {"TK_UDCSDim", &TK_UDCSDim::NewInstance};
const TN_UDClassRef TK_UDCDRel::ClassRef = {"TK_UDCDRel", &TK_UDCDRel::NewInstance};
const TN_UDClassRef TK_UDCDCor::ClassRef = {"TK_UDCDCor", &TK_UDCDCor::NewInstance};
const TN_UDClassRef TK_UDCSDBlock::ClassRef = {"TK_UDCSDBlock", &TK_UDCSDBlock::NewInstance};
const TN_UDClassRef TK_UDERDBlock::ClassRef = {"TK_UDERDBlock", &TK_UDERDBlock::NewInstance};

namespace {
void CSSetClassAndImage(TN_UDBase* obj, int classCode, int image) {
  obj->ClassFlags = (obj->ClassFlags & ~uint32_t(K_UDClassCodeMask)) | uint32_t(classCode);
  obj->ImgInd = image;
}
}  // namespace

TK_UDCDIM::TK_UDCDIM() { CSSetClassAndImage(this, K_UDCDimCI, 96); }
TK_UDCSDim::TK_UDCSDim() { CSSetClassAndImage(this, K_UDCSDimCI, 97); }
TK_UDCDRel::TK_UDCDRel() { CSSetClassAndImage(this, K_UDCDRelCI, 98); }
TK_UDCDCor::TK_UDCDCor() { CSSetClassAndImage(this, K_UDCDCorCI, 98); }
TK_UDCSDBlock::TK_UDCSDBlock() { CSSetClassAndImage(this, K_UDCSDBlockCI, 99); }
TK_UDERDBlock::TK_UDERDBlock() { CSSetClassAndImage(this, K_UDERDBlockCI, 40); }

bool K_IsCSClass(const TN_UDBase* obj, int classCode) {
  if (!obj) return false;
  const TN_UDClassRef* c = &obj->ClassType();
  switch (classCode) {
    case K_UDCDimCI: return c == &TK_UDCDIM::ClassRef;
    case K_UDCSDimCI: return c == &TK_UDCSDim::ClassRef || c == &TK_UDCDRel::ClassRef;
    case K_UDCDRelCI: return c == &TK_UDCDRel::ClassRef;
    case K_UDCDCorCI: return c == &TK_UDCDCor::ClassRef;
    case K_UDCSDBlockCI: return c == &TK_UDCSDBlock::ClassRef || c == &TK_UDERDBlock::ClassRef;
    case K_UDERDBlockCI: return c == &TK_UDERDBlock::ClassRef;
    default: return false;
  }
}

TK_UDCDIM* K_AsUDCDim(TN_UDBase* obj) {
  return K_IsCSClass(obj, K_UDCDimCI) ? static_cast<TK_UDCDIM*>(obj) : nullptr;
}
TK_UDCSDim* K_AsUDCSDim(TN_UDBase* obj) {
  return K_IsCSClass(obj, K_UDCSDimCI) ? static_cast<TK_UDCSDim*>(obj) : nullptr;
}
TK_UDCDRel* K_AsUDCDRel(TN_UDBase* obj) {
  return K_IsCSClass(obj, K_UDCDRelCI) ? static_cast<TK_UDCDRel*>(obj) : nullptr;
}
TK_UDCDCor* K_AsUDCDCor(TN_UDBase* obj) {
  return K_IsCSClass(obj, K_UDCDCorCI) ? static_cast<TK_UDCDCor*>(obj) : nullptr;
}
TK_UDCSDBlock* K_AsUDCSDBlock(TN_UDBase* obj) {
  return K_IsCSClass(obj, K_UDCSDBlockCI) ? static_cast<TK_UDCSDBlock*>(obj) : nullptr;
}

void K_RegisterCSClasses() {
  K_RegisterUDClass(K_UDCDimCI, TK_UDCDIM::ClassRef, "CDim");
  K_RegisterUDClass(K_UDCSDimCI, TK_UDCSDim::ClassRef, "CSDim");
  K_RegisterUDClass(K_UDCDCorCI, TK_UDCDCor::ClassRef, "CDCor");
  K_RegisterUDClass(K_UDCDRelCI, TK_UDCDRel::ClassRef, "CDRel");
  K_RegisterUDClass(K_UDCSDBlockCI, TK_UDCSDBlock::ClassRef, "CSDBlock");
  K_RegisterUDClass(K_UDERDBlockCI, TK_UDERDBlock::ClassRef, "ERDBlock");
  K_RegisterUDClassAncestry(TK_UDCDIM::ClassRef, &TK_UDRArray::ClassRef);
  K_RegisterUDClassAncestry(TK_UDCSDim::ClassRef, &TK_UDRArray::ClassRef);
  K_RegisterUDClassAncestry(TK_UDCDRel::ClassRef, &TK_UDCSDim::ClassRef);
  K_RegisterUDClassAncestry(TK_UDCDCor::ClassRef, &TK_UDRArray::ClassRef);
  K_RegisterUDClassAncestry(TK_UDCSDBlock::ClassRef, &TK_UDRArray::ClassRef);
  K_RegisterUDClassAncestry(TK_UDERDBlock::ClassRef, &TK_UDCSDBlock::ClassRef);
}
