// The table component (see table_component.h).
#include "comp/table_component.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "comp/text_blocks.h"
#include "comp/user_params.h"
#include "draw/canvas.h"
#include "draw/context.h"
#include "platform/exceptions.h"
#include "platform/format.h"
#include "platform/scope_exit.h"
#include "spl/code_items.h"
#include "spl/context.h"
#include "tree/record_array.h"
#include "tree/type_codes.h"

// Keeps a table as column, row and cell arrays, where a cell's index is its row times the column
// count plus its column, and shows it as HTML, on a canvas or both. The sizing methods work on the
// static or the current params and keep the cell count equal to columns times rows. A run first
// copies the set blocks into the current cells, which may enlarge the table, then computes the
// pixel edges, and then visits the cells row by row. Init scripts run during that visit, so
// pointers into the params are fetched again after them.
const TN_UDClassRef TN_UDTable::ClassRef = {"TN_UDTable", &TN_UDTable::NewInstance};

namespace {

TN_TaCell* CellAt(TK_RArray* Cells, int32_t I) {
  return static_cast<TN_TaCell*>(TK_RArray::ElemPtr(Cells, I));
}
TN_TaRowColumn* DescAt(TK_RArray* A, int32_t I) {
  return static_cast<TN_TaRowColumn*>(TK_RArray::ElemPtr(A, I));
}

// The array in a slot made or resized to Count elements of the type (new
// elements by their initialiser); Counted for static params.
TK_RArray* PrepArray(K_PackedArray& Slot, const char* Type, int32_t Count, bool Counted) {
  TK_RArray* A = Slot.Get();
  if (!A) {
    A = K_RCreateByTypeName(Type, 0, Counted ? 1 : 2);
    K_PutRArrayAt(Slot.Raw, A);
  }
  // An array that already has the right length keeps its contents untouched.
  if (A->ALength() != Count) A->ASetLengthInit(Count);
  return A;
}

// The cell array is a matrix of the table's columns (row after row), so
// that a matrix editor lays it out as the table shows it; an array whose
// length is not a whole number of rows keeps one column.
void SetMatrixColumns(TK_RArray* Cells, int32_t Columns) {
  // The field holds the last column's index: 15 cells in 5 columns give 4.
  if (Cells && Columns > 0 && Cells->ElemCount % Columns == 0) Cells->HighColumn = Columns - 1;
}

}  // namespace

// Shares Length by weight, rounding down, and then hands the lost units one by one to the first
// entries. Weights 1, 1, 1 and length 10 give 3, 3, 3 and then 4, 3, 3. If the weights sum to 0,
// each share starts at 0 and just the second step adds to it. Sizes must have room for Count
// entries.
void N_SplitByWeights(const float* Weights, int32_t Count, int32_t Length, int32_t* Sizes) {
  if (Count <= 0) return;
  double sum = 0;
  for (int32_t i = 0; i < Count; ++i) sum += Weights[i];
  if (Length < 0) Length = 0;
  int64_t used = 0;
  for (int32_t i = 0; i < Count; ++i) {
    Sizes[i] = sum > 0 ? int32_t(std::floor(double(Length) * Weights[i] / sum)) : 0;
    used += Sizes[i];
  }
  for (int32_t i = 0; used < Length && i < Count; ++i, ++used) ++Sizes[i];
}

TN_UDTable::TN_UDTable() {
  // Just the class code bits are replaced; the other flags set by the base constructor stay.
  ClassFlags = (ClassFlags & ~K_UDClassCodeMask) | uint32_t(N_UDTableCI) | N_CompClassBit;
  ImgInd = 59;
  CompKindFlags = 3;
}

TN_UDTable::~TN_UDTable() = default;

TN_CTable* TN_UDTable::GetStaticCTable() const {
  TN_RTable* P = GetStaticParams();
  return P ? &P->CTable : nullptr;
}

TN_CTable* TN_UDTable::GetCurCTable() const {
  TN_RTable* P = GetCurParams();
  return P ? &P->CTable : nullptr;
}

