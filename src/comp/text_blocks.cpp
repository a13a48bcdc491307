// Text blocks from an HTML subset, their creation and defaults (see
// text_blocks.h).
#include "comp/text_blocks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <vector>

#include "base/byte_blocks.h"
#include "base/html_parser.h"
#include "base/info_watch.h"
#include "base/text_scan.h"
#include "platform/format.h"
#include "draw/canvas.h"
#include "draw/font_objects.h"
#include "draw/draw_globals.h"
#include "draw/tree_utils.h"
#include "platform/text.h"
#include "tree/objects.h"
#include "tree/record_array.h"
#include "tree/type_codes.h"
#include "tree/typed_values.h"

namespace {

// Turns text in a small HTML subset into blocks that carry their own font and colours, and creates
// and initialises such blocks in record arrays. The conversion pulls one portion after another
// from the parser and hands it to a Converter, whose stack remembers which block each open tag
// level belongs to. An opening tag, or text after a closing tag, starts a new block as a copy of
// the block on top of that stack, so styles are inherited and end with their tag. Font changes go
// through BlockFont, which gives the block a font record of its own first.
bool IsTextBlockArray(const TK_RArray* A) {
  return A && K_GetSPLTypeName(A->ElemSType) == "TN_OneTextBlock";
}

TK_SPLDataType TextBlockType() {
  return K_GetSPLTypeCode("TN_OneTextBlock");
}

// The font record of block B a font property is changed in: element 0 of
// its font array, made first (private) from the font the block would draw
// with when it has none.
TN_NFont* BlockFont(TN_OneTextBlock& B, bool Counted) {
  TK_RArray* A = B.OTBNFont.Get();
  if (TK_RArray::ALength(A) == 0 || K_GetSPLTypeName(A->ElemSType) != "TN_NFont") {
    TK_RArray* N = K_RCreateByTypeName("TN_NFont", 1, Counted ? 1 : 0);
    N_InitNFontElems(N, 0, 1);
    auto* e = static_cast<TN_NFont*>(N->ElemPtr(0));
    auto* UD = dynamic_cast<TN_UDLogFont*>(K_GetUDRefAt(B.OTBUDFont));
    if (!UD) UD = dynamic_cast<TN_UDLogFont*>(N_GetUObjByName(N_DefObjectsDir, "DefFont"));
    // If neither the block's font object nor "DefFont" supplies a font, the record keeps the
    // values N_InitNFontElems gave it.
    if (const TN_LogFont* F = UD ? UD->Font() : nullptr) {
      e->FaceName.Assign(F->FaceName.Str());
      e->Size = F->Size;
      // Style is a bit set: 1 bold, 2 italic, 4 underline, so Style 5 gives a bold underlined
      // font.
      e->Bold = F->Style & 1;
      e->LogFont.lfItalic = (F->Style >> 1) & 1;
      e->LogFont.lfUnderline = (F->Style >> 2) & 1;
    }
    TK_RArray::ARelease(A);
    K_PutRArrayAt(B.OTBNFont.Raw, N);
    A = N;
  }
  auto* e = static_cast<TN_NFont*>(A->ElemPtr(0));
  // The callers change the record right after this, so a handle made for the old values must not
  // stay in it.
  e->WinHandle = 0;
  return e;
}

// N_SizeStrToLSU; without a canvas a pixel counts as one LSU.
float SizeToLSU(const TN_OCanvas* Canvas, const std::string& V, float Base) {
  if (Canvas) return N_SizeStrToLSU(*Canvas, V, Base);
  const std::string U = p3::UpperCase(p3::Trim(V));
  double v = 0;
  auto num = [&](size_t unitLen) { return p3::TryStrToFloat(p3::Trim(U.substr(0, U.size() - unitLen)), v); };
  // A percentage is relative to Base: "150%" with Base 12 gives 18.
  if (U.ends_with("%") && num(1)) return float(Base * v / 100);
  // An LSU is taken as 1/72 inch here, so "25.4mm" gives 72.
  if (U.size() > 2 && U.ends_with("MM") && num(2)) return float(v * 72 / 25.4);
  if (U.size() > 2 && U.ends_with("PX") && num(2)) return float(v);
  // A value with another unit, or with none, leaves the size as it was.
  return Base;
}

std::string Upper(const std::string& S) {
  return p3::UpperCase(S);
}

// What a conversion is doing: the blocks, the current block, the stack of
// block indexes of the open tag levels.
struct Converter {
  K_PackedArray& Slot;
  const TN_OCanvas* Canvas;
  bool Counted;
  // Index of the block started last; it only grows during a conversion.
  int32_t Cur = 0;
  // Level 0 stands for block 0, the base from which text outside all tags takes its style.
  std::vector<int32_t> Stack = std::vector<int32_t>(3, 0);
  int32_t Top = 0;
  bool AfterClose = false;

