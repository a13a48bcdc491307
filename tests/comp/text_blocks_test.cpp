// Text blocks from the HTML subset against golden dumps of the blocks
// (kind, text, font record, colours), the errors written to protocol
// channel 0 with the blocks built so far kept, the creation and defaults
// of text-block arrays, and the records of the text components against
// their SPL declarations.
#include <gtest/gtest.h>

#include "comp/text_records.h"
#include "text_fixture.h"

namespace {

using TextBlocksTest = TextCompTest;
using p3test::DumpBlocks;

// A slot holding one block; with Font its font array holds Arial 12.
void OneBlock(K_PackedArray& Slot, bool Font) {
  // The slot is empty at first, so this creates the array and initialises block 0. The returned
  // pointer is the same array that the slot holds.
  TK_RArray* A = N_PrepTextBlocks(Slot, 0, 1, false);
  // Without a font array the block dumps "-" in place of a font record, which lets a row show
  // whether the conversion touched the font at all.
  if (!Font) return;
  TK_RArray* F = K_RCreateByTypeName("TN_NFont", 1);
  N_InitNFontElems(F, 0, 1);
  // F is not released here. The block's own font field holds it from now on.
  K_PutRArrayAt(static_cast<TN_OneTextBlock*>(A->ElemPtr(0))->OTBNFont.Raw, F);
}

// Each row starts from a single prepared block, converts its source into it and compares the dump
// of the whole array. Text in front of the first tag goes into block 0, so a source that opens
// with a tag leaves block 0 with empty text.
TEST_F(TextBlocksTest, SourcesGiveTheirBlocks) {
  struct Row {
    const char* name;
    const char* src;
    bool font;  // block 0 carries a font array
    // One line a block: kind, quoted text, then the font record as bold, italic, underline and
    // strike-out flags, size, face and weight, or "-" without a record, then text colour and
    // background.
    const char* blocks;
  };
  // Relative sizes go by factors of 1.2: +2 gives 12 * 1.2 * 1.2 = 17.28 and -1 gives 12 / 1.2 =
  // 10. Of the units, 150% of 12 is 18, 25.4mm is one inch or 72 points, and 9px stays 9. Colours
  // in the form #RRGGBB are stored with red in the low byte, so #FF0000 dumps as 255, while $
  // values are taken as they are: $FF00 is 65280 and $80 is 128. The weight 600 is kept as a
  // number with b0, but bold sets b1 and puts the weight back to 0.
  const Row rows[] = {
      {"bold then plain", "<B>bold</B> plain", true,
       "0 '' b0 i0 u0 s0 12.00 Arial w0 c0 bg-1\n"
       "0 'bold' b1 i0 u0 s0 12.00 Arial w0 c0 bg-1\n"
       "0 ' plain' b0 i0 u0 s0 12.00 Arial w0 c0 bg-1\n"},
      {"size plus two", "<FONT Size=+2>x</FONT>", true,
       "0 '' b0 i0 u0 s0 12.00 Arial w0 c0 bg-1\n"
       "0 'x' b0 i0 u0 s0 17.28 Arial w0 c0 bg-1\n"},
      {"size minus one", "<FONT size=-1>x</FONT>", true,
       "0 '' b0 i0 u0 s0 12.00 Arial w0 c0 bg-1\n"
       "0 'x' b0 i0 u0 s0 10.00 Arial w0 c0 bg-1\n"},
      {"size without a font array: the default font first", "<FONT Size=+2>x</FONT>", false,
       "0 '' - c0 bg-1\n"
       "0 'x' b0 i0 u0 s0 17.28 Arial w0 c0 bg-1\n"},
      {"colour alone leaves the font record alone", "<FONT color=\"#FF0000\">r</FONT>", false,
       "0 '' - c0 bg-1\n"
       "0 'r' - c255 bg-1\n"},
      {"face", "<font face='Times New Roman'>t</font>", true,
       "0 '' b0 i0 u0 s0 12.00 Arial w0 c0 bg-1\n"
       "0 't' b0 i0 u0 s0 12.00 Times New Roman w0 c0 bg-1\n"},
      {"transparent background and a colour", "<SPAN style=\"background-color:Transparent; color:$FF00\">t</SPAN>",
       false,
       "0 '' - c0 bg-1\n"
       "0 't' - c65280 bg-1\n"},
      {"background colour", "<span style='background-color:$80'>t</span>", false,
       "0 '' - c0 bg-1\n"
       "0 't' - c0 bg128\n"},
      {"text decoration set and cleared", "<SPAN style='text-decoration:underline line-through'>d<SPAN "
                                          "style='text-decoration:none'>n</SPAN></SPAN>",
       true,
       "0 '' b0 i0 u0 s0 12.00 Arial w0 c0 bg-1\n"
       "0 'd' b0 i0 u1 s1 12.00 Arial w0 c0 bg-1\n"
       "0 'n' b0 i0 u0 s0 12.00 Arial w0 c0 bg-1\n"},
      {"font weights", "<SPAN style='font-weight:600'>w<SPAN style='font-weight:bold'>x</SPAN></SPAN>"
                       "<B><SPAN style='font-weight:normal'>y</SPAN></B>",
       true,
       "0 '' b0 i0 u0 s0 12.00 Arial w0 c0 bg-1\n"
       "0 'w' b0 i0 u0 s0 12.00 Arial w600 c0 bg-1\n"
       "0 'x' b1 i0 u0 s0 12.00 Arial w0 c0 bg-1\n"
       "0 '' b1 i0 u0 s0 12.00 Arial w0 c0 bg-1\n"
       "0 'y' b0 i0 u0 s0 12.00 Arial w0 c0 bg-1\n"},
      {"font style and family", "<span style='font-style:italic;font-family:Courier'>i<span "
                                "style='font-style:normal'>n</span></span>",
       true,
       "0 '' b0 i0 u0 s0 12.00 Arial w0 c0 bg-1\n"
       "0 'i' b0 i1 u0 s0 12.00 Courier w0 c0 bg-1\n"
       "0 'n' b0 i0 u0 s0 12.00 Courier w0 c0 bg-1\n"},
      {"font sizes in percent, millimetres and pixels",
       "<span style='font-size:150%'>p</span><span style='font-size:25.4mm'>m</span><span "
       "style='font-size:9px'>x</span>",
       true,
       "0 '' b0 i0 u0 s0 12.00 Arial w0 c0 bg-1\n"
       "0 'p' b0 i0 u0 s0 18.00 Arial w0 c0 bg-1\n"
       "0 'm' b0 i0 u0 s0 72.00 Arial w0 c0 bg-1\n"
       "0 'x' b0 i0 u0 s0 9.00 Arial w0 c0 bg-1\n"},
      {"nesting: each level inherits its enclosing one", "<B>a<I>b</I>c</B>d", true,
       "0 '' b0 i0 u0 s0 12.00 Arial w0 c0 bg-1\n"
       "0 'a' b1 i0 u0 s0 12.00 Arial w0 c0 bg-1\n"
       "0 'b' b1 i1 u0 s0 12.00 Arial w0 c0 bg-1\n"
       "0 'c' b1 i0 u0 s0 12.00 Arial w0 c0 bg-1\n"
       "0 'd' b0 i0 u0 s0 12.00 Arial w0 c0 bg-1\n"},
      {"a size without a number changes nothing", "<FONT size=big>x</FONT>", false,
       "0 '' - c0 bg-1\n"
       "0 'x' - c0 bg-1\n"},
      {"BR into the text", "a<br>b<BR>", false, "0 'a<br>b<br>' - c0 bg-1\n"},
      {"text before any tag stays in block 0", "x <i>y</i>", true,
       "0 'x ' b0 i0 u0 s0 12.00 Arial w0 c0 bg-1\n"
       "0 'y' b0 i1 u0 s0 12.00 Arial w0 c0 bg-1\n"},
      {"an unclosed tag", "<I>x", true,
       "0 '' b0 i0 u0 s0 12.00 Arial w0 c0 bg-1\n"
       "0 'x' b0 i1 u0 s0 12.00 Arial w0 c0 bg-1\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    K_PackedArray slot{};
    OneBlock(slot, r.font);
    // Reset after the preparation, so that the check for an empty protocol covers the conversion
    // alone.
    ResetProtocol();
    N_HTMLToTextBlocks(r.src, slot, nullptr, false);
    EXPECT_EQ(DumpBlocks(slot.Get()), r.blocks);
    EXPECT_EQ(Protocol(), "");
    // The rows share no array. Each one frees its own, also after a failed EXPECT, because EXPECT
    // does not leave the loop.
    TK_RArray::ARelease(slot.Get());
  }
}

// A new array gets three initialised blocks; the conversion keeps the
// length it needs.
TEST_F(TextBlocksTest, NilArrayIsMadeWithDefaults) {
  K_PackedArray slot{};
  N_HTMLToTextBlocks("<B>x</B>", slot, nullptr, true);
  // Has to stop the test on a null array, since the next lines dereference it.
  ASSERT_TRUE(slot.Get());
  EXPECT_TRUE(slot.Get()->CountsUDRefs());
  // Two of the three initial blocks are left. Block 0 keeps no font record, yet the bold block
  // gets a full one, built on the default Arial 12.
  EXPECT_EQ(DumpBlocks(slot.Get()),
            "0 '' - c0 bg-1\n"
            "0 'x' b1 i0 u0 s0 12.00 Arial w0 c0 bg-1\n");
  TK_RArray::ARelease(slot.Get());
}

// Conversion stops at the first error, and the blocks finished by then stay in the array. In
// "x</B>y" the "y" never arrives, and in "a<B>b</B><P>c" a block without text is already there
// when the unknown tag ends the work, so "c" is lost.
TEST_F(TextBlocksTest, ErrorsGoToChannelZeroAndKeepTheBlocks) {
  struct Row {
    const char* name;
    const char* src;
    const char* blocks;
    // Only the beginning of the protocol text; whatever follows it is not compared.
    const char* protocol;
  };
  // In the parser error row the position counts within "Last Src", not within the full source:
  // "<font size=3" has 12 characters, so 13 is the place just behind its end, where the closing
  // bracket was expected. The last row ends after "Error: " and so leaves the wording of the
  // number error open.
  const Row rows[] = {
      {"an undefined tag", "a<B>b</B><P>c", "0 'a' - c0 bg-1\n0 'b' b1 i0 u0 s0 12.00 Arial w0 c0 bg-1\n0 '' - c0 bg-1\n",
       "\n\nHTML To TextBlocks Convertion Error: Undefined Tag\nFull Src:\na<B>b</B><P>c\n"},
      {"a comment", "x<!-- c -->", "0 'x' - c0 bg-1\n",
       "\n\nHTML To TextBlocks Convertion Error: Undefined Tag\nFull Src:\nx<!-- c -->\n"},
      {"a closing tag without an opening one", "x</B>y", "0 'x' - c0 bg-1\n",
       "\n\nHTML To TextBlocks Convertion Error: Tag Stack Ind < 0\nFull Src:\nx</B>y\n"},
      {"an empty source", "", "0 '' - c0 bg-1\n",
       "\n\nHTML To TextBlocks Convertion Error: Empty Src\nFull Src:\n\n"},
      {"a parser error", "<I>ok</I><font size=3", "0 '' - c0 bg-1\n0 'ok' b0 i1 u0 s0 12.00 Arial w0 c0 bg-1\n",
       "\n\n\nHTML Parser Error 104  at Pos=13\nLast Src: <font size=3\nOK   Src: <font size=3\n***** Full Src:\n<I>ok</I><font "
       "size=3\n\n***** Parsed OK Full Src:\n<I>ok</I>\n"},
      {"a size that is no number", "<FONT size=5x>x</FONT>", "0 '' - c0 bg-1\n0 '' - c0 bg-1\n",
       "\n\nHTML To TextBlocks Convertion Error: "},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    K_PackedArray slot{};
    OneBlock(slot, false);
    ResetProtocol();
    // A bad source is reported through the protocol and must not reach the caller as an exception.
    EXPECT_NO_THROW(N_HTMLToTextBlocks(r.src, slot, nullptr, false));
    EXPECT_EQ(DumpBlocks(slot.Get()), r.blocks);
    const std::string prot = Protocol();
    // Cuts the output to the length of the expected text before comparing; on failure the full
    // output is printed.
    EXPECT_EQ(prot.substr(0, std::string(r.protocol).size()), r.protocol) << prot;
    TK_RArray::ARelease(slot.Get());
  }
}

TEST_F(TextBlocksTest, PrepInitAndAttrs) {
  K_PackedArray slot{};
  // The arguments after the slot are the first index and the number of blocks to prepare.
  TK_RArray* A = N_PrepTextBlocks(slot, 0, 2, false);
  ASSERT_EQ(A->ALength(), 2);
  // Block 0 is initialised differently from the rest: it gets colours 0 and -1, while later blocks
  // get -2 for both.
  EXPECT_EQ(DumpBlocks(A), "0 '123' - c0 bg-1\n0 '123' - c-2 bg-2\n");
  // Growing keeps the first blocks and initialises the new range only.
  static_cast<TN_OneTextBlock*>(A->ElemPtr(0))->OTBText.Assign("kept");
  // Start 2 and count 1 give a length of 3. If the range began too early, the text "kept" in block
  // 0 would be overwritten with "123".
  N_PrepTextBlocks(slot, 2, 1, false);
  // A is used again after the growth, so the array object must stay the same. Element pointers are
  // fetched anew instead of being carried over.
  EXPECT_EQ(DumpBlocks(A), "0 'kept' - c0 bg-1\n0 '123' - c-2 bg-2\n0 '123' - c-2 bg-2\n");
  // Empty because all three blocks are of kind 0, although each of them has text.
  EXPECT_EQ(N_GetTextBlocksAttrs(A), "");
  auto* B2 = static_cast<TN_OneTextBlock*>(A->ElemPtr(2));
  B2->OTBType = 1;
  B2->OTBText.Assign(" align=right");
  // A block of kind 1 supplies attributes: its text is returned unchanged, with the leading blank,
  // and the texts of the kind 0 blocks stay out.
  EXPECT_EQ(N_GetTextBlocksAttrs(A), " align=right");
  // The element initialiser: new elements of a grown array.
  A->ASetLengthInit(4);
  // Index 3 is the element just added. The -2 shows that the block initialiser ran on it, as
  // zeroed memory would give 0.
  EXPECT_EQ(static_cast<TN_OneTextBlock*>(A->ElemPtr(3))->OTBTextColor, -2);
  // Arrays of another type are left alone.
  TK_RArray* I = K_RCreateByTypeName("Integer", 2);
  N_InitTextBlocks(I, 0, 2);
  // Block defaults written over the integers would leave something other than 0 here.
  EXPECT_EQ(*static_cast<int32_t*>(I->ElemPtr(0)), 0);
  TK_RArray::ARelease(I);
  // A and the slot refer to the same array, so this one release is enough.
  TK_RArray::ARelease(A);
}

// Every field of the text components' records sits where the program
// reads it.
TEST_F(TextBlocksTest, RecordLayout) {
  struct Row {
    const char* type;
    const char* field;
    // Byte offset of the field from the start of its record.
    int32_t pos;
  };
  // The records are packed without alignment gaps, hence odd offsets such as 37 for TaDefPanel.
  // Inserting or resizing a field therefore moves each field behind it.
  const Row rows[] = {
      {"TN_CTextBox", "TBFlags", 0},       {"TN_CTextBox", "TBText", 4},          {"TN_CTextBox", "TBHorType", 8},
      {"TN_CTextBox", "TBVertType", 9},    {"TN_CTextBox", "TBFont", 10},         {"TN_CTextBox", "TBFontScale", 14},
      {"TN_CTextBox", "TBLineSpacing", 18}, {"TN_CTextBox", "TBTextColor", 30},   {"TN_CTextBox", "TBLayoutWidth", 50},
      {"TN_CTextBox", "TBLayoutHeight", 54}, {"TN_CTextBox", "TBAuxLines", 58},   {"TN_CTextBox", "TBSrcText", 62},
      {"TN_CParaBox", "PBFlags", 1},       {"TN_CParaBox", "PBHorMode", 2},       {"TN_CParaBox", "PBVertMode", 3},
      {"TN_CParaBox", "PBLineGap", 8},     {"TN_CParaBox", "PBTextBlocks", 12},   {"TN_CParaBox", "PBHTMLSrc", 16},
      {"TN_CParaBox", "PBLastSrc", 20},    {"TN_CTable", "TaDefPanel", 37},       {"TN_CTable", "TaDefPara", 41},
      {"TN_CTable", "TaColumns", 45},      {"TN_CTable", "TaRows", 49},           {"TN_CTable", "TaCells", 53},
      {"TN_CTable", "TaSetBlocks", 57},    {"TN_TaRowColumn", "TaSize", 0},       {"TN_TaRowColumn", "TaSizeUnit", 4},
      {"TN_TaRowColumn", "TaHTMLAttrs", 12}, {"TN_TaRowColumn", "TaPanel", 16},   {"TN_TaRowColumn", "TaPara", 20},
      {"TN_TaCell", "TaCellFlags", 1},     {"TN_TaCell", "TaText", 4},            {"TN_TaCell", "TaTextBlocks", 8},
      {"TN_TaCell", "TaCellPara", 12},     {"TN_TaCell", "TaCellPanel", 16},      {"TN_TaCell", "TaComp", 20},
      {"TN_TaCell", "TaValue", 24},        {"TN_TaCell", "TaInit", 32},           {"TN_TaSetBlock", "TaSBTransposed", 1},
      {"TN_TaSetBlock", "TaSBSrcComp", 4}, {"TN_TaSetBlock", "TaSBSrcUPName", 8}, {"TN_TaSetBlock", "TaSBSrcA", 12},
      {"TN_TaSetBlock", "TaSBSrcB", 16},   {"TN_TaSetBlock", "TaSBDstRow", 20},   {"TN_TaSetBlock", "TaSBDstCol", 24},
      {"TN_TaSetBlock", "TaSBNumRows", 28}, {"TN_TaSetBlock", "TaSBNumCols", 32}, {"TN_TaSetBlock", "TaSBFormat", 36},
      {"TN_AuxLine", "ALColor", 4},        {"TN_AuxLine", "ALWidth", 8},          {"TN_AuxLine", "ALNumPoints", 16},
      {"TN_AuxLine", "ALP1", 20},          {"TN_RTextBox", "CTextBox", 133},      {"TN_RParaBox", "CParaBox", 133},
      {"TN_RTable", "CTable", 133},
  };
  for (const Row& r : rows) EXPECT_EQ(p3test::CompFieldPos(r.type, r.field), r.pos) << r.type << "." << r.field;
  struct Size {
    const char* type;
    int32_t size;
  };
  // The sizes fit the offsets above. The parameters of each component start at byte 133 and run to
  // the end of its record: 133 + 70 = 203 for the text box, 133 + 28 = 161 for the paragraph box
  // and 133 + 61 = 194 for the table.
  const Size sizes[] = {{"TN_CTextBox", 70}, {"TN_CParaBox", 28},  {"TN_CTable", 61},   {"TN_TaRowColumn", 24},
                        {"TN_TaCell", 36},   {"TN_TaSetBlock", 40}, {"TN_AuxLine", 68}, {"TN_RTextBox", 203},
                        {"TN_RParaBox", 161}, {"TN_RTable", 194},   {"TN_OneTextBlock", 48}};
  for (const Size& s : sizes) {
    // An array made by type name takes its element size from the declared type, not from the C++
    // struct.
    TK_RArray* a = K_RCreateByTypeName(s.type, 1);
    ASSERT_TRUE(a) << s.type;
    EXPECT_EQ(a->ElemSize, s.size) << s.type;
    TK_RArray::ARelease(a);
  }
  // Ties the C++ structs to the declared sizes in the table. A compiler that padded them would
  // fail here even though the declarations still agree.
  EXPECT_EQ(int32_t(sizeof(TN_CTextBox)), 70);
  EXPECT_EQ(int32_t(sizeof(TN_CTable)), 61);
}

}  // namespace