void TN_UDTable::SetDefParams() {
  TN_UDCompVis::SetDefParams();
  TN_CTable* T = GetStaticCTable();
  if (!T) return;
  // The arrays start with one element each and counted references, as static params need, and are
  // then enlarged to 5 columns and 3 rows.
  PrepArray(T->TaColumns, "TN_TaRowColumn", 1, true);
  PrepArray(T->TaRows, "TN_TaRowColumn", 1, true);
  PrepArray(T->TaCells, "TN_TaCell", 1, true);
  EnsureTableSize(false, 5, 3);
  SetDefCellTexts();
}

// Replaces the cell array so that each surviving cell keeps its row and column, not its index.
// When 5 columns become 6, the cell in row 1, column 2 moves from index 7 to index 8. Negative
// sizes are ignored.
void TN_UDTable::SetTableSize(bool Current, int32_t Columns, int32_t Rows) {
  TN_CTable* T = Current ? GetCurCTable() : GetStaticCTable();
  if (!T || Columns < 0 || Rows < 0) return;
  const int32_t OldCols = TK_RArray::ALength(T->TaColumns.Get()), OldRows = TK_RArray::ALength(T->TaRows.Get());
  TK_RArray* Old = T->TaCells.Get();
  if (OldCols == Columns && OldRows == Rows && TK_RArray::ALength(Old) == Columns * Rows) return;
  const int64_t N = int64_t(Columns) * Rows;
  if (N > INT32_MAX) throw p3::EIntOverflow();
  // The new cells count references the way the old ones did; without old cells, static params
  // count and current ones do not.
  const bool Counted = Old ? Old->CountsUDRefs() : !Current;
  TK_RArray* New = K_RCreateByTypeName("TN_TaCell", int32_t(N), Counted ? 1 : 2);
  SetMatrixColumns(New, Columns);
  if (Old) {
    const int32_t OldLen = Old->ALength();
    const int32_t R = std::min(Rows, OldRows), C = std::min(Columns, OldCols);
    for (int32_t r = 0; r < R; ++r)
      for (int32_t c = 0; c < C; ++c) {
        const int32_t From = r * OldCols + c;
        // The old array may be shorter than its rows and columns suggest.
        if (From >= OldLen) continue;
        // The bytes are moved, so strings and references change owner without a copy or a new
        // count. The old cell must be zeroed next, or releasing the old array would also release
        // what the new one now holds.
        std::memcpy(New->ElemPtr(r * Columns + c), Old->ElemPtr(From), sizeof(TN_TaCell));
        std::memset(Old->ElemPtr(From), 0, sizeof(TN_TaCell));
      }
    // The cells that drop out are released with the old array; the moved
    // ones are zero there now.
  }
  TK_RArray::ARelease(Old);
  K_PutRArrayAt(T->TaCells.Raw, New);
  PrepArray(T->TaColumns, "TN_TaRowColumn", Columns, Counted);
  PrepArray(T->TaRows, "TN_TaRowColumn", Rows, Counted);
}

// Enlarges but does not shrink: a table of 5 columns and 3 rows asked for 2 and 4 becomes 5 and 4.
void TN_UDTable::EnsureTableSize(bool Current, int32_t Columns, int32_t Rows) {
  TN_CTable* T = Current ? GetCurCTable() : GetStaticCTable();
  if (!T) return;
  SetTableSize(Current, std::max(Columns, TK_RArray::ALength(T->TaColumns.Get())),
               std::max(Rows, TK_RArray::ALength(T->TaRows.Get())));
}

// Fits the cell count to the column and row arrays after these were changed on their own. Unlike
// SetTableSize it keeps cells at their index, so a new column count shifts them to other places.
void TN_UDTable::SyncCellsCount(bool Current) {
  TN_CTable* T = Current ? GetCurCTable() : GetStaticCTable();
  if (!T) return;
  // The product is taken in 64 bits so that the check below sees the true count.
  const int64_t N = int64_t(TK_RArray::ALength(T->TaColumns.Get())) * TK_RArray::ALength(T->TaRows.Get());
  if (N > INT32_MAX) throw p3::EIntOverflow();
  TK_RArray* A = T->TaCells.Get();
  if (TK_RArray::ALength(A) != N)
    A = PrepArray(T->TaCells, "TN_TaCell", int32_t(N), Current ? (A ? A->CountsUDRefs() : false) : true);
  // This is needed even when the length was right, since 3 by 4 and 4 by 3 have the same count.
  SetMatrixColumns(A, TK_RArray::ALength(T->TaColumns.Get()));
}

