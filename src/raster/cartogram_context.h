// The preparation context of a cartogram shown in the component view window:
// on every activation the window's layers are prepared again (colours, hint
// texts, legend), the information texts of the map objects are their hint
// texts, and conserving keeps a private copy of the attribute records.
// K_ShowTIBLOMap (raster/ui/cartogram_view.h) gives it to the view window.
#pragma once
#include <cstdint>

#include "base/base_array.h"

class TK_RArray;
class TK_UDQzWCartWin;
struct TK_QzVAttrs;

class TK_PrepCartCompContext : public TK_PrepCompContext {
public:
  ~TK_PrepCartCompContext() override;
  uint8_t DrawFlag = 0;  // 1: the scales are kept (not rebuilt from the vectors)
  int32_t ColorPathInd = -1;
  int32_t Reserved = 0;
  // Attribute records (TK_QzVAttrs) replacing the layers' own: record 0 is
  // used; counted; nil: the layers' own.
  TK_RArray* AttrsArray = nullptr;
  TK_UDQzWCartWin* CartWin = nullptr;  // not counted: the owner keeps it

  // Prepares the window's layers with the attribute override, the draw flag
  // and the two integers.
  void PrepareComp() override;
  // AttrsArray becomes a private deep copy (of the layer 0's own attribute
  // record when there is no override), so later changes of the shared
  // records do not reach the conserved picture.
  void FreezeParams() override;
  // One text per map object of layer 0: the values-pattern text of its
  // element, or the element's caption + " - " + the absent-data caption.
  void BuildUserInfo(TN_SArray& AInfo) override;
  // Record 0 of the override, or nil.
  TK_QzVAttrs* Attrs() const;
  // Replaces the override (a counted reference is taken).
  void SetAttrsArray(TK_RArray* AArray);
};
