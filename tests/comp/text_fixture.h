// Fixture of the text-component tests: the component units and classes of
// CompUnitsTest with the element initialisers of text blocks and fonts,
// fixed text metrics (10 pixels a character, ascent 8, descent 2), a dump
// of text blocks and the capture of protocol channel 0 in a folder of the
// test's own.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

#include "base/info_watch.h"
#include "base/temp_folders.h"
#include "codes/data_spaces.h"
#include "comp/text_blocks.h"
#include "comp/text_layout.h"
#include "comp_units.h"
#include "draw/font_objects.h"
#include "platform/files.h"
#include "platform/format.h"

namespace p3test {

// Every character 10 pixels wide, ascent 8, descent 2, font height 10, one
// pixel per LSU; counts the font selections.
struct FixedMetrics : TN_TextMetrics {
  int32_t Selections = 0;
  void SelectBlockFont(const TN_OneTextBlock&) override { ++Selections; }
  void SelectUDFont(TN_UDLogFont*, float) override { ++Selections; }
  int32_t TextWidth(std::string_view S) override { return 10 * int32_t(S.size()); }
  void FontAscDesc(int32_t& A, int32_t& D) override {
    A = 8;
    D = 2;
  }
  int32_t FontPixHeight() override { return 10; }
  double PixPerLSU() const override { return 1; }
};

// One line per block: kind, text, then bold, italic, underline, strike-out,
// size, face and weight of its font record ("-" without one), text and
// background colours.
inline std::string DumpBlocks(const TK_RArray* A) {
  std::ostringstream out;
  for (int32_t i = 0; i < TK_RArray::ALength(A); ++i) {
    const auto* B = static_cast<const TN_OneTextBlock*>(A->ElemPtr(i));
    out << int(B->OTBType) << " '" << B->OTBText.Str() << "'";
    const TK_RArray* F = B->OTBNFont.Get();
    if (TK_RArray::ALength(F) > 0) {
      const auto* N = static_cast<const TN_NFont*>(F->ElemPtr(0));
      out << " b" << int(N->Bold) << " i" << int(N->LogFont.lfItalic) << " u" << int(N->LogFont.lfUnderline) << " s"
          << int(N->LogFont.lfStrikeOut) << " " << p3::Format("%.2f", double(N->Size)) << " " << N->FaceName.Str()
          << " w" << N->Weight;
    } else {
      out << " -";
    }
    out << " c" << B->OTBTextColor << " bg" << B->OTBBackColor << "\n";
  }
  return out.str();
}

}  // namespace p3test

struct TextCompTest : CompUnitsTest {
  std::unique_ptr<TempDir> dir;
  std::string protFile;
  int32_t savedNFontCode = -1;
  void SetUp() override {
    CompUnitsTest::SetUp();
    K_RegRAInitFunc("TN_OneTextBlock", &N_InitOneTextBlockElems);
    K_RegRAInitFunc("TN_NFont", &N_InitNFontElems);
    // The text box's words and fonts are data vectors.
    K_RegisterDCSpaceClasses();
    // The font arrays are known by the type code the start-up looks up.
    savedNFontCode = N_SPLTNFont;
    N_SPLTNFont = K_GetSPLTypeCode("TN_NFont").TypeCode;
    dir = std::make_unique<TempDir>();
    protFile = dir->Os() + "/prot0.txt";
    ResetProtocol();
  }
  // Channel 0 on, writing into a new empty file.
  void ResetProtocol() {
    N_FreeProtChannels();
    p3::DeleteFile(protFile);
    N_InitProtChannels(1);
    (*N_ProtChannels)[0].Options = N_pcoOn;
    (*N_ProtChannels)[0].FileNamePattern = protFile;
  }
  void TearDown() override {
    N_SPLTNFont = savedNFontCode;
    N_FreeProtChannels();
    dir.reset();
    CompUnitsTest::TearDown();
  }
  // What channel 0 wrote so far, without the header lines of its portions.
  std::string Protocol() {
    N_ProtChannelCmd(0, 2);
    if (!p3::FileExists(protFile)) return {};
    std::string all = p3::ReadFileBytes(protFile), out;
    std::istringstream in(all);
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.rfind("*** New Protocol portion", 0) == 0) continue;
      out += line + "\n";
    }
    return out;
  }
};
