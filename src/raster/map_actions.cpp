// The grid, code, contour and map-copy action procedures and their
// registration table.
#include "raster/map_actions.h"

#include "base/not_set.h"
#include "comp/map_layer.h"
#include "draw/font_objects.h"
#include "draw/map_editor_state.h"
#include "draw/tree_utils.h"
#include "geo/contour_builder.h"
#include "geo/contours_layer.h"
#include "geo/line_nodes.h"
#include "geo/map_import.h"
#include "geo/lines_layer.h"
#include "geo/points_layer.h"
#include "geo/projections.h"
#include "geo/status_texts.h"
#include "geom/text_forms.h"
#include "platform/format.h"
#include "tree/record_array.h"
#include "tree/typed_values.h"

namespace {

// The grid parameters of CreateUDPoints and CreateULines from CAParStr1:
// channel, accuracy, step, origin.
struct GridPars {
  int32_t Channel, Accuracy;
  TDPoint Step, Origin;
  explicit GridPars(const TN_CActionFields& F) {
    // The same string is read field by field, so these statements must keep the order channel,
    // accuracy, step, origin; swapping two of them would give each the other's numbers.
    TN_ActParStr P(F.Str("CAParStr1"));
    Channel = P.IntOr(0);
    Accuracy = P.IntOr(0);
    Step = P.DPoint();
    Origin = P.DPoint();
  }
};

// The resulting-object line, then the protocol, into the channel.
void WriteGridProtocol(const TN_ActProtocol& Prot, int32_t Channel, const std::string& Name) {
  // The name line goes to the channel directly, not through the protocol object, so this test has
  // to come first to keep it out when the protocol is off.
  if (!Prot.On()) return;
  N_WriteToDebChannel(Channel, "    Resulting CObj is " + Name);
  Prot.Write(Channel);
}

// The coordinates object CAStr1 of the folder CAUDBase1, made by Make with
// the grid's accuracy when the folder has none of that name; nullptr once
// the status said why there is none.
template <class T, class MakeFn>
T* GridResultCObj(TN_CActionFields& F, const GridPars& G, MakeFn Make) {
  TN_UDBase* Folder = N_ActCObjFolder(F.UDBase("CAUDBase1"), true);
  if (!Folder) {
    N_ShowStatusText("No Coords Objects");
    return nullptr;
  }
  const std::string Name = F.Str("CAStr1");
  // The lookup goes by name alone and may find an object of another class. Obj and Res are kept
  // apart so that a name already taken can be told from a free one.
  TN_UDBase* Obj = N_GetUObjByName(Folder, Name);
  auto* Res = dynamic_cast<T*>(Obj);
  // Two cases share this message: the name belongs to an object that is not a T, or nothing was
  // found and there is no name to give a new object.
  if ((Obj && !Res) || (!Obj && Name.empty())) {
    N_ShowStatusText("Bad " + Name);
    return nullptr;
  }
  // Only a new object takes the grid's accuracy; one found in the folder keeps its own. The new
  // one joins the folder at once, before the caller looks at the operation.
  if (!Res) {
    Res = Make();
    Res->WAccuracy = G.Accuracy;
    N_ActAddToFolder(Folder, Res, Name);
  }
  return Res;
}

}  // namespace

