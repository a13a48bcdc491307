// The line-layer action procedures and their registration table.
#include "raster/line_actions.h"

#include <cmath>

#include "comp/action_component.h"
#include "comp/map_layer.h"
#include "draw/tree_utils.h"
#include "geo/line_nodes.h"
#include "geo/lines_layer.h"
#include "geo/repeated_fragments.h"
#include "geo/segment_grid.h"
#include "geo/status_texts.h"
#include "platform/format.h"
#include "platform/text.h"
#include "raster/hooks.h"

namespace {

// A new folder "CObjects" in the data root.
TN_UDBase* NewCObjFolder(TN_UDBase* DataRoot) {
  auto* F = new TN_UDBase;
  F->ObjName = "CObjects";
  DataRoot->AddOneChildV(F);
  return F;
}

// Empties the lines and gives them the coordinate type.
void SetLCType(TN_ULines& L, int32_t LCType) {
  // The first call drops the items while WLCType still describes them; the second sets up the
  // empty lines under the new type.
  L.InitItems(0, 0);
  L.WLCType = LCType;
  L.InitItems(0, 0);
}

void SetLineLayerColors(TN_UDMapLayer* ML, int32_t Color, float Width) {
  // Accepts null, so callers can pass on the result of N_ActResultMapLayer unchecked.
  if (!ML) return;
  TN_CMapLayer* M = ML->GetStaticCMapLayer();
  M->MLPenColor = Color;
  M->MLPenWidth = Width;
  M->MLFillColor = -1;
}

}  // namespace