  TK_RArray* A() const { return Slot.Get(); }
  // The address is looked up on each call because NewBlock may resize the array; don't keep the
  // reference across a NewBlock.
  TN_OneTextBlock& Block(int32_t i) const { return *static_cast<TN_OneTextBlock*>(A()->ElemPtr(i)); }

  void NewBlock() {
    ++Cur;
    TK_RArray* a = A();
    // Grows with spare capacity, so the array can be longer than Cur + 1 until the conversion
    // trims it.
    if (Cur >= a->ALength()) a->ASetLength(N_NewCapacity(a->ALength(), Cur + 1));
    // The element may still hold a block of an earlier conversion. Its content is freed before the
    // memset, which would otherwise lose the pointers.
    a->FreeElems(Cur, 1);
    std::memset(a->ElemPtr(Cur), 0, sizeof(TN_OneTextBlock));
    K_MoveSPLData(&Block(Stack[size_t(Top)]), &Block(Cur), TextBlockType(),
                  K_mdfDeepCopy | (Counted ? K_mdfCountUDRef : 0));
    // Only the style is inherited; the copied text is dropped.
    Block(Cur).OTBText.Assign("");
  }

  void Append(const std::string& T) {
    TN_OneTextBlock& B = Block(Cur);
    B.OTBText.Assign(B.OTBText.Str() + T);
  }

