// The sample document of the tagged text buffer's tests: one of every value
// kind the buffer writes, written by WriteStbufSample and checked field by
// field by ReadStbufSample. Its text is kept in
// tests/fixtures/base/text_buffer_sample.txt.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "base/text_buffer.h"
#include "platform/datetime.h"

// Supplies one set of values, a writer that turns them into tagged text, and a reader that checks
// such text against the same values. WriteStbufSample and ReadStbufSample walk the elements in the
// same order and pass matching kind numbers, because values in an element's body are found by
// position alone. Moving an element or changing its kind therefore means editing both functions,
// and the golden text has to follow. The writer leaves saving to its caller; the reader expects a
// buffer already prepared for loading and positioned before the open tag of Sample.
struct StbufSample {
  int32_t i32 = -12345;
  p3::HString str{"two words"};
  double dbl = 2.5e-7;
  uint8_t byte = 200;
  // Does not fit one byte, just as i64 does not fit 32 bits and u16 and u32 exceed the signed
  // types of their width. A reader that narrows or mixes up signs gives a different number.
  int16_t i16 = -300;
  int64_t i64 = -9000000000LL;
  int32_t hex = 0xBEEF;
  uint8_t boolean = 1;
  int8_t i8 = -5;
  uint16_t u16 = 65000;
  uint32_t u32 = 4000000000u;
  // Has no exact binary form, yet the reader compares it with EXPECT_EQ, so the written digits
  // must lead back to the same float.
  float sgl = 0.1f;
  double date = p3::EncodeDate(2023, 12, 31);
  // Two seconds before midnight, so a time rounded upwards too far would spill into the next day.
  double dateTime = p3::EncodeDate(2023, 12, 31) + p3::EncodeTime(23, 59, 58, 0);
  int64_t h64 = 0x0123456789ABCDEFLL;
  // One string for each bracket choice, and one ending with a backslash.
  const char* strs[7] = {"plain", "", "say \"hi\"", "it's \"x\"", "a\"b'c}d", "C:\\my dir\\", "x<y/>"};
  TN_IArray ints{1, -2, 3, -4, 5, -6, 7, -8, 9, -10, 11, 2147483647};
  TN_SArray sarr{p3::HString("one"), p3::HString("two three"), p3::HString()};
  TN_DArray darr{0.5, -1e300, 123456789012345.0};
  TN_BArray barr{0, 1, 127, 128, 255};
  TN_I64Array larr{-1, 4294967296LL};
  TN_IArray hexArr{-1, 0, 0x7FFFFFFF};
  // Read into an array that already holds two elements, which shows that an empty element clears
  // its target.
  TN_IArray empty;
  // One group of four bytes and a tail of two. Groups are written as little-endian hex numbers, so
  // these bytes become $76543210 and $BA98.
  uint8_t bin[6] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA};
  // One byte more than the 30 that fit a line of hex bytes, so the reader has to continue on a
  // second line.
  uint8_t hexBytes[31];
  // The smallest int32_t is spelled as a difference because 2147483648 alone does not fit an int,
  // and a wider literal would not suit the braces.
  int32_t rowInts[12] = {0, -1, 22, 333, -4444, 55555, 666666, -7777777, 88888888, 999999999, -2147483647 - 1,
                         2147483647};
  int32_t rowHex[3] = {-1, 255, 0x1234ABCD};
  // Seven significant digits turn 12345678 into 12345680. The reader's relative tolerance of 1e-6
  // allows about 12 here, but nothing for 0.0, which must come back exactly.
  float rowFloats[5] = {0.1f, 0.0f, 12345678.0f, -3.25f, 1.0e-8f};
  double rowDoubles[3] = {0.1, -2.5e100, 1.0 / 3};
  // A row whose first string starts with a star gets an extra star in front, and inner quotes are
  // doubled, so this row is written as *"*star" "q""uote" "".
  p3::HString rowStrs[3] = {p3::HString("*star"), p3::HString("q\"uote"), p3::HString()};
  TN_FPArray fpts{{1.5f, 2.25f}, {-3.0f, 4.0f}, {100.125f, -0.5f}};
  // Rows in mode 1 hold five points, so the sixth starts a new line. With two decimals -2.000001
  // is written as -2.00, hence the reader's tolerance of 0.005.
  TN_DPArray dpts{{1.5, 2.25}, {-3.0, 4.0}, {1e6, -2.000001}, {7, 8}, {9, 10}, {11, 12.5}};
  p3::TStringList plainList, trickyList;

  StbufSample() {
    // The cast wraps modulo 256: index 7 gives 264, stored as 8. Since 37 is odd, the 31 bytes all
    // differ, and a swapped or repeated byte shows up.
    for (int i = 0; i < 31; ++i) hexBytes[i] = uint8_t(i * 37 + 5);
    plainList.Add("first line");
    plainList.Add("");
    plainList.Add("  indented <tag> \"q\"");
    // Written unescaped, this line would open a comment and be dropped on loading. The entries
    // after it would break the list in other ways, such as a CR LF that splits one entry in two.
    trickyList.Add("/* looks like a comment");
    trickyList.Add("*/ and its end");
    trickyList.Add("two\r\nlines");
    trickyList.Add("\\starts with a backslash");
    trickyList.Add("lone\rcr and lone\nlf");
    trickyList.Add("plain");
  }
};