// Runs one operation from source lines to destination lines. It resolves the folder, the source
// and the destination, creates a missing destination, fills it by operation code, then shows it on
// request and writes the protocol. Each failed lookup ends the run with a status text before a
// destination is created or changed.
void N_ULinesAction1(void* ActionPart, TN_UDBase*& /*Comp*/, int32_t /*Aux*/) {
  static const char* const OperNames[] = {"",
                                          "Add Ulines",
                                          "Copy Coords",
                                          "Snap To Grid",
                                          "Remove Small Segms",
                                          "Remove Same Segms",
                                          "Remove Near Lines",
                                          "Smooth by Removing Points",
                                          "Not used now",
                                          "Not used now",
                                          "Not used now"};
  TN_CActionFields F(ActionPart);
  const int32_t Op = F.Operation();
  const std::string OperName = Op <= 10 ? OperNames[Op] : "Not used now";
  TN_UDBase* DataRoot = F.UDBase("CAUDBase1");
  if (!DataRoot) return N_ShowStatusText("No DataRoot");
  const std::string DstName = F.Str("CAStr2");
  if (DstName.empty()) return N_ShowStatusText("No Dst Name");
  TN_UDBase* Folder = N_ActCObjFolder(DataRoot);
  if (!Folder) {
    // Only operation 1 may create the folder, because its sources are passed as objects; the
    // others must find their source by name in an existing one.
    if (Op == 1) {
      Folder = NewCObjFolder(DataRoot);
    } else {
      Folder = F.UDBase("CAUDBase3");
      if (!Folder) return N_ShowStatusText("No CObjects Dir");
    }
  }
  const std::vector<TN_UDBase*> Sources = F.UDBases("CARArray2");
  TN_UDBase* Src = nullptr;
  std::string SrcName;
  // Operation 1 checks the first entry of the source list, or CAUDBase3 when the list is empty;
  // the other operations search the folder by name.
  if (Op == 1) {
    Src = !Sources.empty() ? Sources[0] : F.UDBase("CAUDBase3");
    SrcName = Src ? Src->ObjName.str() : std::string();
  } else {
    SrcName = F.Str("CAStr1");
    Src = N_GetUObjByName(Folder, SrcName);
  }
  auto* SrcL = dynamic_cast<TN_ULines*>(Src);
  if (!SrcL) return N_ShowStatusText("Bad " + SrcName);
  TN_UDBase* DstObj = N_GetUObjByName(Folder, DstName);
  auto* Dst = dynamic_cast<TN_ULines*>(DstObj);
  // A name already taken by another kind of object stops the run instead of adding a second object
  // under that name.
  if (DstObj && !Dst) return N_ShowStatusText("Bad " + DstName);
  int32_t LCType = SrcL->WLCType;
  if (Op == 1 || Op == 2) {
    // Submode 0 keeps the type of the source, 1 selects type 0, 3 follows an existing destination,
    // and everything else, including 3 without a destination, gives type 1.
    switch (F.SubMode()) {
      case 0:
        LCType = SrcL->WLCType;
        break;
      case 1:
        LCType = 0;
        break;
      case 3:
        LCType = Dst ? Dst->WLCType : 1;
        break;
      default:
        LCType = 1;
        break;
    }
  }
  // LCType takes effect here only for a new object; an existing destination can change its type
  // only in operations 2 and 3 below.
  if (!Dst) {
    Dst = TN_ULines::CreateOfType(LCType, "New");
    N_ActAddToFolder(Folder, Dst, DstName);
  }
  Dst->WComment = p3::HString(N_ActStamp(SrcName) + " ");
  if (Op == 1 || Op == 2)
    SetLineLayerColors(N_ActResultMapLayer(F.UDBase("CAUDBase2"), "ML" + DstName, N_mltLines, Dst), F.Int("CAInt1"),
                       float(F.Int("CAInt3")));
  // The values are taken from one string one after another, so the order of these reads is part of
  // the parameter format: the channel first, then D1, D2 and D3.
  TN_ActParStr Par(F.Str("CAParStr1"));
  const int32_t Channel = Par.IntOr(0);
  const double D1 = Par.Double(), D2 = Par.Double(), D3 = Par.Double();
  TN_ActProtocol Prot(F.ProtLevel(), OperName);
  Prot.Add(" Src ULines is " + N_ActPath(SrcL));
  Prot.Add(" Dst ULines is " + N_ActPath(Dst));
  switch (Op) {
    case 1: {
      // With flag 0x1000 the present items stay and the sources are appended to them.
      if (!(F.Flags() & 0x1000)) Dst->InitItems(1000, 10000);
      int32_t NumAdded = 0;
      std::string Comment = Dst->WComment.str();
      for (TN_UDBase* O : Sources) {
        auto* L = dynamic_cast<TN_ULines*>(O);
        // Entries that are not lines are passed over; the first entry was already checked above.
        if (!L) continue;
        Dst->CopyItems(*L, 0, -1);
        // The stamp already names the first source, so names are appended only from the second one
        // on: sources A and B give the stamp of A followed by "+ B".
        if (NumAdded++ > 0) Comment += "+ " + L->ObjName.str();
      }
      // With an empty list the single source came from CAUDBase3.
      if (Sources.empty()) Dst->CopyItems(*SrcL, 0, -1);
      Dst->WComment = p3::HString(Comment);
      Dst->CalcEnvRect();
      Prot.Add(Comment);
      break;
    }
    case 2:
    case 3:
      // Both names may lead to the same object. Changing its type would then empty the very lines
      // to be copied, so it is left alone.
      if (Dst != SrcL) {
        if (Dst->WLCType != LCType) SetLCType(*Dst, LCType);
        Dst->CopyContent(SrcL);
      }
      break;
    case 5:
      N_RemoveSameFragments(*SrcL, *Dst, Prot.List(), Prot.Level);
      break;
    case 6:
      N_RemoveNearLines(*SrcL, *Dst, Prot.List(), Prot.Level, D1);
      break;
    case 7: {
      // D1 to D3 are handed over in reverse order, and only the low byte of the flags goes along.
      // The result is shown as a percentage.
      const double Left = N_SmoothULines(*SrcL, *Dst, Prot.List(), F.Flags() & 0xFF, D3, D2, D1);
      N_ShowStatusText(p3::Format(" %.1f%s Points Remain", Left, "%"));
      break;
    }
    default:
      break;
  }
  // The hook is empty until a window part fills it, so it is tested before the call; the null
  // argument means the window gets no owner.
  if (F.Switches() == 1)
    if (const auto& View = N_ActionWindowHooks().ViewCObjLayer) View(Dst, nullptr);
  Prot.Write(Channel);
}