  // The attributes of an opening tag; false for a tag of another name.
  bool ApplyTag(const TN_HTMLPortion& P) {
    TN_OneTextBlock& B = Block(Cur);
    const std::string& N = P.HPText;
    auto attr = [&](const char* Name, std::string& V) {
      if (!P.HPAttribsSL) return false;
      const int i = P.HPAttribsSL->IndexOfName(Name);
      if (i < 0) return false;
      V = P.HPAttribsSL->ValueFromIndex(i);
      return true;
    };
    if (N == "B") {
      BlockFont(B, Counted)->Bold = 1;
    } else if (N == "I") {
      BlockFont(B, Counted)->LogFont.lfItalic = 1;
    } else if (N == "FONT") {
      std::string V;
      if (attr("COLOR", V)) B.OTBTextColor = N_StrToColor(V);
      if (attr("SIZE", V)) {
        const int32_t n = N_ScanInteger(V);
        if (n != N_NotAnInteger) {
          TN_NFont* F = BlockFont(B, Counted);
          // SIZE is a power of 1.2 applied to the inherited size: 2 turns 10 into 14.4, and -1
          // turns it into about 8.3.
          F->Size = float(double(F->Size) * std::pow(1.2, double(n)));
        }
      }
      if (attr("FACE", V)) BlockFont(B, Counted)->FaceName.Assign(V);
    } else if (N == "SPAN") {
      const p3::TStringList* S = P.HPStyleSL.get();
      // Properties apply in the order written, so a later one wins; unknown names are skipped
      // without an error.
      for (int i = 0; S && i < S->Count(); ++i) {
        const std::string Name = Upper(S->Names(i)), V = S->ValueFromIndex(i), U = Upper(V);
        if (Name == "COLOR") {
          B.OTBTextColor = N_StrToColor(V);
        } else if (Name == "BACKGROUND-COLOR") {
          B.OTBBackColor = U == "TRANSPARENT" ? -1 : N_StrToColor(V);
        } else if (Name == "FONT-FAMILY") {
          BlockFont(B, Counted)->FaceName.Assign(V);
        } else if (Name == "FONT-SIZE") {
          TN_NFont* F = BlockFont(B, Counted);
          F->Size = SizeToLSU(Canvas, V, F->Size);
        } else if (Name == "FONT-WEIGHT") {
          TN_NFont* F = BlockFont(B, Counted);
          // The keywords set Bold and leave Weight 0; a number such as 700 goes into Weight and
          // leaves Bold as inherited.
          F->Weight = 0;
          if (U == "NORMAL") {
            F->Bold = 0;
          } else if (U == "BOLD") {
            F->Bold = 1;
          } else {
            std::string T = V;
            const int32_t w = N_ScanInteger(T);
            if (w != N_NotAnInteger) F->Weight = w;
          }
        } else if (Name == "FONT-STYLE") {
          BlockFont(B, Counted)->LogFont.lfItalic = U == "NORMAL" ? 0 : 1;
        } else if (Name == "TEXT-DECORATION") {
          TN_NFont* F = BlockFont(B, Counted);
          // Both flags are assigned from the one value, so "none" clears an inherited underline
          // and strike-out.
          F->LogFont.lfUnderline = U.find("UNDERLINE") != std::string::npos;
          F->LogFont.lfStrikeOut = U.find("LINE-THROUGH") != std::string::npos;
        }
      }
    } else {
      return false;
    }
    return true;
  }
};

void ReportError(const std::string& ErrText, const std::string& Src) {
  N_AddProtStr(0, "");
  N_AddProtStr(0, "HTML To TextBlocks Convertion Error: " + ErrText);
  N_AddProtStr(0, "Full Src:");
  N_AddProtStr(0, Src);
  N_ProtChannelCmd(0, 2);
}

}  // namespace

void N_InitTextBlock(TN_OneTextBlock* B, int32_t Index) {
  if (!B) return;
  std::memset(B, 0, sizeof(*B));
  B->OTBText.Assign("123");
  if (Index == 0) {
    B->OTBBackColor = -1;
  } else {
    B->OTBTextColor = -2;
    B->OTBBackColor = -2;
  }
}

void N_InitTextBlocks(TK_RArray* A, int32_t First, int32_t Count) {
  if (!IsTextBlockArray(A)) return;
  // The defaults depend on the index in the array, not on the position in the range: with First =
  // 2 no element gets the block 0 values.
  for (int32_t i = First; i < First + Count; ++i)
    if (void* p = A->ElemPtr(i)) {
      A->FreeElems(i, 1);
      N_InitTextBlock(static_cast<TN_OneTextBlock*>(p), i);
    }
}

void N_InitOneTextBlockElems(TK_RArray* A, int32_t First, int32_t Count) {
  N_InitTextBlocks(A, First, Count);
}

TK_RArray* N_PrepTextBlocks(K_PackedArray& Slot, int32_t First, int32_t Count, bool Counted) {
  TK_RArray* A = Slot.Get();
  if (!A) {
    A = K_RCreateByTypeCode(First + Count, Counted ? 1 : 0, TextBlockType());
    K_PutRArrayAt(Slot.Raw, A);
  } else if (A->ALength() < First + Count) {
    // Only the asked range is initialised below. Lengthening from 2 with First 4 and Count 1
    // leaves elements 2 and 3 as ASetLength made them.
    A->ASetLength(First + Count);
  }
  N_InitTextBlocks(A, First, Count);
  return A;
}