// The number after an address selects the value's kind and must suit the variable behind it. The
// C++ type alone does not decide: a double goes out as kind 2, 12 or 13 for a plain number, a date
// or a date with time.
inline void WriteStbufSample(TK_SerialTextBuf& b, StbufSample& s) {
  b.AddTag("Sample");
  b.AddTagAttr("Int", &s.i32, 0);
  b.AddTagAttr("Str", &s.str, 1);
  b.AddTagAttr("Dbl", &s.dbl, 2);
  b.AddTagAttr("Byte", &s.byte, 3);
  b.AddTagAttr("I16", &s.i16, 4);
  b.AddTagAttr("I64", &s.i64, 5);
  b.AddTagAttr("Hex", &s.hex, 6);
  b.AddTagAttr("Bool", &s.boolean, 7);
  b.AddTagAttr("I8", &s.i8, 8);
  b.AddTagAttr("U16", &s.u16, 9);
  b.AddTagAttr("U32", &s.u32, 10);
  b.AddTagAttr("Sgl", &s.sgl, 11);
  b.AddTagAttr("Date", &s.date, 12);
  b.AddTagAttr("DT", &s.dateTime, 13);
  b.AddTagAttr("H64", &s.h64, 30);

  b.AddTag("Values");
  b.AddValue(&s.i32, 0);
  b.AddValue(&s.dbl, 2);
  b.AddValue(&s.sgl, 11);
  b.AddValue(&s.dateTime, 13);
  b.AddValue(&s.u32, 10);
  b.AddValue(&s.h64, 30);
  b.AddTag("Values", K_ttClose);

  b.AddTag("Strings");
  for (const char* t : s.strs) {
    // The string lives for one pass of the loop, so its address is good for this AddValue call and
    // no longer.
    p3::HString h(t);
    b.AddValue(&h, 1);
  }
  b.AddTag("Strings", K_ttClose);

  // AddArray writes the open and close tags itself from the name passed last, so no AddTag calls
  // surround it.
  b.AddArray(&s.ints, 15, {}, 5, "Ints");
  b.AddArray(&s.sarr, 16, {}, 10, "SArr");
  b.AddArray(&s.darr, 17, {}, 10, "DArr");
  b.AddArray(&s.barr, 18, {}, 10, "BArr");
  b.AddArray(&s.larr, 20, {}, 10, "LArr");
  b.AddArray(&s.hexArr, 21, {}, 10, "HexArr");
  b.AddArray(&s.empty, 15, {}, 10, "Empty");

  b.AddTag("Bin");
  // The count comes before the data here, while AddHexBytes and the row writers take the data
  // first.
  b.AddBinData(6, s.bin);
  b.AddTag("Bin", K_ttClose);
  b.AddTag("HexBytes");
  b.AddHexBytes(s.hexBytes, 31);
  b.AddTag("HexBytes", K_ttClose);

  b.AddTag("Rows");
  b.AddRowInts(s.rowInts, 12);
  b.AddRowHexInts(s.rowHex, 3);
  b.AddRowFloats(s.rowFloats, 5);
  b.AddRowDoubles(s.rowDoubles, 3);
  b.AddTag("Rows", K_ttClose);
  b.AddTag("RowStrs");
  b.AddRowStrings(s.rowStrs, 3);
  b.AddTag("RowStrs", K_ttClose);

  b.AddTag("Coords0");
  b.NewLine();
  b.AddFPCoords(s.fpts, 0, 3, 0, 9, 3);
  // A count of 0 still writes a block, made of an empty-array mark and an end mark. The reader can
  // thus tell an empty array from no array.
  b.AddFPCoords(s.fpts, 0, 0, 0, 9, 3);
  b.AddTag("Coords0", K_ttClose);
  b.AddTag("Coords1");
  b.NewLine();
  b.AddDPCoords(s.dpts, 0, 6, 1, 0, 2);
  b.AddTag("Coords1", K_ttClose);
  b.AddTag("Coords2");
  b.NewLine();
  // Arguments are first point, count, mode, width and decimals. Mode 2 writes whole numbers scaled
  // by the decimals, so with three decimals -3.0 goes out as -3000 and 100.125 as 100125.
  b.AddFPCoords(s.fpts, 1, 2, 2, 0, 3);
  b.AddTag("Coords2", K_ttClose);

  b.AddStringList(s.plainList, "Plain");
  b.AddStringList(s.trickyList, "Tricky");
  b.AddTag("Sample", K_ttClose);
}

