// The text box, its working object and the paragraph box (see
// text_boxes.h).
#include "comp/text_boxes.h"

#include <cmath>
#include <cstring>

#include "codes/data_vectors.h"
#include "comp/map_layer.h"
#include "comp/table_component.h"
#include "comp/text_blocks.h"
#include "draw/canvas.h"
#include "draw/context.h"
#include "draw/font_objects.h"
#include "geo/points_layer.h"
#include "geom/affine.h"
#include "geom/points.h"
#include "platform/text.h"
#include "tree/record_array.h"
#include "tree/record_object.h"
#include "tree/typed_values.h"

// Implements two text components and registers them together with the table. The text box expands
// macros into its text and lets TN_TBVisualRepr split it into words, place them in rows and draw
// them through a label layer in a working subtree. That object's calls build on each other:
// BuildSubTree makes the vectors, LayoutTokens fills them and finds the rows, PlaceTokens adds an
// anchor for each word and DrawTokens draws the layer. The paragraph box converts its HTML source
// into blocks when the source has changed, then has them laid out and drawn by the context.
const TN_UDClassRef TN_UDTextBox::ClassRef = {"TN_UDTextBox", &TN_UDTextBox::NewInstance};
const TN_UDClassRef TN_UDParaBox::ClassRef = {"TN_UDParaBox", &TN_UDParaBox::NewInstance};

// P must be zeroed or hold a valid record, because its old strings, array and font reference are
// released rather than ignored.
void N_InitCTextBox(TN_CTextBox& P, int32_t TextColor, uint8_t HorType, float LineSpacing, float LayoutWidth) {
  // The record's own strings and arrays are released first.
  P.TBText.Assign({});
  P.TBSrcText.Assign({});
  TK_RArray::ARelease(P.TBAuxLines.Get());
  if (TN_UDBase* F = P.TBFont.Get()) {
    // The field is emptied before the reference is given up, so it does not point at an object
    // that may be gone.
    K_PutUDRefAt(P.TBFont.Raw, nullptr);
    TN_UDBase::ReleaseRef(F);
  }
  std::memset(&P, 0, sizeof P);
  P.TBTextColor = TextColor;
  P.TBHorType = HorType;
  P.TBLineSpacing = LineSpacing;
  P.TBLayoutWidth = LayoutWidth;
  P.TBFontScale = 1.0f;
  P.TBSrcText.Assign("TextBox Sample Text");
}

// ---------------------------------------------------------------- text box

TN_UDTextBox::TN_UDTextBox() {
  // Replaces only the class code bits, keeps the other flags set by the base class and adds the
  // component bit.
  ClassFlags = (ClassFlags & ~K_UDClassCodeMask) | uint32_t(N_UDTextBoxCI) | N_CompClassBit;
  ImgInd = 44;
  CompKindFlags = 3;
}

void TN_UDTextBox::SetDefParams() {
  TN_UDCompVis::SetDefParams();
  TN_RTextBox* P = GetStaticParams();
  if (!P) return;
  N_InitCTextBox(P->CTextBox, 0, 0, 0, 100.0f);
  P->CCompBase.CBFlags1 |= N_cbfNoPanel;
  P->CTextBox.TBFlags = 15;
  K_PutRArrayAt(P->CTextBox.TBAuxLines.Raw, K_RCreateByTypeName("TN_AuxLine", 1, 1));
}