std::string N_GetTextBlocksAttrs(TK_RArray* A) {
  for (int32_t i = 0; i < TK_RArray::ALength(A); ++i) {
    // The element type is not checked here, so the caller must pass an array of text blocks.
    const auto* B = static_cast<const TN_OneTextBlock*>(A->ElemPtr(i));
    if (B->OTBType == 1) return B->OTBText.Str();
  }
  return {};
}

void N_HTMLToTextBlocks(const std::string& Src, K_PackedArray& Slot, const TN_OCanvas* Canvas, bool Counted) {
  // Stays set for an empty source, which skips the loop and is reported at the end like other
  // errors.
  std::string Err = "Empty Src";
  if (!Slot.Get()) N_PrepTextBlocks(Slot, 0, 3, Counted);
  if (Slot.Get()->ALength() == 0) Slot.Get()->ASetLength(1);
  const int32_t OldLength = Slot.Get()->ALength();
  Converter C{Slot, Canvas, Counted};
  // After an error: the blocks built so far, never fewer than before.
  auto keepBuilt = [&] {
    TK_RArray* A = Slot.Get();
    // With 3 blocks before and Cur at 5, an array grown beyond that is cut to 6 elements.
    const int32_t N = std::max(OldLength, C.Cur + 1);
    if (A->ALength() > N) A->ASetLength(N);
  };
  try {
    // Block 0 keeps its colours and font from before; only its text is replaced.
    C.Block(0).OTBText.Assign("");
    if (!Src.empty()) {
      Err.clear();
      TN_HTMLPortion P;
      const char* Cursor = Src.c_str();
      while (Err.empty()) {
        const char* Start = Cursor;
        N_GetNextHTMLPortion(Cursor, P);
        switch (P.HPPortionType) {
          case N_hptOpenTag:
            C.AfterClose = false;
            C.NewBlock();
            if (!C.ApplyTag(P)) {
              Err = "Undefined Tag";
              break;
            }
            // The level is pushed only once the tag is accepted. For "a<b>c</b>d", block 1 copies
            // block 0 for "c", and after the close block 2 copies block 0 again for "d".
            if (size_t(++C.Top) >= C.Stack.size())
              C.Stack.resize(size_t(N_NewCapacity(int32_t(C.Stack.size()), C.Top + 1)));
            C.Stack[size_t(C.Top)] = C.Cur;
            break;
          case N_hptCloseTag:
            // The new block waits for text, so several closing tags in a row make no empty blocks.
            C.AfterClose = true;
            // The error ends the loop before a negative Top could index the stack.
            if (--C.Top < 0) Err = "Tag Stack Ind < 0";
            break;
          case N_hptSingleTag:
            if (P.HPText != "BR") {
              Err = "Undefined Tag";
              break;
            }
            // A break is kept as literal text in the current block, even right after a closing
            // tag.
            C.Append("<br>");
            break;
          case N_hptText:
            if (C.AfterClose) {
              C.NewBlock();
              C.AfterClose = false;
            }
            C.Append(P.HPText);
            break;
          case N_hptEnd:
            // Success trims to the blocks really built, even when the array was longer before.
            Slot.Get()->ASetLength(C.Cur + 1);
            return;
          case N_hptError: {
            N_AddProtStr(0, "");
            if (P.HPErrorSL)
              for (int i = 0; i < P.HPErrorSL->Count(); ++i) N_AddProtStr(0, P.HPErrorSL->Get(i));
            N_AddProtStr(0, "***** Full Src:");
            N_AddProtStr(0, Src);
            N_AddProtStr(0, "");
            N_AddProtStr(0, "***** Parsed OK Full Src:");
            N_AddProtStr(0, Src.substr(0, size_t(Start - Src.c_str())));
            N_ProtChannelCmd(0, 2);
            // This case writes its own report and returns, so ReportError does not run as well.
            keepBuilt();
            return;
          }
          default:
            Err = "Undefined CurPortionType";
            break;
        }
      }
    }
  } catch (const std::exception& E) {
    // A value the scanners refuse (a size or colour that is no number).
    Err = E.what();
  }
  keepBuilt();
  ReportError(Err, Src);
}
