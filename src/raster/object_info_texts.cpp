// Object information texts: the kind-specific description, the fields as
// text and the system dump of a data-tree object.
#include "raster/object_info_texts.h"

#include "base/serial_io.h"
#include "base/text_buffer.h"
#include "codes/data_spaces.h"
#include "codes/data_vectors.h"
#include "codes/dimension_classes.h"
#include "codes/space_indexes.h"
#include "comp/component_base.h"
#include "comp/map_layer.h"
#include "draw/array_utils.h"
#include "draw/map_editor_state.h"
#include "geo/coded_layer.h"
#include "platform/format.h"
#include "platform/scope_exit.h"
#include "tree/paths.h"
#include "tree/record_object.h"
#include "tree/text_archive.h"
#include "tree/type_codes.h"

namespace {

// The class code of a plain data-tree object (a directory).
constexpr int PlainDirCI = 1;

std::string Header(const std::string& Kind, TN_UDBase* Obj) {
  return "***** Info about " + Kind + " \"" + Obj->ObjName.str() + "\":";
}

// References inside the current archive are written relative to it while
// the texts of this file are made.
void SetCurArchiveRefPrefix() {
  if (K_CurArchive) K_CurArchive->RefPath = p3::HString("CA:");
}

// An empty string for nil lets AddVectorInfo call it without a test: a vector with no code
// subspace then shows "()" behind an empty aliase.
std::string PathFromGlobRoot(TN_UDBase* Obj) {
  if (!Obj) return {};
  return Obj->GetPathFromRoot(K_MainRootObj, 0, 8 | 0x10);
}

// Climbs from the vector to its code subspace and on to the space of that subspace. Either link
// may be missing; the line is still written, with the aliase and the path left empty, so the text
// has the same number of lines for each vector.
void AddVectorInfo(TK_UDVector* V, p3::TStringList& Lines) {
  Lines.Add(Header("UDVector", V));
  Lines.Add(" Elements Type:  " + K_GetSPLTypeName(V->VElemType()));
  Lines.Add(" Number of Elements:  " + std::to_string(V->VLength()));
  TK_UDDCSSpace* SS = V->GetDCSSpace();
  TK_UDDCSpace* S = SS ? SS->GetDCSpace() : nullptr;
  Lines.Add(" Codes SubSpace Aliase: " + (SS ? SS->ObjAliase.str() : std::string()) + "  (" + PathFromGlobRoot(SS) +
            ")");
  Lines.Add(" Codes   Space  Aliase: " + (S ? S->ObjAliase.str() : std::string()) + "  (" + PathFromGlobRoot(S) + ")");
}

}  // namespace

// Both lines are written even when no code dimension is found; the name is then empty. The lines
// are appended, so one description can call this twice, as the relation branch does for its
// primary and secondary side.
void N_AddCSDimInfo(const TK_RArray* CSDim, p3::TStringList& Lines) {
  TN_UDBase* CDim = K_GetCSDimCDim(CSDim);
  Lines.Add(" Number of Elements:   " + std::to_string(TK_RArray::ALength(CSDim)));
  Lines.Add(" Codes Dimension Name: " + (CDim ? CDim->ObjName.str() : std::string()));
}

void N_AddUObjSysInfo(TN_UDBase* Obj, p3::TStringList& Lines) {
  if (!Obj) {
    Lines.Add("  UObj is nil");
    return;
  }
  Obj->AddDumpToStrings(Lines, 0);
  Lines.Add("");
}