void TN_UDTextBox::BeforeAction() {
  TN_GlobCont* G = GCont;
  TN_RTextBox* P = GetCurParams();
  if (!G || !P) return;
  TN_CTextBox& T = P->CTextBox;
  std::string Text;
  ExpandMacroText(T.TBSrcText.Str(), "TBProc", (T.TBFlags & N_tbfSPLMacros) && SPLUnit, Text);
  // The expanded text is stored apart from the source, which keeps its macros for the next run.
  // LayoutTokens reads TBText, so this must come first.
  T.TBText.Assign(Text);
  if (G->GCOutMode == N_omHTML || G->GCHTMLOut) {
    if (G->GCHTMLSL) G->GCHTMLSL->Add("<p>" + Text + "</p>");
    return;
  }
  TN_OCanvas* C = G->DstOCanv;
  if (!G->GCDrawOnCanvas || !C) return;
  G->DrawCPanel(P->CPanel.Get(), CompPixRect, CompIntPixRect);
  SetUserCoords();
  // Pixels per LSU; a canvas without a positive value counts as 1, which also keeps the divisions
  // below valid.
  const double K = C->LineLSUPix > 0 ? C->LineLSUPix : 1.0;
  // The rect is inclusive, hence the + 1: Left 10 and Right 109 are 100 pixels, or 50 LSU at K =
  // 2.
  if (T.TBFlags & N_tbfWidthFromRect) T.TBLayoutWidth = float((CompIntPixRect.Right - CompIntPixRect.Left + 1) / K);
  if (T.TBFlags & N_tbfHeightFromRect) T.TBLayoutHeight = float((CompIntPixRect.Bottom - CompIntPixRect.Top + 1) / K);
  TN_UDBase* Dir = GetRunTimeDataDir(true);
  Dir->ClassFlags |= K_SkipSelfSaveBit;
  TN_CanvasTextMetrics M(*C);
  TN_TBVisualRepr V(this, &T, M);
  V.GCont = G;
  V.LayoutWidth = double(T.TBLayoutWidth.Get()) * K;
  V.LayoutHeight = double(T.TBLayoutHeight.Get()) * K;
  V.BuildSubTree(Dir);
  V.LayoutTokens();
  TN_CompCoords& CC = P->CCoords;
  bool Resized = false;
  if (!(T.TBFlags & N_tbfKeepWidth)) {
    // The size is copied, changed and written back, so the other coordinate keeps its value.
    TFPoint S = CC.CCSize;
    // Pixels become user-scale units: 300 pixels at a coefficient of 2 give 150. A zero
    // coefficient counts as 1.
    S.X = float(V.ResWidth / (G->ScaleCoefX != 0 ? G->ScaleCoefX : 1.0));
    CC.CCSize = S;
    CC.CCSizeUnitX = 6;
    Resized = true;
  }
  if (!(T.TBFlags & N_tbfKeepHeight)) {
    TFPoint S = CC.CCSize;
    S.Y = float(V.ResHeight / (G->ScaleCoefY != 0 ? G->ScaleCoefY : 1.0));
    CC.CCSize = S;
    CC.CCSizeUnitY = 6;
    Resized = true;
  }
  // The coordinates are set again for the new size before CompIntPixRect and P2U are used to place
  // the words.
  if (Resized) SetUserCoords();
  V.PlaceTokens(CompIntPixRect, C->P2U);
  V.DrawTokens();
  DrawAuxLine(T.TBAuxLines.Get());
}

// ---------------------------------------------------------------- TN_TBVisualRepr

TN_TBVisualRepr::TN_TBVisualRepr(TN_UDCompBase* AComp, TN_CTextBox* AParams, TN_TextMetrics& M)
    : Comp(AComp), Params(AParams ? AParams : &OwnParams), M_(M) {
  // Without a component the context stays null until the caller sets it.
  if (Comp) GCont = Comp->GCont;
}

void TN_TBVisualRepr::BuildSubTree(TN_UDBase* Dir) {
  WorkDir = Dir;
  // Without a directory no vectors are made, and a new object can then still be used to measure
  // text.
  if (!Dir) return;
  Dir->ClearChilds();
  // The words and their fonts are vectors (record arrays of one value
  // array) that the label layer reads item by item.
  TK_UDVector* Words = K_CreateUDVector("TBTokens", 0, nullptr, K_GetSPLTypeCode("String"));
  TK_UDVector* Fonts = nullptr;
  if (Params->TBFlags & N_tbfFontPerWord) Fonts = K_CreateUDVector("TBFonts", 0, nullptr, K_GetSPLTypeCode("TN_NFont"));
  auto* Points = new TN_UDPoints;
  Points->ObjName = "TBTPoints";
  TN_UDMapLayer* Layer = N_CreateMapLayer(Points, N_mltLabels);
  Dir->AddOneChild(Words);
  if (Fonts) Dir->AddOneChild(Fonts);
  Dir->AddOneChild(Points);
  Dir->AddOneChild(Layer);
  TN_CMapLayer* M = Layer->GetStaticCMapLayer();
  K_SetUDRefField(M->MLAttrUObj.Raw, Params->TBFont.Get(), true);
  M->MLTextColor = Params->TBTextColor.Get();
  M->MLBasePoint = TFPoint{0, 0};
  K_SetUDRefField(M->MLVect[0].Raw, Words, true);
  // Null when the words share one font.
  K_SetUDRefField(M->MLVect[2].Raw, Fonts, true);
  // Plain pointers to children of Dir: they hold only while Dir keeps those children, so clearing
  // it calls for a new BuildSubTree.
  tokensObj_ = Words;
  fontsObj_ = Fonts;
  pointsObj_ = Points;
}

