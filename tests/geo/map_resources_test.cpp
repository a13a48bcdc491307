// The object library and the own vector font: their binary and text forms
// with the edge cases of empty libraries, empty items, a byte-wide kind and
// numbered font ranges, copies, comparison and dump lines.
#include <gtest/gtest.h>

#include <functional>

#include "map_layer_fixture.h"

namespace {

using MapResources = MapLayerTest;

// Appends one item the way the library stores it: the bytes go to the end of the shared LibData
// and the record keeps their offset and size. NumItems is raised last because it is the index of
// the new record until then. With {1, 2, 255} followed by {}, the records get offset 0, size 3 and
// offset 3, size 0.
void AddLibItem(TN_UDBaseLib& l, const char* name, int32_t kind, std::initializer_list<uint8_t> bytes) {
  const int32_t ofs = l.LibData.Length();
  l.LibData.SetLength(ofs + int32_t(bytes.size()));
  int32_t k = ofs;
  for (uint8_t b : bytes) l.LibData[k++] = b;
  l.LibItems.SetLength(l.NumItems + 1);
  l.LibItems[l.NumItems] = TN_LibItem{p3::HString(name), kind, ofs, int32_t(bytes.size())};
  ++l.NumItems;
}

TEST_F(MapResources, LibraryTextAndBinaryForms) {
  Owned<TN_UDBaseLib> empty;
  EXPECT_EQ(empty->CI(), N_UDBaseLibCI);
  EXPECT_EQ(empty->ImgInd, 39);
  const std::string t0 = TextForm(*empty);
  EXPECT_NE(t0.find("NumItems=0>"), std::string::npos) << t0;
  // Stricter than the check above: the end mark follows the header at once, with no item text
  // between.
  EXPECT_NE(t0.find("NumItems=0>_End_of_Array_"), std::string::npos) << t0;
  Owned<TN_UDBaseLib> back0;
  ASSERT_EQ(ReadText(*back0, t0), "");
  EXPECT_EQ(back0->NumItems, 0);
  EXPECT_EQ(back0->LibItems.Length(), 0);
  EXPECT_EQ(back0->LibData.Length(), 0);

  Owned<TN_UDBaseLib> lib;
  lib->Comment = p3::HString("Signs");
  lib->Type = 200;
  AddLibItem(*lib, "Circle", 4, {1, 2, 255});
  AddLibItem(*lib, "Empty item", 5, {});
  // The pattern searched for below is one length byte, five letters and the four bytes of 200
  // (0xC8 first). Its length 10 is passed explicitly because the literal contains zero bytes,
  // which would otherwise cut it short.
  const std::string bin = BinForm(*lib);
  // Type is stored as a 32-bit integer after the comment
  EXPECT_NE(bin.find(std::string("\x05Signs\xC8\0\0\0", 10)), std::string::npos);
  for (const std::string& form : {std::string("bin"), std::string("text")}) {
    Owned<TN_UDBaseLib> back;
    ASSERT_EQ(form == "bin" ? ReadBin(*back, bin) : ReadText(*back, TextForm(*lib)), "") << form;
    EXPECT_EQ(back->Type, 200) << form;
    ASSERT_EQ(back->NumItems, 2) << form;
    EXPECT_EQ(back->LibItems[0].LIDataOfs, 0);
    // The empty item starts where the first one's three bytes end, so its offset equals the length
    // of LibData.
    EXPECT_EQ(back->LibItems[1].LIDataOfs, 3);
    EXPECT_EQ(back->LibItems[1].LIDataSize, 0);
    EXPECT_EQ(back->LibItems[1].LIName.str(), "Empty item");
    EXPECT_EQ(back->LibData.Length(), 3);
    EXPECT_EQ(back->LibData[2], 255);
    EXPECT_TRUE(back->SameFields(lib.get(), 0)) << form;
  }
  p3::TStringList dump;
  lib->AddDumpToStrings(dump);
  // Taken from the end of the list, so lines dumped earlier do not matter: item count, Type,
  // Comment.
  EXPECT_EQ(dump[dump.Count() - 1], " 2 200 Signs");
}

TEST_F(MapResources, LibraryCopiesAndComparisons) {
  Owned<TN_UDBaseLib> lib;
  AddLibItem(*lib, "A", 1, {7, 8});
  Owned<TN_UDBaseLib> copy;
  copy->CopyFields(lib.get());
  EXPECT_TRUE(copy->SameFields(lib.get(), 0));
  // The copy must own its bytes; with a shared buffer, an edit of one library could show up in the
  // other.
  EXPECT_NE(copy->LibData.Ref(), lib->LibData.Ref());
  // One change per entry, so that each compared field is tested alone. The last one adds an item
  // without bytes: LibData stays equal and just the item list differs.
  const std::vector<std::function<void(TN_UDBaseLib&)>> changes = {
      [](TN_UDBaseLib& l) { l.Comment = p3::HString("x"); }, [](TN_UDBaseLib& l) { l.Type = 1; },
      [](TN_UDBaseLib& l) { l.LibData[1] = 9; }, [](TN_UDBaseLib& l) { l.LibItems[0].LIName = p3::HString("B"); },
      [](TN_UDBaseLib& l) { l.LibItems[0].LIType = 2; }, [](TN_UDBaseLib& l) { AddLibItem(l, "C", 0, {}); }};
  for (size_t i = 0; i < changes.size(); ++i) {
    Owned<TN_UDBaseLib> c;
    c->CopyFields(lib.get());
    changes[i](*c);
    EXPECT_FALSE(c->SameFields(lib.get(), 0)) << i;
  }
}

TEST_F(MapResources, FontRangesAreNumberedAndTheLeadingIntegerIsBinaryOnly) {
  Owned<TN_UDOwnFont> font;
  EXPECT_EQ(font->CI(), N_UDOwnFontCI);
  font->FaceName = p3::HString("Map Sans");
  font->LeadInt = 77;
  font->BreakChar = 32;
  font->DefCharInd = 1;
  font->CharHeight = 12;
  font->CharMaxWidth = 10;
  font->BaseLineOfs = 3;
  // Each range is first code, last code and index of its first character. Codes 32 to 127 are 96
  // characters, so the second range starts at index 96.
  font->CharRanges = TN_CharCodeRanges{{32, 127, 0}, {192, 255, 96}};
  font->CharData = TN_IArray{1, -2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  Owned<TN_UDOwnFont> bin;
  ASSERT_EQ(ReadBin(*bin, BinForm(*font)), "");
  EXPECT_TRUE(bin->SameFields(font.get(), 0));
  EXPECT_EQ(bin->LeadInt, 77);

  const std::string text = TextForm(*font);
  // This search works because no other value in the font contains the digits 77.
  EXPECT_EQ(text.find("77"), std::string::npos) << text;
  Owned<TN_UDOwnFont> fromText;
  // A range left over from before must be replaced by the reading, not kept or extended.
  fromText->CharRanges = TN_CharCodeRanges{{1, 1, 5}};
  ASSERT_EQ(ReadText(*fromText, text), "");
  EXPECT_EQ(fromText->LeadInt, 0);
  ASSERT_EQ(fromText->CharRanges.Length(), 2);
  EXPECT_EQ(fromText->CharRanges[0].CRFirstCharInd, 0);
  EXPECT_EQ(fromText->CharRanges[1].CRFirstCharInd, 96);
  // The text does not carry LeadInt, and SameFields compares it, so it is set by hand before the
  // full comparison.
  fromText->LeadInt = 77;
  EXPECT_TRUE(fromText->SameFields(font.get(), 0));
  // ranges written unnumbered are numbered on reading
  Owned<TN_UDOwnFont> renum;
  // Each range starts where the previous one ends: 5 to 9 holds five characters, so the next
  // starts at 5; 10 to 10 holds one, so the third starts at 6. The codes need not ascend between
  // ranges.
  ASSERT_EQ(ReadText(*renum, "<UDOwnFont NumRanges=3>\n 5 9\n 10 10\n 0 3\n<CharData ArrLength=0/>\n</UDOwnFont>"), "");
  EXPECT_EQ(renum->CharRanges[1].CRFirstCharInd, 5);
  EXPECT_EQ(renum->CharRanges[2].CRFirstCharInd, 6);
  p3::TStringList dump;
  font->AddDumpToStrings(dump);
  EXPECT_EQ(dump[dump.Count() - 1], " 77 12 Map Sans");
  const std::vector<std::function<void(TN_UDOwnFont&)>> changes = {
      [](TN_UDOwnFont& f) { f.FaceName = p3::HString("x"); },     [](TN_UDOwnFont& f) { f.LeadInt = 1; },
      [](TN_UDOwnFont& f) { f.BaseLineOfs = 1; },    [](TN_UDOwnFont& f) { f.CharRanges[1].CRLastCode = 254; },
      [](TN_UDOwnFont& f) { f.CharData[10] = 0; },   [](TN_UDOwnFont& f) { f.CharData = TN_IArray(); }};
  // A fresh copy for every change keeps the differences from adding up and hiding a field that is
  // not compared.
  for (size_t i = 0; i < changes.size(); ++i) {
    Owned<TN_UDOwnFont> c;
    c->CopyFields(font.get());
    changes[i](*c);
    EXPECT_FALSE(c->SameFields(font.get(), 0)) << i;
  }
}

}  // namespace