void TN_UDTable::SetDefCellTexts() {
  SyncCellsCount(false);
  TN_CTable* T = GetStaticCTable();
  if (!T) return;
  const int32_t Cols = TK_RArray::ALength(T->TaColumns.Get()), Rows = TK_RArray::ALength(T->TaRows.Get());
  // The row comes first in the text: the last cell of the default table has index 2 * 5 + 4 = 14
  // and reads "Cell[2,4]".
  for (int32_t r = 0; r < Rows; ++r)
    for (int32_t c = 0; c < Cols; ++c)
      if (TN_TaCell* E = CellAt(T->TaCells.Get(), r * Cols + c)) E->TaText.Assign(p3::Format("Cell[%d,%d]", r, c));
}

// Copies rectangles out of other components' user parameters into the current cells, in array
// order, so a later block overwrites an earlier one where they overlap. Blocks with flag 1,
// without a source value or without room are skipped.
void TN_UDTable::ApplySetBlocks() {
  TN_CTable* T = GetCurCTable();
  if (!T) return;
  TK_RArray* Blocks = T->TaSetBlocks.Get();
  for (int32_t b = 0; b < TK_RArray::ALength(Blocks); ++b) {
    const TN_TaSetBlock SB = *static_cast<TN_TaSetBlock*>(Blocks->ElemPtr(b));
    if (SB.TaSBFlags & 1) continue;
    TN_UDCompBase* Src = N_AsComp(SB.TaSBSrcComp.Get());
    if (!Src) continue;
    // The value is read from the source's current params, so it must be there before this
    // component runs.
    TN_OneUserParam* UP = N_GetUserParPtr(Src->CurParamsArray(), SB.TaSBSrcUPName.Str());
    TK_RArray* V = UP ? UP->UPValue.Get() : nullptr;
    if (!V) continue;
    const int32_t Code = V->ElemSType.TypeCode;
    // Other element types stop the run here, as the copy below knows just these two.
    P3_ASSERT(!V->ElemSType.LowFlags() && (Code == K_isDouble || Code == K_isString), "Bad SrcType!");
    const int32_t C = V->AColCount(), R = V->ALength() / C, A = SB.TaSBSrcA, B = SB.TaSBSrcB;
    const bool Tr = SB.TaSBTransposed != 0;
    // Rows go with B (source rows) and columns with A; the other way round
    // when transposed.
    const int64_t RoomRows = Tr ? int64_t(C) - A : int64_t(R) - B, RoomCols = Tr ? int64_t(R) - B : int64_t(C) - A;
    // Zero or a negative count is taken from the end: with room for 4, a count of 0 gives 4, -1
    // gives 3, and 9 is cut to 4.
    auto limit = [](int64_t N, int64_t Room) { return std::min(N <= 0 ? Room + N : N, Room); };
    const int64_t NR = limit(SB.TaSBNumRows, RoomRows), NC = limit(SB.TaSBNumCols, RoomCols);
    if (NR <= 0 || NC <= 0 || A < 0 || B < 0) continue;
    const int32_t DR = SB.TaSBDstRow, DC = SB.TaSBDstCol;
    if (DR < 0 || DC < 0) continue;
    EnsureTableSize(true, p3::CheckedAdd32(DC, int32_t(NC)), p3::CheckedAdd32(DR, int32_t(NR)));
    // The column count must be read after the table has grown, because it is the step from one row
    // of cells to the next.
    T = GetCurCTable();
    const int32_t Cols = TK_RArray::ALength(T->TaColumns.Get());
    const std::string Fmt = SB.TaSBFormat.Str();
    for (int64_t i = 0; i < NR; ++i)
      for (int64_t j = 0; j < NC; ++j) {
        // With 4 source columns, A = 1 and B = 2, the target at i = 0, j = 1 reads index 2 * 4 + 2
        // = 10, or 3 * 4 + 1 = 13 when transposed.
        const int64_t Ind = Tr ? (B + j) * C + A + i : (B + i) * C + A + j;
        if (Ind < 0 || Ind >= V->ALength()) continue;
        TN_TaCell* E = CellAt(T->TaCells.Get(), int32_t((DR + i) * Cols + DC + j));
        if (!E) continue;
        if (Code == K_isString) {
          E->TaText.Assign(static_cast<K_PackedString*>(V->ElemPtr(int32_t(Ind)))->Str());
        } else {
          double D;
          std::memcpy(&D, V->ElemPtr(int32_t(Ind)), sizeof D);
          // A number is kept as a value beside its formatted text; a string source leaves TaValue
          // as it was.
          E->TaValue = D;
          E->TaText.Assign(p3::Format(Fmt, D));
        }
      }
  }
}