void TN_TBVisualRepr::LayoutTokens(bool MeasureOnly) {
  ODL = TN_OneDimLayout{};
  ODL.Elems.reserve(20);
  Tokens.clear();
  // With one font per word the words are measured in the font record they
  // are drawn in.
  if (Params->TBFlags & N_tbfFontPerWord)
    M_.SelectWordFont(dynamic_cast<TN_UDLogFont*>(Params->TBFont.Get()), Params->TBFontScale);
  else
    M_.SelectUDFont(dynamic_cast<TN_UDLogFont*>(Params->TBFont.Get()), Params->TBFontScale);
  const std::string S = Params->TBText.Str();
  const size_t n = S.size();
  auto addWord = [&](const std::string& W) {
    TN_ODLElem E;
    E.SlotWidth = E.OwnWidth = float(M_.TextWidth(W));
    ODL.Elems.push_back(E);
    Tokens.push_back(W);
  };
  auto addToken = [&](std::string W) {
    while (!W.empty() && W.back() == ' ') W.pop_back();
    // A break counts only as a token of its own, in lower case and set off by spaces or line ends.
    if (p3::Trim(W) == "<br>") {
      // The break marks the word before it. If there is none, or it is marked already, an empty
      // word carries the mark: "a <br> <br> b" gives "a" marked, an empty word marked, then "b".
      if (!ODL.Elems.empty() && !(ODL.Elems.back().Flags & 1)) {
        ODL.Elems.back().Flags |= 3;
      } else {
        addWord({});
        ODL.Elems.back().Flags |= 3;
      }
      return;
    }
    addWord(W);
  };
  size_t p = 0;
  while (p < n && S[p] == ' ') ++p;
  size_t start = p;
  for (; p < n; ++p) {
    const char c = S[p];
    // Each further space in a run yields an empty word, so two spaces between "a" and "b" give
    // three words.
    if (c == ' ') {
      addToken(S.substr(start, p - start));
      start = p + 1;
    } else if (c == '\r') {
      addToken(S.substr(start, p - start));
      if (!ODL.Elems.empty()) ODL.Elems.back().Flags |= 1;
      // Skips the carriage return and the line feed expected after it. In "ab\r\ncd" the return is
      // at 2, start becomes 4, and p is set to 3 because the loop adds one.
      start = p + 2;
      p = start - 1;
    } else if (p == n - 1) {
      addToken(S.substr(start));
    }
  }
  // The words go into the working subtree after those of earlier layouts
  // (a legend lays out several texts into one subtree); a measuring
  // layout adds none, so that every word there gets its point.
  if (TK_RArray* T = tokensObj_ && !MeasureOnly ? tokensObj_->Values() : nullptr) {
    // New words start after those already there: with 3 present, two more go to 3 and 4.
    const int32_t Base = T->ALength();
    T->ASetLength(Base + int32_t(Tokens.size()));
    for (size_t i = 0; i < Tokens.size(); ++i)
      static_cast<K_PackedString*>(T->ElemPtr(Base + int32_t(i)))->Assign(Tokens[i]);
  }
  if (TK_RArray* F = fontsObj_ && !MeasureOnly ? fontsObj_->Values() : nullptr) {
    // The label layer's font vector: every word with the text box's font
    // and scale (face and size of the font object; scale 0 counts as 1,
    // as the font object's selection takes it).
    const int32_t Base = F->ALength();
    // Grown by the same count as the words, so that a word and its font share an index.
    F->ASetLengthInit(Base + int32_t(Tokens.size()));
    const auto* UD = dynamic_cast<TN_UDLogFont*>(Params->TBFont.Get());
    for (size_t i = 0; i < Tokens.size(); ++i)
      N_WordFontRecord(*static_cast<TN_NFont*>(F->ElemPtr(Base + int32_t(i))), UD, Params->TBFontScale);
  }
  const float Spacing = Params->TBLineSpacing;
  // A font 20 pixels high with spacing 0.5 gives rows of 30. The last row counts without its
  // spacing, so three rows are 2 x 30 + 20 = 80 high.
  const float RowH = float(M_.FontPixHeight()) * (1 + Spacing);
  ODL.Free = RowH;
  ODL.Type = Params->TBHorType;
  ODL.Gap = 0.3f * RowH;
  // Taken from the public field, so the caller must set LayoutWidth in pixels before this call.
  ODL.GivenWidth = float(LayoutWidth);
  ODL.Flags = (Params->TBFlags & N_tbfKeepWidth) ? 1 : 0;
  ODL.NumElems = int32_t(ODL.Elems.size());
  N_OneDimLayout(ODL);
  ResWidth = std::nearbyint(ODL.ResWidth);
  // No rows: no height (the formula would give a negative one).
  ResHeight = ODL.NumRows == 0 ? 0 : std::nearbyint((ODL.NumRows - 1) * double(RowH) + RowH / (1 + Spacing));
}