// Finds or makes the points object whatever the operation is; only operation 1 adds nodes and
// labels. Flag 0x20 asks for a layer showing the points, 0x10 keeps the points already there, 0x40
// labels the nodes with coordinates, and 0x80 without 0x40 labels them with grid indexes.
void N_CreateUDPoints(void* ActionPart, TN_UDBase*& /*Comp*/, int32_t /*Aux*/) {
  TN_CActionFields F(ActionPart);
  const int32_t Op = F.Operation(), Flags = F.Flags();
  const GridPars G(F);
  auto* Points = GridResultCObj<TN_UDPoints>(F, G, [] { return new TN_UDPoints; });
  if (!Points) return;
  const std::string Name = F.Str("CAStr1");
  TN_UDBase* MapRoot = F.UDBase("CAUDBase2");
  // Unlike the label layer below, this one does not depend on the operation.
  if (Flags & 0x20)
    if (TN_UDMapLayer* ML = N_ActResultMapLayer(MapRoot, "ML" + Name + "(Points)", N_mltPoints, Points)) {
      TN_CMapLayer* M = ML->GetStaticCMapLayer();
      M->MLPenColor = F.Int("CAInt1");
      M->MLPenWidth = 1.0f;
      M->MLFillColor = F.Int("CAInt2");
    }
  TN_ActProtocol Prot(F.ProtLevel(), Op == 1 ? "Add Grid Nodes" : "Not Yet");
  if (Op == 1) {
    // Without 0x10 the items start afresh. With it the new nodes follow the old ones, so First has
    // to be taken after this line and before the nodes are added.
    if (!(Flags & 0x10)) Points->InitItems(100, 100);
    const int32_t First = Points->WrkNumItems;
    TPoint Size{0, 0};
    Points->AddGridPoints(F.FRect("CAFRect"), G.Origin, G.Step, &Size);
    Points->CalcEnvRect();
    // The low byte exceeds 63 exactly when bit 0x40 or 0x80 is set: 0x40 is 64 and passes, while
    // 0x30 is 48 and makes no labels.
    if ((Flags & 0xFF) > 63) {
      const bool Coords = Flags & 0x40;
      TN_UDMapLayer* ML =
          N_ActResultMapLayer(MapRoot, "ML" + Name + (Coords ? "(LabelsC)" : "(LabelsI)"), N_mltLabels, Points);
      if (ML) {
        // A format given in CAStr2 must take two floating-point values, X and then Y. The default
        // turns 12.34 and 5 into "12.3, 5.0". Index labels do not use it.
        const std::string Fmt = F.Str("CAStr2").empty() ? "%.1f, %.1f" : F.Str("CAStr2");
        const int32_t N = Size.X * Size.Y;
        TK_RArray* Texts = K_RCreateByTypeName("String", N, 0);
        for (int32_t j = 0; j < Size.Y; ++j)
          for (int32_t i = 0; i < Size.X; ++i) {
            // Texts run row by row: with Size.X of 5, column 2 of row 1 is k = 7. The node is read
            // back by the same k, so this order must match the one in which AddGridPoints adds
            // items; First skips the items that were there before.
            const int32_t k = i + j * Size.X;
            const TDPoint P = Points->GetItemPoint(First + k, 0);
            static_cast<K_PackedString*>(Texts->ElemPtr(k))
                ->Assign(Coords ? p3::Format(Fmt, P.X, P.Y) : p3::Format("%d,%d", i, j));
          }
        TN_CMapLayer* M = ML->GetStaticCMapLayer();
        M->MLTextColor = F.Int("CAInt1");
        M->MLBasePoint = TFPoint{0, 0};
        M->MLShift = TFPoint{2, 2};
        K_PutRArrayAt(M->MLTexts.Raw, Texts);  // the layer holds the new array's reference
        K_PutRArrayAt(M->MLNFont, N_CreateNFontRArray("Verdana", 9));
      }
    }
  }
  WriteGridProtocol(Prot, G.Channel, Name);
}