void TN_UDTable::CalcCellsLayout(const TRect& Rect) {
  TN_CTable* T = GetCurCTable();
  if (!T || !GCont) return;
  // Computes the last pixel of each column or row, counted inclusively: start 10 with sizes 30 and
  // 20 gives edges 39 and 59.
  auto edges = [this](TK_RArray* Descs, int32_t Start, int32_t Length, TN_IArray& Edges) {
    const int32_t N = TK_RArray::ALength(Descs);
    Edges.SetLength(N);
    if (N == 0) return;
    // This must be set for each direction before its sizes are converted, since columns and rows
    // have different lengths.
    GCont->PercentBase = float(Length);
    std::vector<int32_t> Sizes(size_t(N), 0);
    std::vector<float> Weights;
    std::vector<int32_t> Rel;
    float Rem = 0;
    int64_t Fixed = 0;
    for (int32_t i = 0; i < N; ++i) {
      const TN_TaRowColumn* D = DescAt(Descs, i);
      const float S = D->TaSize;
      // Sizes in unit 3 are weights, and a size of 0 is a weight of 100. Everything else is a
      // fixed size, taken off the length first.
      if (S != 0 && D->TaSizeUnit != 3) {
        int32_t P = GCont->SizeToPix(D->TaSizeUnit, &Rem, S);
        // A fixed size that comes out as 0 pixels gets 20.
        if (P == 0) P = 20;
        Sizes[size_t(i)] = P;
        Fixed += P;
      } else {
        Weights.push_back(S == 0 ? 100.0f : S);
        Rel.push_back(i);
      }
    }
    if (!Rel.empty()) {
      std::vector<int32_t> Shares(Rel.size());
      // Fixed sizes beyond the length leave 0 for the weighted ones. With length 200, one fixed
      // size of 50 and weights 100 and 200, the shares are 50 and 100.
      const int64_t Left = std::clamp<int64_t>(int64_t(Length) - Fixed, 0, INT32_MAX);
      N_SplitByWeights(Weights.data(), int32_t(Rel.size()), int32_t(Left), Shares.data());
      for (size_t k = 0; k < Rel.size(); ++k) Sizes[size_t(Rel[k])] = Shares[k];
    }
    int32_t E = p3::CheckedSub32(p3::CheckedAdd32(Start, Sizes[0]), 1);
    Edges[0] = E;
    for (int32_t i = 1; i < N; ++i) Edges[i] = E = p3::CheckedAdd32(E, Sizes[size_t(i)]);
  };
  // The rectangle includes its right and bottom pixels, hence the + 1.
  edges(T->TaColumns.Get(), Rect.Left, Rect.Right - Rect.Left + 1, TaColEdges);
  edges(T->TaRows.Get(), Rect.Top, Rect.Bottom - Rect.Top + 1, TaRowEdges);
}

void TN_UDTable::CollectMacroTexts() {
  TN_UDCompVis::CollectMacroTexts();
  TN_CTable* T = GetCurCTable();
  if (!T || !GCont) return;
  for (TK_RArray* A : {T->TaColumns.Get(), T->TaRows.Get()})
    for (int32_t i = 0; i < TK_RArray::ALength(A); ++i) GCont->AddStrForMacros(&DescAt(A, i)->TaHTMLAttrs);
  TK_RArray* Cells = T->TaCells.Get();
  for (int32_t i = 0; i < TK_RArray::ALength(Cells); ++i) {
    TN_TaCell* E = CellAt(Cells, i);
    GCont->AddStrForMacros(&E->TaText);
    GCont->AddTextBlocksForMacros(E->TaTextBlocks.Get());
  }
}

