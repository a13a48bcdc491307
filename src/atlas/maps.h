// Map descriptions (base maps with their colour-fill layer descriptions),
// web cartogram windows with one cartogram layer per shown vector, and
// cartogram groups: how a vector is attached to a cartogram window, how its
// layers are prepared for drawing (map-object colours, hint texts, legend)
// and the hint texts of the map objects. The importers create cartogram
// windows here; the publishers and the map view read them.
//
// Record fields read and written here (byte offsets, types in
// data/spl/K_AtlasTypes.spl):
//   TK_QzMapDescr         4 map component (until the drawing components
//                         exist: any object standing for the map),
//                         12 parameter set (record-array object, TK_QzMapParams)
//   TK_QzMapParams        4 current parameter-set name, 12 legend blocks
//   TK_QzMapLegBlock      0, 4 headers, 8 row texts, 12 row colours
//   TK_QzMLDColorFill     0 record type of new layers, 4 data correspondences,
//                         8 legend block index, 20 hint texts vector (String),
//                         24 colours vector (Color), both on the subspace of
//                         the map objects
//   TK_QzMLDataCorr       8 correspondence: a projection of a data space
//                         onto the map objects' space (nil: same space)
//   TK_QzWebCartWin       0, 4 captions, 8 title, 16 window identifier,
//                         28 map description, 32 parameter-set name
//   TK_QzCartLayer1       0 layer description, 4 correspondence, 8, 12
//                         legend headers, 24 vector, 28 attribute object,
//                         32 attribute record index
//   TK_QzWebCartGroupWin  28 first window identifier
// A map description's children are its layer descriptions; a cartogram
// window's children are its layers, one per layer description in use.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "atlas/special_values.h"
#include "atlas/web_windows.h"
#include "codes/data_vectors.h"

class TK_UDQzMapDescr : public TK_UDQzWBase {
public:
  N_UD_CLASS(TK_UDQzMapDescr)
  TK_UDQzMapDescr();  // class code 198, image 74
  bool CanAddChildOfClass(int sysType) override { return sysType == K_msdMLDColorFills; }
};

// A layer description: how one layer of the map is coloured.
class TK_UDQzMLDescr : public TK_UDQzWBase {
public:
  const TN_UDClassRef& ClassType() const override { return ClassRef; }
  static const TN_UDClassRef ClassRef;
  // Prepares a cartogram layer of this description (the layer object holds
  // the layer record). Attrs replaces the layer's own attribute record when
  // given; without keepScale the attribute record's scale is rebuilt from
  // the vector with the colour path index. True when the layer was coloured.
  virtual bool PrepMapLayer(TK_UDRArray* layer, TK_QzVAttrs* attrs, int32_t reserved, int32_t colorPathInd,
                            bool keepScale) {
    return false;
  }
};

// Colour fill: every map object takes the class colour of its element.
// Failures (wrong layer type, no attribute record, no colours vector, no
// parameter set) show a warning and change nothing.
class TK_UDQzMLDColorFill : public TK_UDQzMLDescr {
public:
  N_UD_CLASS(TK_UDQzMLDColorFill)
  TK_UDQzMLDColorFill();  // class code 199, image 75
  bool PrepMapLayer(TK_UDRArray* layer, TK_QzVAttrs* attrs, int32_t reserved, int32_t colorPathInd,
                    bool keepScale) override;
};

class TK_UDQzWCartLayer : public TK_UDQzWBase {
public:
  N_UD_CLASS(TK_UDQzWCartLayer)
  TK_UDQzWCartLayer();  // class code 202, image 24
};

class TK_UDQzWCartWin : public TK_UDQzWBase {
public:
  N_UD_CLASS(TK_UDQzWCartWin)
  TK_UDQzWCartWin();  // class code 200, image 67