// Finds or makes the lines object as the points action does. Flag 0x20 chooses type 1 instead of
// 0, but only for a new object; one already in the folder keeps its type. The layer and the lines
// come with operation 1 only.
void N_CreateULines(void* ActionPart, TN_UDBase*& /*Comp*/, int32_t /*Aux*/) {
  TN_CActionFields F(ActionPart);
  const int32_t Op = F.Operation(), Flags = F.Flags();
  const GridPars G(F);
  auto* Lines =
      GridResultCObj<TN_ULines>(F, G, [Flags] { return TN_ULines::CreateOfType((Flags & 0x20) ? 1 : 0, "New"); });
  if (!Lines) return;
  const std::string Name = F.Str("CAStr1");
  TN_ActProtocol Prot(F.ProtLevel(), Op == 1 ? "Add Grid Lines" : "Not Yet");
  if (Op == 1) {
    if (TN_UDMapLayer* ML = N_ActResultMapLayer(F.UDBase("CAUDBase2"), "ML" + Name, N_mltLines, Lines)) {
      TN_CMapLayer* M = ML->GetStaticCMapLayer();
      M->MLPenColor = F.Int("CAInt1");
      // CAInt3 counts from zero here: 0 gives a width of 1, and 2 gives 3.
      M->MLPenWidth = float(F.Int("CAInt3") + 1);
      M->MLFillColor = -1;
    }
    // Flag 0x10 keeps the lines already in the object and adds the grid to them.
    if (!(Flags & 0x10)) Lines->InitItems(20, 0);
    const TFRect R = F.FRect("CAFRect");
    // Selects one of three ways of building the grid: grid lines, horizontal polylines or vertical
    // polylines. Another value adds nothing, yet the envelope is still recalculated and the
    // protocol written.
    switch (F.Switches()) {
      case 1:
        Lines->AddGridLines(R, G.Origin, G.Step);
        break;
      case 2:
        Lines->AddHorGridPolylines(R, G.Origin, G.Step);
        break;
      case 3:
        Lines->AddVertGridPolylines(R, G.Origin, G.Step);
        break;
      default:
        break;
    }
    Lines->CalcEnvRect();
  }
  WriteGridProtocol(Prot, G.Channel, Name);
}

// Puts a point at the middle of each contour's envelope. This is not the centre of mass and may
// lie outside a concave contour: an envelope of 10 to 30 by 0 to 8 gives (20, 4). Empty contours
// are skipped, so a point's index can be lower than its contour's; the code of dimension CAInt3 is
// carried over to the point.
void N_ContCenterPoints(void* ActionPart, TN_UDBase*& /*Comp*/, int32_t /*Aux*/) {
  TN_CActionFields F(ActionPart);
  TN_UDBase* First = F.UDBase("CAUDBase1");
  TN_UDBase* Second = F.UDBase("CAUDBase2");
  auto* Conts = dynamic_cast<TN_UContours*>(First);
  if (!Conts) return N_ShowStatusText(TN_UDBase::GetUName(First, 0) + "is not TN_UContours!");
  auto* Points = dynamic_cast<TN_UDPoints*>(Second);
  if (!Points) return N_ShowStatusText(TN_UDBase::GetUName(Second, 0) + "is not TN_UDPoints!");
  const int32_t N = Conts->WrkNumItems, Dim = F.Int("CAInt3");
  // The contour count is enough for the points, as a contour gives one at most.
  Points->InitItems(N, N);
  // Has to precede the loop, which takes the centres from the item envelopes.
  Conts->CalcEnvRect();
  for (int32_t i = 0; i < N; ++i) {
    if (Conts->CItems[i].FirstIndFlags & N_CItemEmpty) continue;
    const TFRect& E = Conts->CItems[i].EnvRect;
    // The edges are widened to double before the addition, so the sum is not rounded to single
    // precision.
    Points->AddOnePointItem(TDPoint{(double(E.Left) + E.Right) / 2, (double(E.Top) + E.Bottom) / 2},
                            Conts->GetItemDimCode(i, Dim));
  }
  Points->CalcEnvRect();
  Points->WItemsCSName = Conts->WItemsCSName;
  N_ShowStatusText("Center Points \"" + Points->ObjName.str() + "\" Created OK");
}