// Checks or joins lines within one folder. Source and destination are both looked up there by
// name, and a missing destination is created with the type of the source. Comp is needed only by
// operation 1, which keeps its crossing structure with the component between runs.
void N_ULinesAction2(void* ActionPart, TN_UDBase*& Comp, int32_t /*Aux*/) {
  static const char* const OperNames[] = {"",
                                          "Check Segments Crossings",
                                          "(Not Yet) Correct Crossings #1",
                                          "(Not Yet) Correct Crossings #2",
                                          "Check Node Lines Codes",
                                          "Combine Adjasent Lines"};
  TN_CActionFields F(ActionPart);
  const int32_t Op = F.Operation();
  const std::string OperName = Op <= 5 ? OperNames[Op] : "Not Yet";
  TN_UDBase* Folder = N_ActCObjFolder(F.UDBase("CAUDBase1"));
  if (!Folder) return N_ShowStatusText("No Coords Objects");
  const std::string DstName = F.Str("CAStr2");
  if (DstName.empty()) return N_ShowStatusText("No Dst Name");
  const std::string SrcName = F.Str("CAStr1");
  auto* Src = dynamic_cast<TN_ULines*>(N_GetUObjByName(Folder, SrcName));
  if (!Src) return N_ShowStatusText("Bad " + SrcName);
  TN_UDBase* DstObj = N_GetUObjByName(Folder, DstName);
  auto* Dst = dynamic_cast<TN_ULines*>(DstObj);
  if (DstObj && !Dst) return N_ShowStatusText("Bad " + DstName);
  if (!Dst) {
    Dst = TN_ULines::CreateOfType(Src->WLCType, "New");
    N_ActAddToFolder(Folder, Dst, DstName);
    Dst->WComment = p3::HString(N_ActStamp(SrcName) + " ");
  }
  if (Op == 1) {
    const int32_t Width = F.Int("CAInt3");
    // The crossings get a map layer of their own, with a pen width of 3 when none is given.
    SetLineLayerColors(N_ActResultMapLayer(F.UDBase("CAUDBase2"), "ML" + DstName, N_mltLines, Dst), F.Int("CAInt1"),
                       float(Width == 0 ? 3 : Width));
  }
  TN_ActParStr Par(F.Str("CAParStr1"));
  const int32_t Channel = Par.IntOr(0);
  // I2 and I3 must be read before D, since all of them come from the same string in turn.
  const int32_t I2 = Par.Int(), I3 = Par.Int();
  const double D = Par.Double();
  TN_ActProtocol Prot(F.ProtLevel(), OperName);
  switch (Op) {
    case 1: {
      Dst->InitItems(10, 0);
      // The structure stays with the component until its next run (or its
      // end); a procedure called without one frees it at once.
      TN_ActObjSlot Local;
      TN_ActObjSlot* Slot = N_ActKeptSlot(Comp, 1);
      if (!Slot) Slot = &Local;
      // The structure of the previous run goes first, so the slot does not hold two at once.
      Slot->Free();
      // The third value of the parameter string falls back to 100 when it is 0 or not set, and the
      // double after it to 0 when not set. S refers into the slot and is valid only while the slot
      // keeps the structure.
      auto& S = Slot->Make<std::unique_ptr<TN_StructSegms>>(
          N_CheckSegmsCrossings(*Src, Dst, I3 == 0 || I3 == N_NotAnInteger ? 100 : I3, D == N_NotADouble ? 0 : D,
                                Prot.List(), F.Flags() & 0xFF));
      const int32_t N = S->NumCrossings;
      N_ShowStatusText(p3::Format(" %d Crossings found", N));
      break;
    }
    case 4: {
      const int32_t N = N_CheckNodeLinesCodes(*Src, Prot.List(), Prot.Level);
      N_ShowStatusText(p3::Format("%s: %d Errors", OperName, N));
      break;
    }
    case 5: {
      // The joining below works in place on this copy, so a source under another name keeps its
      // lines.
      static_cast<TN_UCObjLayer*>(Dst)->CopyContent(Src);
      const int32_t N = N_CombineAdjacentLines(*Dst, I2 == N_NotAnInteger ? 0 : I2, Prot.List(), Prot.Level);
      N_ShowStatusText(p3::Format("%s: Total - %d Lines Combined", OperName, N));
      break;
    }
    default:
      break;
  }
  Prot.Write(Channel);
}

