// Objects held by lists: freeing the objects that the slots of a string
// list, a pointer list or an object array own (slots of 1000 or less hold
// numbers and are never freed), and TK_TStringsList, a pointer list of owned
// string lists. Owners of lists of objects free them through these.
#pragma once
#include <string_view>
#include <vector>

#include "platform/objects.h"
#include "platform/strings.h"

void K_FreeTStringsObjects(p3::TStringList* Strings);
void K_FreeTListObjects(p3::TList* List);
void K_FreeTObjectsArray(std::vector<p3::TObject*>& Objects, bool ClearArray);

// A pointer list of owned string lists.
class TK_TStringsList : public p3::TList {
public:
  TK_TStringsList() = default;
  TK_TStringsList(const TK_TStringsList&) = delete;
  TK_TStringsList& operator=(const TK_TStringsList&) = delete;
  ~TK_TStringsList() override { Clear(); }

  p3::TStringList* Lists(int I) const { return static_cast<p3::TStringList*>(Get(I)); }
  // I = -1 appends a new list first; returns the index of the list used.
  int AddString(int I, std::string_view Text);
  int AddStringObject(int I, std::string_view Text, void* Obj);
  void Clear() override;
  int GetTotalCount() const;
};