// Looks up the source and destination by name, then branches on the operation. Operations 1 and 2
// change codes in a new copy of the source, 3 assembles contours from the source lines, and 4
// copies the data and map trees to the destination root. Operations 5 and 6 convert the data copy
// in place, so they need 4 to have run, and a repeated run converts the coordinates again. The
// early returns skip the protocol write at the end.
void N_CObjAction(void* ActionPart, TN_UDBase*& /*Comp*/, int32_t /*Aux*/) {
  static const char* const OperNames[] = {"Empty",    "Move CObj Codes", "XOR CObj Codes", "Assemble Contours",
                                          "Copy Map", "AffConv Map",     "GeoProj Map",    "not yet"};
  TN_CActionFields F(ActionPart);
  const int32_t Op = F.Operation();
  const std::string OperName = OperNames[Op <= 7 ? Op : 7];
  TN_UDBase* DataRoot = F.UDBase("CAUDBase1");
  TN_UDBase* MapRoot = F.UDBase("CAUDBase2");
  TN_UDBase* DstRoot = F.UDBase("CAUDBase3");
  TN_UDBase* Folder = N_ActCObjFolder(DataRoot);
  if (!Folder) return N_ShowStatusText("No Coords Objects");
  const std::string SrcName = F.Str("CAStr1"), DstName = F.Str("CAStr2"), Coefs = F.Str("CAStr3");
  TN_ActParStr Par(F.Str("CAParStr1"));
  // Declarators are initialised from left to right, so the text holds the channel, I2, I3 and I4
  // in that order. Operations 1, 2 and 3 use I2, operation 1 also I3, and operation 6 uses I4.
  const int32_t Channel = Par.IntOr(0), I2 = Par.IntOr(0), I3 = Par.IntOr(0), I4 = Par.IntOr(0);
  TN_UDBase* Src = N_GetUObjByName(Folder, SrcName);
  TN_UDBase* Dst = N_GetUObjByName(Folder, DstName);
  auto* DstLayer = dynamic_cast<TN_UCObjLayer*>(Dst);
  if (Op == 1 || Op == 2) {
    if (!dynamic_cast<TN_UCObjLayer*>(Src)) return N_ShowStatusText("No SrcCObj");
    // The destination is a new object of the source's own class, filled from its fields. From here
    // on Dst and DstLayer mean this object, not one found earlier under the same name.
    Dst = K_CreateUDByClassCode(Src->CI());
    if (!Dst) return N_ShowStatusText("No SrcCObj");
    Dst->CopyFields(Src);
    N_ActAddToFolder(Folder, Dst, DstName);
    // The cast holds because the object was created by the class code of a source that passed the
    // check above.
    DstLayer = static_cast<TN_UCObjLayer*>(Dst);
  }
  TN_ActProtocol Prot(F.ProtLevel(), OperName, OperName + "...");
  // The paths are taken after the copying step, so for operations 1 and 2 the destination line
  // tells of the new object.
  Prot.Add("  Src CObj is " + N_ActPath(Src));
  Prot.Add("  Dst CObj is " + N_ActPath(Dst));
  // The copy of the data root in the destination root and its coordinates
  // folder (operations 5 and 6).
  auto CopiedCObjs = [&]() -> TN_UDBase* {
    // The copy is recognised by the data root's own name. Null comes back when there is no
    // destination root, no such copy, or no coordinates folder in it.
    TN_UDBase* Copy = DstRoot ? N_GetUObjByName(DstRoot, DataRoot->ObjName.str()) : nullptr;
    return Copy ? N_GetUObjByName(Copy, "CObjects") : nullptr;
  };
  switch (Op) {
    case 1:
      N_MoveCObjCodes(*DstLayer, I2, I3);
      break;
    case 2: {
      int32_t Total = 0;
      for (const std::string& Line : F.Strings("CARArray1")) {
        // The geometry layer's toggle writes the code line, the changed
        // items (level 2) and the count into the protocol.
        TN_ActParStr L(Line);
        // The first number of a line is passed as the last numeric argument and the second just
        // before it; I2 is common to all lines.
        const int32_t X = L.Int(), S = L.Int();
        Total += N_XORCObjCodes(*DstLayer, I2, S, X, Prot.List(), Prot.Level);
      }
      const std::string Res = p3::Format("%d Items XORed", Total);
      N_ShowStatusText(Res);
      Prot.Add(Res);
      break;
    }
    case 3: {
      const std::string MLName = "ML" + DstName;
      TN_UDMapLayer* ML = nullptr;
      // A layer is made only when the map root has none of this name. For one already there ML
      // stays null, and its colours and reference are left as they are.
      if (MapRoot && !N_GetUObjByName(MapRoot, MLName))
        ML = N_ActResultMapLayer(MapRoot, MLName, N_mltContours, nullptr);
      // A destination that is missing or of another class leads to a new contours object under the
      // same name.
      auto* Conts = dynamic_cast<TN_UContours*>(Dst);
      if (!Conts) {
        Conts = new TN_UContours;
        N_ActAddToFolder(Folder, Conts, DstName);
      }
      auto* Lines = dynamic_cast<TN_ULines*>(Src);
      if (!Lines) return N_ShowStatusText("SrcCObj is not ULines");
      N_LinesToContours(-1, I2, *Lines, *Conts);
      // The contours depend on their lines object for the rings, so it is set before the envelope
      // is calculated.
      Conts->SetLinesLayer(Lines);
      Conts->CalcEnvRect();
      Conts->WComment = p3::HString("Contours from " + SrcName);
      if (ML) {
        TN_CMapLayer* M = ML->GetStaticCMapLayer();
        // Here CAInt3 is the width itself, without the one that N_CreateULines adds.
        M->MLPenColor = F.Int("CAInt1");
        M->MLPenWidth = float(F.Int("CAInt3"));
        M->MLFillColor = F.Int("CAInt2");
        M->MLColorMode = 34;
        // The layer was made with a null object because the contours were not at hand yet; the
        // reference is filled in here.
        K_SetUDRefField(M->MLCObj.Raw, Conts, true);
      }
      const std::string Res = std::to_string(Conts->WrkNumItems) + " Contours Assembled";
      N_ShowStatusText(Res);
      Prot.Add(Res);
      break;
    }
    case 4: {
      if (!DstRoot) return N_ShowStatusText("No DstRoot");
      // Earlier copies go first, so a second run replaces them.
      auto CopyInto = [DstRoot](TN_UDBase* Root) -> TN_UDBase* {
        if (!Root) return nullptr;
        if (TN_UDBase* Old = N_GetUObjByName(DstRoot, Root->ObjName.str())) DstRoot->DeleteOneChild(Old);
        TN_UDBase* Copy = N_CreateSubTreeCopy(Root);
        DstRoot->AddOneChildV(Copy);
        return Copy;
      };
      // The data is copied before the map, because the copied layers are then pointed at objects
      // of this copy's folder.
      TN_UDBase* DataCopy = CopyInto(DataRoot);
      TN_UDBase* CObjsCopy = N_GetUObjByName(DataCopy, "CObjects");
      if (!CObjsCopy) return N_ShowStatusText("No CObjectsRoot");
      if (TN_UDBase* MapCopy = CopyInto(MapRoot))
        for (int32_t i = 0; i < MapCopy->DirLength(); ++i)
          if (auto* ML = dynamic_cast<TN_UDMapLayer*>(MapCopy->DirChild(i))) {
            TN_CMapLayer* M = ML->GetStaticCMapLayer();
            TN_UDBase* Old = M->MLCObj.Get();
            // The copied layer is switched to the object of the same name in the copied folder. It
            // ends up with a null reference if it had none or the folder has no such name.
            K_SetUDRefField(M->MLCObj.Raw, Old ? N_GetUObjByName(CObjsCopy, Old->ObjName.str()) : nullptr, true);
          }
      const std::string Res = "  Data,Map SubTrees copied to " + DstRoot->ObjName.str();
      N_ShowStatusText(Res);
      Prot.Add(Res);
      break;
    }
    case 5: {
      TN_UDBase* CObjs = CopiedCObjs();
      if (!CObjs) return N_ShowStatusText("No CObjectsRoot");
      if (Coefs.empty()) return N_ShowStatusText("No Aff Coefs");
      Prot.Add("  Map AffConverted Coefs: " + Coefs);
      // Coefs is const, so the scan gets a string of its own to work on.
      std::string Text = Coefs;
      TN_AffCoefs6 C;
      N_ScanAffCoefs6(Text, C);
      if (C.CXX == N_NotADouble) return N_ShowStatusText("Bad Aff Coefs");
      for (int32_t i = 0; i < CObjs->DirLength(); ++i) {
        auto* L = dynamic_cast<TN_UCObjLayer*>(CObjs->DirChild(i));
        // Contours are passed over because their rings come from a lines object, and lines layers
        // in this folder are converted in their own right.
        if (L && !dynamic_cast<TN_UContours*>(L)) L->AffConvCoords6(C);
      }
      N_ShowStatusText("  Map AffConverted");
      break;
    }
    case 6: {
      TN_UDBase* CObjs = CopiedCObjs();
      if (!CObjs) return N_ShowStatusText("No CObjectsRoot");
      if (Coefs.empty()) return N_ShowStatusText("No GeoProj Coefs");
      Prot.Add("  Map GeoProjected Coefs: " + Coefs);
      // Eight parameters (scale, latitudes, longitudes) and the type; the
      // prepared constants are marked not prepared.
      TN_GeoProjPar P;
      TN_ActParStr T(Coefs);
      // The pointers fix the reading order: the first number goes to GPScale, the eighth to
      // GPLonMax, and the type follows as a ninth value.
      for (double* V :
           {&P.GPScale, &P.GPLatMin, &P.GPLat1, &P.GPLat2, &P.GPLatMax, &P.GPLonMin, &P.GPLon0, &P.GPLonMax})
        *V = T.Double();
      P.GPType = T.Int();
      // The type comes last, so a text that ends too early is also refused here.
      if (P.GPType == N_NotAnInteger) return N_ShowStatusText("Bad GeoProj Par");
      P.GPConeN = N_NotADouble;
      for (int32_t i = 0; i < CObjs->DirLength(); ++i) {
        auto* L = dynamic_cast<TN_UCObjLayer*>(CObjs->DirChild(i));
        if (L && !dynamic_cast<TN_UContours*>(L)) L->GeoProjCoords(P, I4);
      }
      N_ShowStatusText("  Map GeoProjected");
      break;
    }
    default:
      break;
  }
  Prot.Write(Channel);
}