  // Attaches a vector: the first layer description and correspondence of
  // the map description that reach at least one element of the vector's
  // subspace choose the layer (made when the window has none for that
  // description). A vector newly shown by layer 0 sets the window's
  // captions, parameter-set name, title (and an empty alias). False for
  // anything but a vector and for a vector no layer description reaches.
  bool AddChildToSubTree(const TN_DirEntryPar* entry, int flags = 0) override;
  bool CanAddChildOfClass(int sysType) override { return sysType == K_msdQzVectors; }
  // Flag 1: a clone of the window holding clones of its layers.
  TN_UDBase* CloneSubTree(int flags) override;

  TN_UDBase* MapDescr() const;
  // Layer i (nil when missing or not a record-array object).
  TK_UDRArray* GetLayer(int32_t index) const;
  TK_UDVector* GetLayerVector(int32_t index) const;
  TK_UDRArray* GetLayerVAttrs(int32_t index) const;
  // The first record of the first record-array object in the folder
  // "QzRCSAttrs" of the code space of layer i's vector; nil when missing.
  void* GetRCSAttrs(int32_t index) const;
  // The parameter set's current name becomes the window's parameter-set
  // name and every layer is prepared by its description; the last result.
  // Without a parameter set a warning and false.
  bool PrepCartLayers(TK_QzVAttrs* attrs = nullptr, bool keepScale = false, int32_t colorPathInd = -1,
                      int32_t reserved = 0);
  // The legend of layer 0 as its preparation left it in the parameter set's
  // legend block: the header, each row's text and colour; false when the
  // layer, its description or the block is missing.
  bool LegendOf(std::string& header, std::vector<std::string>& texts, std::vector<int32_t>& colors) const;
};

// Holds cartogram windows; the first window added gives the group its first
// window identifier, deleting the last one clears it.
class TK_UDQzWCartGroupWin : public TK_UDQzWBase {
public:
  N_UD_CLASS(TK_UDQzWCartGroupWin)
  TK_UDQzWCartGroupWin();  // class code 201, image 68
  bool AddChildToSubTree(const TN_DirEntryPar* entry, int flags = 0) override;
  // A group still without a first window identifier takes that of its first
  // window. For whoever names a window after adding it (the table imports
  // add a cartogram window and only then set its identifier), so the group
  // does not keep the empty identifier the window had when it was added.
  void TakeFirstWinID();
  bool CanAddChildOfClass(int sysType) override { return sysType == K_msdWebCartWins; }

protected:
  void ChildDeleted(int index, int countBefore) override;
};

// A new cartogram window (one TK_QzWebCartWin record, defaults) on the map
// description; nil when the object is no map description.
TK_UDQzWCartWin* K_CreateWebCartWin(TN_UDBase* mapDescr);
// The same with the reason of a refusal (CP1251), as new objects of system
// type 8 are made.
TN_UDBase* K_CartWinFromMapDescr(TN_UDBase* mapDescr, std::string& msg);
// The map of a map description (field 4) and its attribute vector (the
// colours vector of its first layer description); nil when missing.
TN_UDBase* K_GetMapDescrMap(TN_UDBase* mapDescr);
TK_UDVector* K_GetMapDescrAttrVector(TN_UDBase* mapDescr);

// Hint texts of the map objects of layer 0 (one per position of the colours
// vector's subspace): an element of the vector's code space shows the values
// pattern of its value, or, without a value, its caption (attribute element
// captions, else the space's names) + " - " + the absent-data caption; a map
// object shows the text of the element the layer's correspondence gives it
// (empty for none). Attrs replaces the layer's attribute record when given.
// False (texts cleared) when the window has no complete layer 0.
bool K_BuildCartHintTexts(TK_UDQzWCartWin* win, const TK_QzVAttrs* attrs, std::vector<std::string>& texts);

// The code space of a cartogram window: that of its first layer's vector
// (nil for anything else).
TN_UDBase* K_GetCartWinCSpace(TN_UDBase* win);

// Registers classes 198 to 202 and installs K_GetCartWinCSpace for the
// sub-tree scan.
void K_RegisterQzMapClasses();