void TN_TBVisualRepr::PlaceTokens(const TRect& R, const TN_AffCoefs4& P2U) {
  const double RowH = ODL.Free, Rows = ODL.NumRows;
  // Height left over by the rows, each counted with its spacing; negative when the text is too
  // tall, which moves centred and bottom text above R. The cases below use height 150 and 3 rows
  // of 30, so 60 are free.
  const double Free = LayoutHeight - Rows * RowH;
  double Offset = 0, Step = RowH;
  switch (Params->TBVertType) {
    case 1:
      // Centred: the first row starts at 30.
      Offset = Free / 2;
      break;
    case 2:
      Offset = Free;
      break;
    case 3:
      // Spread from top to bottom: the step is 30 + 60 / 2 = 60, so rows start at 0, 60 and 120. A
      // single row is left out because it would divide by zero.
      if (ODL.NumRows >= 2) Step = RowH + Free / (Rows - 1);
      break;
    case 4:
      // Equal space above, between and below the rows: 60 / 4 = 15, so rows start at 15, 60 and
      // 105.
      Offset = Free / (Rows + 1);
      Step = RowH + Free / (Rows + 1);
      break;
    default:
      break;
  }
  PixAnchors.clear();
  UserAnchors.clear();
  // Empty words get an anchor too, otherwise the points would no longer match the words by index.
  for (int32_t i = 0; i < ODL.NumElems; ++i) {
    const TN_ODLElem& E = ODL.Elems[size_t(i)];
    const TDPoint P{R.Left + double(E.Pos), R.Top + E.RowInd * Step + Offset};
    PixAnchors.push_back(P);
    UserAnchors.push_back(N_AffConvDPToDP(P2U, P));
  }
  // One item a word, its label the word of the same index.
  if (auto* Pts = dynamic_cast<TN_UDPoints*>(pointsObj_); Pts && !UserAnchors.empty())
    Pts->AddPointsItems(int32_t(UserAnchors.size()), UserAnchors.data());
}

void TN_TBVisualRepr::DrawTokens() {
  // The label layer of the working subtree draws the words.
  if (Comp && WorkDir) Comp->DrawMapLayersOfDir(WorkDir);
}

// ---------------------------------------------------------------- paragraph box

TN_UDParaBox::TN_UDParaBox() {
  ClassFlags = (ClassFlags & ~K_UDClassCodeMask) | uint32_t(N_UDParaBoxCI) | N_CompClassBit;
  ImgInd = 48;
  CompKindFlags = 3;
}

TN_UDParaBox::~TN_UDParaBox() = default;

void TN_UDParaBox::SetDefParams() {
  TN_UDCompVis::SetDefParams();
  if (TN_RParaBox* P = GetStaticParams()) P->CCompBase.CBFlags1 |= N_cbfNoPanel;
}