void N_ExportCObj(void* /*ActionPart*/, TN_UDBase*& /*Comp*/, int32_t /*Aux*/) {
  // The listing needs the objects-tree window, which nothing opens here.
  N_ShowStatusText("No ActiveVTreeFrame!");
}

void N_ChangeMLUObj(void* /*ActionPart*/, TN_UDBase*& /*Comp*/, int32_t /*Aux*/) {
  // The map layers come from the marked nodes of the objects-tree window,
  // which nothing opens here.
  N_ShowStatusText("No ActiveVTreeFrame!");
}

// Only carries the action's fields over to the import's parameters; CAParStr1 is passed on as
// text, not taken apart here.
void N_ImportMIF1(void* ActionPart, TN_UDBase*& /*Comp*/, int32_t /*Aux*/) {
  TN_CActionFields F(ActionPart);
  TN_MIFImportParams P;
  P.Flags = F.Flags();
  P.Color1 = F.Int("CAInt1");
  P.Color2 = F.Int("CAInt2");
  P.Kind = F.Str("CAStr1");
  P.Suffix = F.Str("CAStr2");
  P.FileName = F.Str("CAStr3");
  P.DataRoot = F.UDBase("CAUDBase1");
  P.MapRoot = F.UDBase("CAUDBase2");
  P.Params = F.Str("CAParStr1");
  N_ImportMIF(P);
}

// The table is filled during static initialisation, so a static initialiser in another source file
// must not count on its entries being there.
const std::vector<TN_ActionProcEntry> N_MapActionProcs = {
    {"ImportMIF1", &N_ImportMIF1},
    {"CreateUDPoints", &N_CreateUDPoints}, {"CreateULines", &N_CreateULines}, {"CObjAction", &N_CObjAction},
    {"ExportCObj", &N_ExportCObj},         {"ChangeMLUObj", &N_ChangeMLUObj}, {"ContCenterPoints", &N_ContCenterPoints},
};
