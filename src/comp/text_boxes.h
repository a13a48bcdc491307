// The text components: TN_UDTextBox (class code 132, "TextBox"), a
// single-font text whose words the row layout places and a label layer
// draws, with its working object TN_TBVisualRepr; TN_UDParaBox (137,
// "ParaBox"), rich text written in an HTML subset, laid out by
// TN_SRTextLayout and drawn by the context. Used by the component run, the
// legends (TN_TBVisualRepr) and the action procedures.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "comp/component_vis.h"
#include "comp/row_layout.h"
#include "comp/text_layout.h"
#include "comp/text_records.h"

class TK_UDVector;

inline constexpr int32_t N_UDTextBoxCI = 132;
inline constexpr int32_t N_UDParaBoxCI = 137;

// Clears the 70 bytes and sets the given fields, font scale 1.0 and the
// source text "TextBox Sample Text".
void N_InitCTextBox(TN_CTextBox& P, int32_t TextColor, uint8_t HorType, float LineSpacing, float LayoutWidth);

class TN_UDTextBox : public TN_UDCompVis {
public:
  N_UD_CLASS(TN_UDTextBox)
  // Class code 132, image 44, kind flags 3.
  TN_UDTextBox();
  const char* ParamsTypeName() const override { return "TN_RTextBox"; }
  // The visual defaults, black text, type 0, width 100 LSU, flags 15, no
  // panel around the component, one auxiliary line.
  void SetDefParams() override;
  TN_RTextBox* GetStaticParams() const { return reinterpret_cast<TN_RTextBox*>(TN_UDCompBase::GetStaticParams()); }
  TN_RTextBox* GetCurParams() const { return reinterpret_cast<TN_RTextBox*>(TN_UDCompBase::GetCurParams()); }
  void BeforeAction() override;
};

// The working object of one text-box run: the words of the text as row
// layout elements, their rows and anchors, and the working subtree the
// label layer draws from.
class TN_TBVisualRepr {
public:
  // Params: the text box's current parameters; nullptr an internal record
  // (the legends fill it).
  TN_TBVisualRepr(TN_UDCompBase* Comp, TN_CTextBox* Params, TN_TextMetrics& M);

  TN_GlobCont* GCont = nullptr;
  TN_UDCompBase* Comp = nullptr;
  TN_CTextBox* Params = nullptr;
  TN_CTextBox OwnParams{};
  TN_UDBase* WorkDir = nullptr;
  double LayoutWidth = 0, LayoutHeight = 0;  // pixels
  double ResWidth = 0, ResHeight = 0;        // pixels
  TN_OneDimLayout ODL;                        // ODL.Free: the row height
  // The words (as in "TBTokens") and their anchors in pixels and user
  // coordinates (as in "TBTPoints").
  std::vector<std::string> Tokens;
  std::vector<TDPoint> PixAnchors, UserAnchors;

  // Children 0 "TBTokens", 1 "TBFonts" (flag 0x10), 2 "TBTPoints" and 3 the
  // label layer of Dir, made anew.
  void BuildSubTree(TN_UDBase* Dir);
  // Lays the words of the text out into rows and appends them (and their
  // fonts) to "TBTokens" ("TBFonts"); MeasureOnly appends nothing.
  void LayoutTokens(bool MeasureOnly = false);
  // Anchors of the words in R, appended to "TBTPoints" (one item a word);
  // P2U converts pixels into user coordinates.
  void PlaceTokens(const TRect& R, const TN_AffCoefs4& P2U);
  void DrawTokens();

private:
  TN_TextMetrics& M_;
  TK_UDVector* tokensObj_ = nullptr;
  TK_UDVector* fontsObj_ = nullptr;
  TN_UDBase* pointsObj_ = nullptr;
};

class TN_UDParaBox : public TN_UDCompVis {
public:
  N_UD_CLASS(TN_UDParaBox)
  // Class code 137, image 48, kind flags 3.
  TN_UDParaBox();
  ~TN_UDParaBox() override;
  // Made at the first drawing, kept while the component lives.
  std::unique_ptr<TN_SRTextLayout> Layout;

  const char* ParamsTypeName() const override { return "TN_RParaBox"; }
  // The visual defaults and no panel around the component.
  void SetDefParams() override;
  TN_RParaBox* GetStaticParams() const { return reinterpret_cast<TN_RParaBox*>(TN_UDCompBase::GetStaticParams()); }
  TN_RParaBox* GetCurParams() const { return reinterpret_cast<TN_RParaBox*>(TN_UDCompBase::GetCurParams()); }
  TN_CParaBox* GetStaticCParaBox() const;
  TN_CParaBox* GetCurCParaBox() const;
  void CollectMacroTexts() override;
  void BeforeAction() override;
};

// Registers the text box (132), the paragraph box (137) and the table (150).
void N_RegisterTextComps();