TN_CParaBox* TN_UDParaBox::GetStaticCParaBox() const {
  TN_RParaBox* P = GetStaticParams();
  return P ? &P->CParaBox : nullptr;
}

TN_CParaBox* TN_UDParaBox::GetCurCParaBox() const {
  TN_RParaBox* P = GetCurParams();
  return P ? &P->CParaBox : nullptr;
}

void TN_UDParaBox::CollectMacroTexts() {
  TN_UDCompVis::CollectMacroTexts();
  if (TN_CParaBox* P = GetCurCParaBox(); P && GCont) GCont->AddTextBlocksForMacros(P->PBTextBlocks.Get());
}

void TN_UDParaBox::BeforeAction() {
  TN_GlobCont* G = GCont;
  TN_RParaBox* P = GetCurParams();
  if (!G || !P) return;
  // Word and Excel receive the blocks themselves, so no layout or panel is made for them.
  if (G->GCWordOut) {
    G->AddTextBlocksToWord(P->CParaBox.PBTextBlocks.Get());
    return;
  }
  if (G->GCExcelOut) {
    G->AddTextBlocksToExcel(P->CParaBox.PBTextBlocks.Get());
    return;
  }
  TN_OCanvas* C = G->DstOCanv;
  if (!G->GCDrawOnCanvas || !C || G->GCOutMode != N_omCanvas) return;
  if (!Layout) Layout = std::make_unique<TN_SRTextLayout>();
  Layout->Init(*C);
  // Only the rects are computed here; the panel is drawn after the layout has settled the size.
  G->CalcCPanelRects(P->CPanel.Get(), CompPixRect, CompIntPixRect);
  TN_CParaBox* S = GetStaticCParaBox();
  if (S->PBHTMLSrc.Str() != S->PBLastSrc.Str()) {
    const std::string Src = S->PBHTMLSrc.Str();
    // Remembered before the conversion, so a source with errors is not converted and reported
    // again at every drawing.
    S->PBLastSrc.Assign(Src);
    N_HTMLToTextBlocks(Src, S->PBTextBlocks, C, true);
    P = GetCurParams();
    // When the current parameters are a separate record they need the new blocks too. For one and
    // the same record the call is skipped, as it would free the very array it copies from.
    if (&P->CParaBox != S) K_RFreeAndCopy(P->CParaBox.PBTextBlocks.Raw, S->PBTextBlocks.Get(), 4);
  }
  TN_CParaBox& Cur = P->CParaBox;
  N_LayoutParaBoxText(*Layout, Cur, CompIntPixRect);
  // The outer rect follows the text: given width 200 and result 180 move Right from 299 to 279.
  CompPixRect.Right = p3::CheckedAdd32(CompPixRect.Right, Layout->ResWidth - Layout->GivenWidth);
  CompPixRect.Bottom = p3::CheckedAdd32(CompPixRect.Bottom, Layout->ResHeight - Layout->GivenHeight);
  // Drawn before the text, so that the text lies over the panel, and before clipping to the inner
  // rect starts.
  G->DrawCPanel(P->CPanel.Get(), CompPixRect, CompIntPixRect);
  if (P->CCompBase.CBFlags1 & N_cbfClip) ClipToRect(CompIntPixRect);
  SetUserCoords();
  TK_RArray* Blocks = Cur.PBTextBlocks.Get();
  // The check on the blocks also keeps ElemPtr(0) below from being asked for in an empty array.
  if (Layout->NumItems > 0 && TK_RArray::ALength(Blocks) > 0)
    G->DrawTextLine(Layout->Items.data(), Layout->NumItems, {CompIntPixRect.Left, CompIntPixRect.Top},
                    static_cast<const TN_OneTextBlock*>(Blocks->ElemPtr(0)));
}

// ---------------------------------------------------------------- registration

void N_RegisterTextComps() {
  // The text box and paragraph box codes are also written into ClassFlags by their constructors,
  // so both places must use the same constant.
  K_RegisterUDClass(N_UDTextBoxCI, TN_UDTextBox::ClassRef, "TextBox");
  K_RegisterUDClass(N_UDParaBoxCI, TN_UDParaBox::ClassRef, "ParaBox");
  K_RegisterUDClass(N_UDTableCI, TN_UDTable::ClassRef, "Table");
}
