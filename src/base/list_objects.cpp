// Freeing the objects lists hold (their slots cleared too), and the list of
// owned string lists.
#include "base/list_objects.h"

#include <string>

// Destroyed objects' slots are cleared as well, so that no dangling pointer
// stays in a list that its owner keeps a moment longer.

void K_FreeTStringsObjects(p3::TStringList* Strings) {
  if (!Strings) return;
  for (int i = 0; i < Strings->Count(); ++i) {
    void* p = Strings->Objects(i);
    if (p3::IsObjectSlot(p)) delete static_cast<p3::TObject*>(p);
    Strings->PutObject(i, nullptr);
  }
}

void K_FreeTListObjects(p3::TList* List) {
  if (!List) return;
  for (int i = 0; i < List->Count(); ++i) {
    void* p = List->Get(i);
    if (p3::IsObjectSlot(p)) delete static_cast<p3::TObject*>(p);
    List->Put(i, nullptr);
  }
}

void K_FreeTObjectsArray(std::vector<p3::TObject*>& Objects, bool ClearArray) {
  for (p3::TObject*& p : Objects) {
    if (p3::IsObjectSlot(p)) delete p;
    p = nullptr;
  }
  if (ClearArray) Objects.clear();
}

int TK_TStringsList::AddString(int I, std::string_view Text) {
  if (I == -1) I = Add(new p3::TStringList);
  Lists(I)->Add(std::string(Text));
  return I;
}

int TK_TStringsList::AddStringObject(int I, std::string_view Text, void* Obj) {
  I = AddString(I, Text);
  p3::TStringList* l = Lists(I);
  l->PutObject(l->Count() - 1, Obj);
  return I;
}

void TK_TStringsList::Clear() {
  for (int i = 0; i < Count(); ++i) delete Lists(i);  // string lists are owned
  p3::TList::Clear();
}

int TK_TStringsList::GetTotalCount() const {
  int n = 0;
  for (int i = 0; i < Count(); ++i) n += Lists(i)->Count();
  return n;
}