// Copies lines with optional snapping to a grid and optional removal of short segments. When both
// names are equal, the result is built in a temporary object and handed to the source at the very
// end, so the source can be read unchanged throughout.
void N_SnapULines(void* ActionPart, TN_UDBase*& /*Comp*/, int32_t /*Aux*/) {
  TN_CActionFields F(ActionPart);
  TN_UDBase* Folder = N_ActCObjFolder(F.UDBase("CAUDBase1"));
  if (!Folder) return N_ShowStatusText("SnapULines: No CoordsObjects Dir!");
  const std::string SrcName = F.Str("CAStr1"), DstName = F.Str("CAStr2");
  auto* Src = dynamic_cast<TN_ULines*>(N_GetUObjByName(Folder, SrcName));
  if (!Src) return N_ShowStatusText("SnapULines: No SrcULines!");
  const int32_t Flags = F.Flags(), Level = F.ProtLevel();
  const TFRect R = F.FRect("CAFRect");
  // The rectangle only carries two numbers: Left is the grid step, Top the segment length up to
  // which points are dropped.
  const double SnapDist = R.Left, MinSegmSize = R.Top;
  const bool InPlace = p3::SameText(SrcName, DstName);
  TN_ULines* Dst = nullptr;
  if (!InPlace) {
    TN_UDBase* DstObj = N_GetUObjByName(Folder, DstName);
    Dst = dynamic_cast<TN_ULines*>(DstObj);
    if (DstObj && !Dst) return N_ShowStatusText("SnapULines: Bad DstULines!");
  }
  int32_t LCType = 0;
  // Working in place leaves Dst null at this point, so operation 3 then gives type 0 rather than
  // the type of the source.
  switch (F.Operation()) {
    case 0:
      LCType = Src->WLCType;
      break;
    case 2:
      LCType = 1;
      break;
    case 3:
      LCType = Dst ? Dst->WLCType : 0;
      break;
    default:
      LCType = 0;
      break;
  }
  // Lines objects are counted, so the pointer gives back a reference instead of deleting.
  // ReleaseRef is given a base class pointer variable, hence the local O.
  std::unique_ptr<TN_ULines, void (*)(TN_ULines*)> Temp(nullptr, [](TN_ULines* L) {
    TN_UDBase* O = L;
    TN_UDBase::ReleaseRef(O);
  });
  if (InPlace) {
    Temp.reset(TN_ULines::CreateOfType(LCType, SrcName));
    // Takes the reference that the deleter of Temp gives back on return.
    ++Temp->RefCounter;
    Dst = Temp.get();
  } else if (!Dst) {
    Dst = TN_ULines::CreateOfType(LCType, "New");
    N_ActAddToFolder(Folder, Dst, DstName);
  } else if (Dst->WLCType != LCType) {
    SetLCType(*Dst, LCType);
  }
  const bool Snap = Flags & 0x10, RemoveSmall = Flags & 0x20;
  // Without snapping the small segments are read from the source itself;
  // the destination gets the copy only when it is kept as it is or snapped.
  std::unique_ptr<TN_ULines, void (*)(TN_ULines*)> Copy(nullptr, [](TN_ULines* L) {
    TN_UDBase* O = L;
    TN_UDBase::ReleaseRef(O);
  });
  TN_ULines* Input = Src;
  if (Snap || !RemoveSmall) {
    // Reserves 100 points per item as an estimate: 5000 for 50 items.
    Dst->InitItems(Src->WrkNumItems, 100 * Src->WrkNumItems);
    Dst->CopyContent(Src);
    // The grid starts at 0, 0 and has the same step in both directions.
    if (Snap) Dst->SnapToGrid(TDPoint{0, 0}, TDPoint{SnapDist, SnapDist});
    if (RemoveSmall) {
      // The snapped content in a copy; the destination is rebuilt from it.
      Copy.reset(TN_ULines::CreateLike(*Dst));
      ++Copy->RefCounter;
      Copy->CopyFields(Dst);
      Input = Copy.get();
    }
  }
  p3::TStringList Lines;
  const bool Detail = Level >= 2;
  int32_t NumOnePointLines = 0, NumRemovedPoints = 0, NumZeroSegments = 0, NumRemovedParts = 0, NumRemovedItems = 0;
  if (RemoveSmall) {
    // The destination is rebuilt item by item from the input.
    TN_ULines* In = Input;
    if (!Copy) {
      // The source's attributes and code dimensions, as its copy would have
      // them.
      Dst->WComment = Src->WComment;
      // Bits in N_cofNotStored keep the destination's value; all others come from the source.
      Dst->WFlags = (Src->WFlags & ~uint32_t(N_cofNotStored)) | (Dst->WFlags & N_cofNotStored);
      Dst->WAccuracy = Src->WAccuracy;
      Dst->WItemsCSName = Src->WItemsCSName;
      Dst->WCDimNames = Src->WCDimNames.Copy();
    }
    // Emptying the destination loses nothing, because In is the source or the separate copy.
    Dst->InitItems(In->WrkNumItems, In->NumElems());
    TN_ULinesItem Buf(Dst->WLCType);
    TN_DPArray Part;
    std::vector<TDPoint> Kept;
    const bool DropSmall = Flags & 0x40;
    for (int32_t i = 0; i < In->WrkNumItems; ++i) {
      const int32_t NumParts = In->GetNumParts(i);
      // An item without parts is left out and does not count as removed.
      if (NumParts == 0) continue;
      Buf.Init();
      for (int32_t p = 0; p < NumParts; ++p) {
        In->GetPartDCoords(i, p, Part);
        const int32_t N = Part.Length();
        if (N == 0) continue;
        if (N == 1) {
          ++NumOnePointLines;
          if (Detail) Lines.Add(p3::Format("OnePointLine: Item=%d Part=%d", i, p));
          // One-point parts are counted in either case, but dropped only with flag 0x40.
          if (DropSmall)
            ++NumRemovedParts;
          else
            Buf.AddPartDPoints(&Part[0], 1);
          continue;
        }
        // Distances run from the last kept point, not from the previous one, so small steps add
        // up. With a minimum of 1 and X values 0, 0.4, 0.8, 1.2, 1.5 the points 0.4 and 0.8 go,
        // 1.2 stays and 1.5 goes.
        Kept.assign(1, Part[0]);
        for (int32_t k = 1; k < N; ++k) {
          const TDPoint& Last = Kept.back();
          const double Dist = std::hypot(Part[k].X - Last.X, Part[k].Y - Last.Y);
          // The comparison is strict, so a minimum of 0 removes just repeated points.
          if (Dist > MinSegmSize) {
            Kept.push_back(Part[k]);
            continue;
          }
          ++NumRemovedPoints;
          if (Dist == 0) ++NumZeroSegments;
          if (Detail) Lines.Add(p3::Format("Small Segm: ItemI=%d PartI=%d PointI=%d (%.4g)", i, p, k, Dist));
        }
        if (Kept.size() > 1) {
          // The last kept point moves to the true end of the part, so the line still ends where it
          // did: 0, 1.2 from the example above becomes 0, 1.5.
          Kept.back() = Part[N - 1];
          Buf.AddPartDPoints(Kept.data(), int32_t(Kept.size()));
        } else if (DropSmall) {
          ++NumRemovedParts;
          // The part of a single-part item is not listed here, because the whole item is reported
          // below.
          if (Detail && NumParts > 1)
            Lines.Add(p3::Format("Small Part: ItemI=%d PartI=%d (%.4g)", i, p,
                                 std::hypot(Part[N - 1].X - Part[0].X, Part[N - 1].Y - Part[0].Y)));
        } else {
          // The whole part lies within the minimum distance of its first point; without flag 0x40
          // it survives as one segment between its two ends.
          const TDPoint Ends[2] = {Part[0], Part[N - 1]};
          Buf.AddPartDPoints(Ends, 2);
        }
      }
      // Reached when every part was dropped or empty; the item then has no counterpart in the
      // destination.
      if (Buf.NumParts == 0) {
        ++NumRemovedItems;
        if (Detail) {
          const TFRect& E = In->CItems[i].EnvRect;
          Lines.Add(
              p3::Format("Small Item: ItemI = %d (%.4g)", i, double(std::max(E.Right - E.Left, E.Bottom - E.Top))));
        }
        continue;
      }
      // After a removed item the numbers in the destination fall behind i, so the codes are taken
      // explicitly from item i of the input.
      Dst->PutItemWithCodes(Buf, -1, i, In);
    }
  }
  // Follows the last change to the items and precedes the handover to the source below.
  Dst->CalcEnvRect();
  Dst->ObjInfo = p3::HString(N_ActStamp(SrcName));
  if (InPlace) Src->AssignContentByRef(Dst);
  // Level 1 writes just the statistics; from level 2 the details collected on the way come before
  // them in the same list.
  if (Level != 0) {
    Lines.Add("SnapULines Statistics:");
    Lines.Add(p3::Format("  MinSegmSize = %.5g,  SnapDist = %.5g", MinSegmSize, SnapDist));
    Lines.Add(p3::Format("  NumOnePointLines = %d", NumOnePointLines));
    Lines.Add(p3::Format("  NumRemovedPoints = %.4d,  NumZeroSegments = %d", NumRemovedPoints, NumZeroSegments));
    Lines.Add(p3::Format("  NumRemovedParts  = %d,     NumRemovedItems = %d", NumRemovedParts, NumRemovedItems));
    N_ActWriteLines(F.Int("CAInt4"), Lines);
  }
}

// Procedures are found by these strings, so a function can be renamed freely as long as its string
// stays.
const std::vector<TN_ActionProcEntry> N_LineActionProcs = {
    {"ULinesAction1", &N_ULinesAction1},
    {"ULinesAction2", &N_ULinesAction2},
    {"SnapULines", &N_SnapULines},
};