// Picks the text by a chain of type tests in which the first match wins, then adds the parts
// common to the kinds: the info text, an empty line and, on request, the dump.
void N_UObjInfoLines(TN_UDBase* Obj, p3::TStringList& Lines) {
  if (!Obj) return;
  Lines.Clear();
  Lines.Add("");
  // The order of the tests matters: a component is itself a TK_UDRArray, so the component branches
  // have to stand before the plain record-array branch near the end, which would otherwise take
  // them.
  if (auto* Layer = dynamic_cast<TN_UCObjLayer*>(Obj)) {
    Lines.Add(Header("CoordsObj Layer", Obj));
    Layer->AddStatInfoToStrings(Lines, 0);
  } else if (auto* ML = dynamic_cast<TN_UDMapLayer*>(Obj)) {
    // The params' text replaces the lines; the header goes above it.
    SetCurArchiveRefPrefix();
    TK_SerialTextBuf SBuf;
    K_SaveSPLDataToSTBuf(ML->GetCurCMapLayer(), K_GetSPLTypeCode("TN_CMapLayer"), SBuf, ML, ML->ObjName.str());
    SBuf.SaveToFile({});
    // This assignment also drops the empty line added at the start, so a map layer's text begins
    // directly with its header.
    Lines = SBuf.Lines;
    Lines.Insert(0, Header("Map Layer", Obj));
  } else if (auto* Comp = dynamic_cast<TN_UDCompBase*>(Obj)) {
    Lines.Add(Header("Component", Obj));
    const int CI = Obj->CI();
    Lines.Add("  Component Type is  " + K_UDClassNames[CI] + " (" + Obj->ClassName() + ")");
    const TN_RCompBase* P = Comp->GetCurParams();
    // Without current parameters the comment counts as empty, and neither it nor its separating
    // empty line is written.
    const std::string Comment = P ? P->CCompBase.CBComment.Str() : std::string();
    if (!Comment.empty()) {
      Lines.Add(Comment);
      Lines.Add("");
    }
  } else if (auto* CDim = dynamic_cast<TK_UDCDIM*>(Obj)) {
    Lines.Add(Header("Codes Dimension Obj", Obj));
    Lines.Add(" Number of Elements:  " + std::to_string(CDim->ElemCount()));
  } else if (dynamic_cast<TK_UDCSDim*>(Obj)) {
    Lines.Add(Header("Codes SubDimension Obj", Obj));
    N_AddCSDimInfo(static_cast<TK_UDRArray*>(Obj)->R.get(), Lines);
  } else if (dynamic_cast<TK_UDCDCor*>(Obj)) {
    Lines.Add(Header("Codes SubDimensions Relation Obj", Obj));
    Lines.Add("  Primary SubDimension:");
    N_AddCSDimInfo(K_GetCDCorPrimary(Obj), Lines);
    Lines.Add("  Secondary SubDimension:");
    N_AddCSDimInfo(K_GetCDCorSecondary(Obj), Lines);
  } else if (auto* Block = dynamic_cast<TK_UDCSDBlock*>(Obj)) {
    Lines.Add(Header("Data Block Obj", Obj));
    const TK_RArray* RA = Block->R.get();
    // The rows and columns dimensions are independent: a block may have one, both or neither, and
    // its own array is described in each case.
    if (const TK_RArray* Rows = K_GetDBlockRowsCSDim(RA)) {
      Lines.Add("  Rows Codes SubDimension:");
      N_AddCSDimInfo(Rows, Lines);
    }
    if (const TK_RArray* Cols = K_GetDBlockColsCSDim(RA)) {
      Lines.Add("  Columns Codes SubDimension:");
      N_AddCSDimInfo(Cols, Lines);
    }
    N_AddRArrayInfo(RA, Lines);
  } else if (auto* Vector = dynamic_cast<TK_UDVector*>(Obj); Vector && !dynamic_cast<TK_UDDCSSpace*>(Obj)) {
    // A code subspace also passes the vector cast, so the condition above excludes it explicitly
    // and leaves it to the later branches.
    AddVectorInfo(Vector, Lines);
  } else if (auto* RAObj = dynamic_cast<TK_UDRArray*>(Obj)) {
    Lines.Add(Header("UDRArray", Obj));
    N_AddRArrayInfo(RAObj->R.get(), Lines);
  } else if (Obj->CI() == PlainDirCI) {
    Lines.Add(Header("directory", Obj));
    Lines.Add(p3::Format("      %d Child Object(s)", Obj->DirLength()));
  } else {
    Lines.Add(Header("unknown object", Obj));
    Lines.Add(std::string("Class Name = ") + Obj->ClassName());
  }
  if (!Obj->ObjInfo.empty()) Lines.Add("ObjInfo: " + Obj->ObjInfo.str());
  Lines.Add("");
  if (N_MEGlobObj && N_MEGlobObj->AddSysInfoToInfo) N_AddUObjSysInfo(Obj, Lines);
}

void N_UObjFieldsTextLines(TN_UDBase* Obj, p3::TStringList& Lines) {
  SetCurArchiveRefPrefix();
  // The text mode is a global shared with other writers. The scope guard puts the old flags back
  // on return and also when the writer throws.
  const uint16_t SavedFlags = K_TextModeFlags;
  p3::ScopeExit restore([&] { K_TextModeFlags = SavedFlags; });
  // Just the skip-zeros bit is changed, the other mode bits keep their values. Without a map
  // editor state the zeros are skipped.
  if (N_MEGlobObj && N_MEGlobObj->FullTextDump)
    K_TextModeFlags &= uint16_t(~K_txmSkipZeros);
  else
    K_TextModeFlags |= K_txmSkipZeros;
  TK_SerialTextBuf SBuf;
  K_SaveFieldsToText(Obj, SBuf);
  SBuf.SaveToFile({});
  // Assigned last, so when the writer throws the caller's lines are still the old ones.
  Lines = SBuf.Lines;
}

void N_UObjSysInfoLines(TN_UDBase* Obj, p3::TStringList& Lines) {
  N_AddUObjSysInfo(Obj, Lines);
  // For nil the call above has already written its line; here the test protects the access to the
  // info text.
  if (Obj && !Obj->ObjInfo.empty()) Lines.Add("Info: " + Obj->ObjInfo.str());
}