void TN_UDTable::BeforeAction() {
  TN_GlobCont* G = GCont;
  if (!G) return;
  // This comes first because it can enlarge the table, and the cell count and edges below depend
  // on the final size.
  ApplySetBlocks();
  TN_RTable* P = GetCurParams();
  if (!P) return;
  const bool HTML = G->GCHTMLOut && G->GCHTMLSL;
  const bool Draw = G->GCDrawOnCanvas && G->DstOCanv && G->GCOutMode == N_omCanvas;
  if (HTML) G->GCHTMLSL->Add("<table " + P->CCompBase.CBAuxText.Str() + ">");
  TRect TabRect = CompPixRect;
  if (Draw) {
    G->CalcCPanelRects(P->CPanel.Get(), CompPixRect, TabRect);
    CompIntPixRect = TabRect;
  }
  // The edges and the cell indexes below rely on a cell array that matches the columns and rows.
  SyncCellsCount(true);
  CalcCellsLayout(TabRect);
  if (Draw) {
    if (!TaLayout) TaLayout = std::make_unique<TN_SRTextLayout>();
    TaLayout->Init(*G->DstOCanv);
  }
  TN_CTable* T = GetCurCTable();
  // Both counts stay fixed for the whole visit, in step with the edges computed above, even if a
  // script resizes the table.
  const int32_t Cols = TK_RArray::ALength(T->TaColumns.Get()), Rows = TK_RArray::ALength(T->TaRows.Get());
  TN_CParaBox Empty{};
  for (int32_t r = 0; r < Rows; ++r) {
    T = GetCurCTable();
    const TN_TaRowColumn* Row = DescAt(T->TaRows.Get(), r);
    const std::string RowAttrs = Row->TaHTMLAttrs.Str();
    if (HTML) G->GCHTMLSL->Add("<tr " + RowAttrs + ">");
    for (int32_t c = 0; c < Cols; ++c) {
      T = GetCurCTable();
      if (SPLUnit && CellAt(T->TaCells.Get(), r * Cols + c) && CellAt(T->TaCells.Get(), r * Cols + c)->TaInit != 0) {
        // The column comes before the row in the name: column 2, row 1 calls "Ta_21_Init", with
        // the same two numbers as parameters.
        const std::string Name = p3::Format("Ta_%d%d_", c, r) + "Init";
        if (auto* Proc = dynamic_cast<TK_UDProgramItem*>(SPLUnit->DirChildByObjName(Name))) {
          TK_CSPLCont* Cont = G->GCSPLCont;
          if (Cont) Cont->CurComponent = this;
          K_ExecSPLRoutine(Proc, {TK_SPLParam::Int(c), TK_SPLParam::Int(r)}, Cont);
        }
        // The script may have replaced the arrays, so nothing fetched before it may be used after
        // it.
        T = GetCurCTable();
      }
      TN_TaCell* Cell = CellAt(T->TaCells.Get(), r * Cols + c);
      const TN_TaRowColumn* Col = DescAt(T->TaColumns.Get(), c);
      Row = DescAt(T->TaRows.Get(), r);
      // A cell, column or row that a script has removed is passed over, in the HTML too.
      if (!Cell || !Col || !Row) continue;
      // This decides between column and row when both have a panel or paragraph; the cell's own
      // comes before either.
      const bool RowWins = Cell->TaCellFlags & 0x02;
      // Panel and paragraph parameters: the default, the column's or the
      // row's, the cell's.
      auto pick = [&](TK_RArray* Def, TK_RArray* ColA, TK_RArray* RowA, TK_RArray* CellA) {
        TK_RArray* A = Def;
        if (ColA && RowA) A = RowWins ? RowA : ColA;
        else if (ColA) A = ColA;
        else if (RowA) A = RowA;
        return CellA ? CellA : A;
      };
      TK_RArray* Panel = pick(T->TaDefPanel.Get(), Col->TaPanel.Get(), Row->TaPanel.Get(), Cell->TaCellPanel.Get());
      TK_RArray* ParaA = pick(T->TaDefPara.Get(), Col->TaPara.Get(), Row->TaPara.Get(), Cell->TaCellPara.Get());
      TN_CParaBox Para = Empty;
      if (auto* PP = static_cast<TN_CParaBox*>(TK_RArray::ElemPtr(ParaA, 0))) std::memcpy(&Para, PP, sizeof Para);
      // Para borrows its arrays: nothing of it is released. A cell of plain
      // text gets a one-block array only when it is drawn: its HTML is the
      // text line itself.
      TK_RArray* Own = nullptr;
      TK_RArray* Blocks = Para.PBTextBlocks.Get();
      // Text is taken from the paragraph's blocks, else from the cell's blocks, else from TaText.
      const bool PlainText = TK_RArray::ALength(Blocks) == 0 && TK_RArray::ALength(Cell->TaTextBlocks.Get()) == 0;
      if (TK_RArray::ALength(Blocks) == 0 && !PlainText) Blocks = Cell->TaTextBlocks.Get();
      if (PlainText && Draw) {
        Own = K_RCreateByTypeName("TN_OneTextBlock", 1, 2);
        N_InitTextBlocks(Own, 0, 1);
        static_cast<TN_OneTextBlock*>(Own->ElemPtr(0))->OTBText.Assign(Cell->TaText.Str());
        Blocks = Own;
      }
      K_PutRArrayAt(Para.PBTextBlocks.Raw, Blocks);
      // The release runs at each exit from this pass of the loop, including the early continue
      // below. Just the array made here is freed, not blocks that belong to the params.
      const p3::ScopeExit FreeOwn([&] { TK_RArray::ARelease(Own); });
      TN_UDBase* Comp = Cell->TaComp.Get();
      if (HTML) {
        std::string Td = "<td ";
        // The row's attributes already stand in its tr tag, so when the row wins and has some, the
        // column's are left out.
        if (!(RowWins && !RowAttrs.empty())) Td += Col->TaHTMLAttrs.Str();
        if (!PlainText) Td += N_GetTextBlocksAttrs(Blocks);
        Td += '>';
        G->GCHTMLSL->Add(std::move(Td));
        if (PlainText)
          G->GCHTMLSL->Add(Cell->TaText.Str());
        else
          G->AddTextBlocksToHTML(Blocks);
        G->GCHTMLSL->Add("</td>");
      }
      // Without a canvas the cell ends here, so the component in a cell is run just when drawing.
      if (!Draw) continue;
      // A cell starts on the last pixel of its neighbour, so the two share a border line: edges 39
      // and 59 make the second cell span 39 to 59.
      const TRect CellRect{c == 0 ? TabRect.Left : TaColEdges[c - 1], r == 0 ? TabRect.Top : TaRowEdges[r - 1],
                           TaColEdges[c], TaRowEdges[r]};
      TRect Content = CellRect;
      G->DrawCPanel(Panel, CellRect, Content);
      if (TN_UDCompBase* K = N_AsComp(Comp)) {
        // The component in the cell is run with the cell's content as the inner rectangle, so the
        // stack is saved and put back for the next cell. Its parent and context must be set before
        // it runs.
        const std::vector<TRect> SavedStack = IntRectStack;
        CompIntPixRect = Content;
        IntRectStack.assign(1, Content);
        K->ParentComp = this;
        K->GCont = G;
        ExecSubTree(K);
        IntRectStack = SavedStack;
      } else {
        TaLayout->Init(*G->DstOCanv);
        N_LayoutParaBoxText(*TaLayout, Para, Content);
        // A layout without items draws nothing.
        if (TaLayout->NumItems > 0)
          G->DrawTextLine(TaLayout->Items.data(), TaLayout->NumItems, {Content.Left, Content.Top},
                          static_cast<const TN_OneTextBlock*>(Blocks->ElemPtr(0)));
      }
    }
    if (HTML) G->GCHTMLSL->Add("</tr>");
  }
  if (HTML) G->GCHTMLSL->Add("</table>");
  // Components in cells have left their own rectangle here, so the table's inner one is put back.
  if (Draw) CompIntPixRect = TabRect;
}