// A failed ASSERT leaves just this function; the calling test goes on after the call.
inline void ReadStbufSample(TK_SerialTextBuf& b, const StbufSample& s) {
  ASSERT_TRUE(b.GetSpecTag("Sample", K_ttOpen));
  StbufSample r;  // every field overwritten by what is read
  // The constructor already put the expected -12345 here, so without this fill the check would
  // pass even if nothing were read.
  std::memset(&r.i32, 0x55, sizeof r.i32);
  EXPECT_TRUE(b.GetTagAttr("Int", &r.i32, 0));
  EXPECT_EQ(r.i32, s.i32);
  p3::HString str;
  EXPECT_TRUE(b.GetTagAttr("str", &str, 1));  // names ignore case
  EXPECT_EQ(str.view(), s.str.view());
  double d = 0;
  EXPECT_TRUE(b.GetTagAttr("Dbl", &d, 2));
  EXPECT_EQ(d, s.dbl);
  uint8_t u8 = 0;
  EXPECT_TRUE(b.GetTagAttr("Byte", &u8, 3));
  EXPECT_EQ(u8, s.byte);
  int16_t i16 = 0;
  EXPECT_TRUE(b.GetTagAttr("I16", &i16, 4));
  EXPECT_EQ(i16, s.i16);
  int64_t i64 = 0;
  EXPECT_TRUE(b.GetTagAttr("I64", &i64, 5));
  EXPECT_EQ(i64, s.i64);
  int32_t hex = 0;
  EXPECT_TRUE(b.GetTagAttr("Hex", &hex, 6));
  EXPECT_EQ(hex, s.hex);
  uint8_t bo = 0;
  EXPECT_TRUE(b.GetTagAttr("Bool", &bo, 7));
  EXPECT_EQ(bo, 1);
  int8_t i8 = 0;
  EXPECT_TRUE(b.GetTagAttr("I8", &i8, 8));
  EXPECT_EQ(i8, s.i8);
  uint16_t u16 = 0;
  EXPECT_TRUE(b.GetTagAttr("U16", &u16, 9));
  EXPECT_EQ(u16, s.u16);
  uint32_t u32 = 0;
  EXPECT_TRUE(b.GetTagAttr("U32", &u32, 10));
  EXPECT_EQ(u32, s.u32);
  float f = 0;
  EXPECT_TRUE(b.GetTagAttr("Sgl", &f, 11));
  EXPECT_EQ(f, s.sgl);
  double date = 0, dt = 0;
  EXPECT_TRUE(b.GetTagAttr("Date", &date, 12));
  EXPECT_EQ(date, s.date);
  EXPECT_TRUE(b.GetTagAttr("DT", &dt, 13));
  EXPECT_NEAR(dt, s.dateTime, 1e-9);
  int64_t h64 = 0;
  EXPECT_TRUE(b.GetTagAttr("H64", &h64, 30));
  EXPECT_EQ(h64, s.h64);
  EXPECT_FALSE(b.GetTagAttr("Missing", &h64, 30));

  // Opening another tag replaces the attribute list, so the attributes of Sample have to be read
  // before this point.
  ASSERT_TRUE(b.GetSpecTag("Values", K_ttOpen));
  int32_t vi = 0;
  double vd = 0, vdt = 0;
  float vf = 0;
  uint32_t vu = 0;
  int64_t vh = 0;
  b.GetValue(&vi, 0);
  b.GetValue(&vd, 2);
  b.GetValue(&vf, 11);
  b.GetValue(&vdt, 13);
  b.GetValue(&vu, 10);
  b.GetValue(&vh, 30);
  EXPECT_EQ(vi, s.i32);
  EXPECT_EQ(vd, s.dbl);
  EXPECT_EQ(vf, s.sgl);
  EXPECT_NEAR(vdt, s.dateTime, 1e-9);
  EXPECT_EQ(vu, s.u32);
  EXPECT_EQ(vh, s.h64);
  ASSERT_TRUE(b.GetSpecTag("Values", K_ttClose));

  ASSERT_TRUE(b.GetSpecTag("Strings", K_ttOpen));
  for (const char* t : s.strs) {
    // The preset text proves that the empty string in the list is really stored and not just
    // skipped.
    p3::HString h("unchanged");
    b.GetValue(&h, 1);
    EXPECT_EQ(h.view(), std::string_view(t));
  }
  ASSERT_TRUE(b.GetSpecTag("Strings", K_ttClose));

  TN_IArray ints, hexArr, empty{9, 9};
  TN_SArray sarr;
  TN_DArray darr;
  TN_BArray barr;
  TN_I64Array larr;
  ASSERT_TRUE(b.GetSpecTag("Ints", K_ttOpen));
  // GetArray expects the open tag to be read already and consumes the close tag itself, which is
  // why the next call can ask for the following element.
  b.GetArray(&ints, 15, -1, "Ints");
  ASSERT_TRUE(b.GetSpecTag("SArr", K_ttOpen));
  b.GetArray(&sarr, 16, -1, "SArr");
  ASSERT_TRUE(b.GetSpecTag("DArr", K_ttOpen));
  b.GetArray(&darr, 17, -1, "DArr");
  ASSERT_TRUE(b.GetSpecTag("BArr", K_ttOpen));
  b.GetArray(&barr, 18, -1, "BArr");
  ASSERT_TRUE(b.GetSpecTag("LArr", K_ttOpen));
  b.GetArray(&larr, 20, -1, "LArr");
  ASSERT_TRUE(b.GetSpecTag("HexArr", K_ttOpen));
  b.GetArray(&hexArr, 21, -1, "HexArr");
  ASSERT_TRUE(b.GetSpecTag("Empty", K_ttOpen));
  b.GetArray(&empty, 15, -1, "Empty");
  // The length check leaves the lambda on a mismatch, so the loop does not index past the shorter
  // array.
  auto eqArr = [](const auto& a, const auto& e) {
    ASSERT_EQ(a.Length(), e.Length());
    for (int32_t i = 0; i < a.Length(); ++i) EXPECT_EQ(a[i], e[i]) << "element " << i;
  };
  eqArr(ints, s.ints);
  eqArr(darr, s.darr);
  eqArr(barr, s.barr);
  eqArr(larr, s.larr);
  eqArr(hexArr, s.hexArr);
  EXPECT_EQ(empty.Length(), 0);
  ASSERT_EQ(sarr.Length(), s.sarr.Length());
  for (int32_t i = 0; i < sarr.Length(); ++i) EXPECT_EQ(sarr[i].view(), s.sarr[i].view());

  uint8_t bin[7];
  std::memset(bin, 0xEE, sizeof bin);
  ASSERT_TRUE(b.GetSpecTag("Bin", K_ttOpen));
  b.GetBinData(6, bin);
  ASSERT_TRUE(b.GetSpecTag("Bin", K_ttClose));
  EXPECT_EQ(std::memcmp(bin, s.bin, 6), 0);
  EXPECT_EQ(bin[6], 0xEE);  // the byte after the block is not touched
  uint8_t hb[31] = {};
  ASSERT_TRUE(b.GetSpecTag("HexBytes", K_ttOpen));
  b.GetHexBytes(hb, 31);
  ASSERT_TRUE(b.GetSpecTag("HexBytes", K_ttClose));
  EXPECT_EQ(std::memcmp(hb, s.hexBytes, 31), 0);

  int32_t ri[12] = {}, rh[3] = {};
  float rf[5] = {};
  double rd[3] = {};
  ASSERT_TRUE(b.GetSpecTag("Rows", K_ttOpen));
  b.GetRowInts(ri, 12);
  // The same reader takes decimal and $ words, so the row written in hex needs no reader of its
  // own; $FFFFFFFF comes back as -1.
  b.GetRowInts(rh, 3);
  b.GetRowFloats(rf, 5);
  b.GetRowDoubles(rd, 3);
  ASSERT_TRUE(b.GetSpecTag("Rows", K_ttClose));
  for (int i = 0; i < 12; ++i) EXPECT_EQ(ri[i], s.rowInts[i]);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(rh[i], s.rowHex[i]);
  // Floats keep seven significant digits.
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(rf[i], s.rowFloats[i], std::fabs(s.rowFloats[i]) * 1e-6);
  EXPECT_EQ(rf[0], 0.1f);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(rd[i], s.rowDoubles[i], std::fabs(s.rowDoubles[i]) * 1e-14);
  p3::HString rs[3];
  ASSERT_TRUE(b.GetSpecTag("RowStrs", K_ttOpen));
  b.GetRowStrings(rs, 3);
  ASSERT_TRUE(b.GetSpecTag("RowStrs", K_ttClose));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(rs[i].view(), s.rowStrs[i].view());

  TN_FPArray fp;
  TN_DPArray dp;
  // The index of the next point to fill. GetFPCoords stores from here, moves it on and grows the
  // array: it is 3 after the first block and stays 3 after the empty one.
  int32_t free = 0;
  ASSERT_TRUE(b.GetSpecTag("Coords0", K_ttOpen));
  EXPECT_EQ(b.GetFPCoords(fp, free, 0, 0, 3), 3);
  EXPECT_EQ(b.GetFPCoords(fp, free, 0, 0, 3), 0);
  // With both blocks used up the close tag comes next, and -1 reports that there is no further
  // block, unlike the 0 of an empty one.
  EXPECT_EQ(b.GetFPCoords(fp, free, 0, 0, 3), -1);
  ASSERT_TRUE(b.GetSpecTag("Coords0", K_ttClose));
  ASSERT_EQ(free, 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(fp[i], s.fpts[i]);
  free = 0;
  ASSERT_TRUE(b.GetSpecTag("Coords1", K_ttOpen));
  EXPECT_EQ(b.GetDPCoords(dp, free, 6, 1, 2), 6);
  ASSERT_TRUE(b.GetSpecTag("Coords1", K_ttClose));
  ASSERT_EQ(free, 6);
  for (int i = 0; i < 6; ++i) {
    EXPECT_NEAR(dp[i].X, s.dpts[i].X, 0.005);
    EXPECT_NEAR(dp[i].Y, s.dpts[i].Y, 0.005);
  }
  free = 1;  // read on behind a point already there
  fp.SetLength(1);
  ASSERT_TRUE(b.GetSpecTag("Coords2", K_ttOpen));
  // Writing started at point 1, so the two points land in slots 1 and 2 and the array matches the
  // first three sample points again.
  EXPECT_EQ(b.GetFPCoords(fp, free, 2, 2, 3), 2);
  ASSERT_TRUE(b.GetSpecTag("Coords2", K_ttClose));
  ASSERT_EQ(free, 3);
  EXPECT_EQ(fp[0], s.fpts[0]);
  EXPECT_EQ(fp[1], s.fpts[1]);
  EXPECT_EQ(fp[2], s.fpts[2]);

  p3::TStringList plain, tricky;
  // GetStringList has to replace what the list holds; an appended result would fail the count
  // check.
  plain.Add("stale");
  ASSERT_TRUE(b.GetSpecTag("Plain", K_ttOpen));
  b.GetStringList(plain, "Plain");
  ASSERT_TRUE(b.GetSpecTag("Tricky", K_ttOpen));
  b.GetStringList(tricky, "Tricky");
  ASSERT_EQ(plain.Count(), s.plainList.Count());
  for (int i = 0; i < plain.Count(); ++i) EXPECT_EQ(plain[i], s.plainList[i]);
  ASSERT_EQ(tricky.Count(), s.trickyList.Count());
  for (int i = 0; i < tricky.Count(); ++i) EXPECT_EQ(tricky[i], s.trickyList[i]);

  ASSERT_TRUE(b.GetSpecTag("Sample", K_ttClose));
  int32_t type = -1;
  b.GetTagType(type);
  EXPECT_EQ(type, K_ttEnd);
}
