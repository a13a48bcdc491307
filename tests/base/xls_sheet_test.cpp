// Workbook text: a workbook with cells of every kind written by LibreOffice
// Calc (xls_cells.xls, made from xls_cells.fods with
// `soffice --headless --convert-to "xls:MS Excel 97" xls_cells.fods`), older
// and hand-made workbooks built here record by record, and containers and
// records damaged one way at a time.
#include "base/xls_sheet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/format.h"
#include "platform/text.h"
#include "temp_folders.h"

namespace xlstest {

std::string XlsFixture(const std::string& name) { return std::string(P3_FIXTURES) + "/base/" + name; }

std::vector<std::string> Rows(const std::string& text) {
  std::vector<std::string> rows;
  size_t at = 0;
  for (size_t e; (e = text.find("\r\n", at)) != std::string::npos; at = e + 2) rows.push_back(text.substr(at, e - at));
  EXPECT_EQ(at, text.size()) << "every row ends with CR LF";
  return rows;
}

TEST(ExcelSheetCells, EveryKindOfCellAndBothSheets) {
  const std::vector<std::string> rows = Rows(N_ExcelSheetTextUtf8(XlsFixture("xls_cells.xls"), 1));
  ASSERT_EQ(rows.size(), 307u);
  const char* const head[] = {
      "Name\tInt\tReal\tWhen",
      "\xC3\x9Cn\xC3\xAF" "c\xC3\xB6" "d\xC3\xA9 \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80\t42\t-0.001\t29.02.2024",
      "time\t-7\t123456789012345\t13:45:30",
      "datetime\t0.00001\t2.5E300\t31.12.1999 23:59:59",
      "logic\t1\t0\t",  // Calc writes logical values as numbers with a TRUE/FALSE format
      "formula\t84\t0\t#DIV/0!",  // the text formula's result is not kept by Calc's export
  };
  for (size_t i = 0; i < std::size(head); ++i) EXPECT_EQ(rows[i], head[i]) << "row " << i + 1;
  // A text of 9,800 characters runs across several continuation records.
  std::string longText;
  for (int i = 0; i < 700; ++i) longText += p3::Cp1251ToUtf8(p3::Ru("Длинный текст "));
  EXPECT_EQ(rows[6], "\t\t\t" + longText);
  // 300 shared texts, split wherever the records end.
  for (int i = 0; i < 300; ++i)
    EXPECT_EQ(rows[7 + i], p3::Cp1251ToUtf8(p3::Ru("строка ")) + p3::Format("%.4d ", i) + std::string(40, 'x') +
                               "\t" + p3::Format("%g", i * 1.25) + "\t\t")
        << "row " << 8 + i;
  EXPECT_EQ(N_ExcelSheetTextUtf8(XlsFixture("xls_cells.xls"), 2), "second\t1\r\n\t\"tab\there\"\r\n");
  EXPECT_THROW(N_ExcelSheetTextUtf8(XlsFixture("xls_cells.xls"), 3), EXlsSheetError);
}

// ---- workbooks built record by record ----

void Put16(std::string& s, uint16_t v) { s.append(reinterpret_cast<const char*>(&v), 2); }
void Put32(std::string& s, uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); }
void PutF64(std::string& s, double v) { s.append(reinterpret_cast<const char*>(&v), 8); }

std::string Rec(uint16_t type, const std::string& data) {
  std::string r;
  Put16(r, type);
  Put16(r, uint16_t(data.size()));
  return r + data;
}
std::string Cell(uint16_t row, uint16_t col, uint16_t xf) {
  std::string d;
  Put16(d, row);
  Put16(d, col);
  Put16(d, xf);
  return d;
}
std::string Bof(uint16_t version, uint16_t kind) {
  std::string d;
  Put16(d, version);
  Put16(d, kind);
  d.append(version == 0x0600 ? 12 : 4, '\0');
  return Rec(0x0809, d);
}
std::string Eof() { return Rec(0x000A, ""); }

// A workbook stream: the globals (with the sheet list's offsets filled in)
// and the sheets' records.
std::string Book(uint16_t version, const std::string& globals, const std::vector<std::string>& sheets) {
  const bool biff8 = version == 0x0600;
  auto sheetRec = [&](uint32_t at, size_t k) {
    std::string d;
    Put32(d, at);
    d.push_back(0);  // visible
    d.push_back(0);  // worksheet
    const std::string name = "S" + std::to_string(k + 1);
    if (biff8) {
      d.push_back(char(name.size()));
      d.push_back(0);
    } else {
      d.push_back(char(name.size()));
    }
    return Rec(0x0085, d + name);
  };
  size_t listSize = 0;
  for (size_t k = 0; k < sheets.size(); ++k) listSize += sheetRec(0, k).size();
  std::string out = Bof(version, 0x0005) + globals;
  uint32_t at = uint32_t(out.size() + listSize + 4);
  for (size_t k = 0; k < sheets.size(); ++k) {
    out += sheetRec(at, k);
    at += uint32_t(Bof(version, 0x0010).size() + sheets[k].size() + 4);
  }
  out += Eof();
  for (const std::string& s : sheets) out += Bof(version, 0x0010) + s + Eof();
  return out;
}

// A compound file of 512-byte sectors holding one stream (padded to 4096
// bytes so that it lies in ordinary sectors): sector 0 the allocation table,
// sector 1 the directory, the stream from sector 2.
std::string Compound(const std::u16string& name, std::string stream) {
  if (stream.size() < 4096) stream.resize(4096, '\0');
  const uint32_t n = uint32_t((stream.size() + 511) / 512);
  std::string h("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  h.append(16, '\0');
  Put16(h, 0x3E);
  Put16(h, 3);
  Put16(h, 0xFFFE);
  Put16(h, 9);
  Put16(h, 6);
  h.append(6, '\0');
  Put32(h, 0);           // directory sectors (version 3: none stated)
  Put32(h, 1);           // allocation table sectors
  Put32(h, 1);           // first directory sector
  Put32(h, 0);           // transaction
  Put32(h, 4096);        // mini stream cutoff
  Put32(h, 0xFFFFFFFE);  // no mini allocation table
  Put32(h, 0);
  Put32(h, 0xFFFFFFFE);  // no further table list
  Put32(h, 0);
  Put32(h, 0);  // the allocation table is sector 0
  while (h.size() < 512) Put32(h, 0xFFFFFFFF);
  std::string fat;
  Put32(fat, 0xFFFFFFFD);
  Put32(fat, 0xFFFFFFFE);
  for (uint32_t k = 0; k < n; ++k) Put32(fat, k + 1 < n ? k + 3 : 0xFFFFFFFE);
  while (fat.size() < 512) Put32(fat, 0xFFFFFFFF);
  auto entry = [](const std::u16string& nm, uint8_t type, uint32_t child, uint32_t start, uint32_t size) {
    std::string e(128, '\0');
    for (size_t i = 0; i < nm.size(); ++i) std::memcpy(&e[2 * i], &nm[i], 2);
    const uint16_t bytes = uint16_t(2 * (nm.size() + 1));
    std::memcpy(&e[0x40], &bytes, 2);
    e[0x42] = char(type);
    const uint32_t none = 0xFFFFFFFF;
    std::memcpy(&e[0x44], &none, 4);
    std::memcpy(&e[0x48], &none, 4);
    std::memcpy(&e[0x4C], &child, 4);
    std::memcpy(&e[0x74], &start, 4);
    std::memcpy(&e[0x78], &size, 4);
    return e;
  };
  std::string dir = entry(u"Root Entry", 5, 1, 0xFFFFFFFE, 0) + entry(name, 2, 0xFFFFFFFF, 2, uint32_t(stream.size()));
  dir.resize(512, '\0');
  stream.resize(size_t(n) * 512, '\0');
  return h + fat + dir + stream;
}

std::string WriteTemp(const TempDir& dir, const std::string& name, const std::string& bytes) {
  const std::string path = dir.Os() + "/" + name;
  p3::WriteFileAtomic(path, bytes);
  return path;
}

std::string Label8(uint16_t row, uint16_t col, const std::string& text) {  // Excel 97: compressed characters
  std::string d = Cell(row, col, 0);
  Put16(d, uint16_t(text.size()));
  d.push_back(0);
  return Rec(0x0204, d + text);
}
std::string Rk(uint16_t row, uint16_t col, uint16_t xf, uint32_t rk) {
  std::string d = Cell(row, col, xf);
  Put32(d, rk);
  return Rec(0x027E, d);
}
std::string Number(uint16_t row, uint16_t col, uint16_t xf, double v) {
  std::string d = Cell(row, col, xf);
  PutF64(d, v);
  return Rec(0x0203, d);
}
std::string Xf(uint16_t format) {
  std::string d;
  Put16(d, 0);
  Put16(d, format);
  d.append(16, '\0');
  return Rec(0x00E0, d);
}
std::string Format8(uint16_t id, const std::string& f) {
  std::string d;
  Put16(d, id);
  Put16(d, uint16_t(f.size()));
  d.push_back(0);
  return Rec(0x041E, d + f);
}

TEST(ExcelSheetRecords, NumbersDatesLogicalsAndFormulaTexts) {
  const TempDir dir;
  // Formats: 0 general, 1 built-in date (14), 2 built-in time (20), 3 an own
  // date format, 4 an own format of quoted text only, 5 an own elapsed time.
  const std::string globals = Xf(0) + Xf(14) + Xf(20) + Xf(164) + Xf(165) + Xf(166) + Format8(164, "dd/mm/yyyy") +
                              Format8(165, "0.0\" d\"") + Format8(166, "[h]:mm");
  std::string formula = Cell(3, 0, 0);
  formula += std::string("\x00\x00\x00\x00\x00\x00\xFF\xFF", 8);  // a text result follows
  formula.append(6, '\0');
  std::string text;
  Put16(text, 3);
  text += std::string("\x01", 1) + std::string("a\0b\0c\0", 6);  // UTF-16 characters
  std::string logical = Cell(3, 1, 0) + std::string("\x01\x00", 2), error = Cell(3, 2, 0) + std::string("\x07\x01", 2);
  std::string mulrk = Cell(4, 0, 0).substr(0, 4);
  for (uint32_t rk : {uint32_t(5 << 2 | 2), uint32_t(12345 << 2 | 3)}) {
    Put16(mulrk, 0);
    Put32(mulrk, rk);
  }
  Put16(mulrk, 1);
  const std::string sheet =
      Rk(0, 0, 0, uint32_t(-3) << 2 | 2) +  // integer
      Rk(0, 1, 0, uint32_t(-250) << 2 | 3) +  // integer / 100
      Rk(0, 2, 0, 0x3FF80000u) +             // 1.5, the upper 30 bits of a double
      Number(1, 0, 1, 45351.0) + Number(1, 1, 2, 0.75) + Number(1, 2, 3, 1.0) + Number(1, 3, 1, 60.0) +
      Number(2, 0, 4, 2.5) + Number(2, 1, 5, 1.5) + Number(2, 2, 1, -1.0) + Rec(0x0006, formula) +
      Rec(0x0207, text) + Rec(0x0205, logical) + Rec(0x0205, error) + Rec(0x00BD, mulrk) + Label8(4, 3, "end");
  const std::string path = WriteTemp(dir, "records.xls", Compound(u"Workbook", Book(0x0600, globals, {sheet})));
  EXPECT_EQ(N_ExcelSheetTextUtf8(path, 1),
            "-3\t-2.5\t1.5\t\r\n"
            "29.02.2024\t18:00:00\t01.01.1900\t29.02.1900\r\n"
            "2.5\t36:00:00\t-1\t\r\n"  // elapsed hours past a day; no date before the first day
            "abc\tTRUE\t#DIV/0!\t\r\n"
            "5\t123.45\t\tend\r\n");

  // The 1904 date system counts from 1904-01-01.
  const std::string path1904 =
      WriteTemp(dir, "d1904.xls",
                Compound(u"Workbook", Book(0x0600, Rec(0x0022, std::string("\x01\x00", 2)) + globals,
                                           {Number(0, 0, 1, 0.0) + Number(0, 1, 1, 43889.5)})));
  EXPECT_EQ(N_ExcelSheetTextUtf8(path1904, 1), "01.01.1904\t29.02.2024\r\n");  // the time of day is not shown

  // A shared text whose characters go on in a continuation record, one byte
  // a character before and two after.
  std::string sst, more("\x01" "d\0\xE9\0", 5);
  Put32(sst, 1);
  Put32(sst, 1);
  Put16(sst, 5);
  sst += std::string("\0abc", 4);
  std::string ref = Cell(0, 0, 0);
  Put32(ref, 0);
  const std::string pathSst = WriteTemp(
      dir, "sst.xls", Compound(u"Workbook", Book(0x0600, Rec(0x00FC, sst) + Rec(0x003C, more), {Rec(0x00FD, ref)})));
  EXPECT_EQ(N_ExcelSheetTextUtf8(pathSst, 1), "abcd\xC3\xA9\r\n");
}

TEST(ExcelSheetRecords, Excel95WorkbooksInTheirCodePage) {
  const TempDir dir;
  std::string cp;
  Put16(cp, 1251);
  std::string label = Cell(0, 0, 0);
  const std::string word = p3::Ru("Доля");
  Put16(label, uint16_t(word.size()));
  std::string dims;
  Put16(dims, 0);
  Put16(dims, 2);  // rows 0..1
  Put16(dims, 0);
  Put16(dims, 3);  // columns 0..2
  Put16(dims, 0);
  const std::string sheet = Rec(0x0200, dims) + Rec(0x0204, label + word) + Number(0, 1, 0, 0.5);
  const std::string path =
      WriteTemp(dir, "book95.xls", Compound(u"Book", Book(0x0500, Rec(0x0042, cp) + Xf(0), {sheet, sheet})));
  const std::string want = p3::Cp1251ToUtf8(p3::Ru("Доля")) + "\t0.5\t\r\n\t\t\r\n";
  EXPECT_EQ(N_ExcelSheetTextUtf8(path, 1), want);
  EXPECT_EQ(N_ExcelSheetTextUtf8(path, 2), want);
}

TEST(ExcelSheetRecords, DamagedContainersAndRecordsGiveErrors) {
  const TempDir dir;
  const std::string good = Compound(u"Workbook", Book(0x0600, Xf(0), {Label8(0, 0, "ok")}));
  const std::string goodPath = WriteTemp(dir, "good.xls", good);
  ASSERT_EQ(N_ExcelSheetTextUtf8(goodPath, 1), "ok\r\n");
  auto patched = [&](size_t at, uint32_t v) {
    std::string b = good;
    std::memcpy(&b[at], &v, 4);
    return b;
  };
  const size_t fat = 512, dir0 = 1024, stream = 1536;
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;
  };
  std::vector<Case> cases = {
      {"a chain that loops", patched(fat + 4 * 4, 3), "sector chain"},
      {"a chain outside the file", patched(fat + 4 * 3, 5000), "sector chain"},
      {"a stream larger than the file", patched(dir0 + 128 + 0x78, 1u << 30), "stream larger than the file"},
      {"a stream longer than its chain", patched(fat + 4 * 3, 0xFFFFFFFE), "stream shorter than its size"},
      {"a table that names more sectors than there are", patched(0x2C, 1000), "allocation table"},
      {"no root entry", patched(dir0 + 0x40, 0x00FF0000), "no root entry"},
      {"cut short", good.substr(0, 1200), "directory cut short"},
      {"a record longer than the stream", patched(stream + 2, 0x7000), "record cut short"},
      {"no workbook inside", patched(dir0 + 128, 0x00780078), "no workbook inside"},
      {"not a compound file", std::string(3000, 'x'), "not a workbook"},
  };
  // Records: a shared text index past the table, a count of texts the
  // records cannot hold, a sheet without its end, a password.
  std::string sstIndex = Cell(0, 0, 0);
  Put32(sstIndex, 7);
  std::string sst;
  Put32(sst, 1000);
  Put32(sst, 1000);
  cases.push_back({"a shared text index past the table",
                   Compound(u"Workbook", Book(0x0600, Rec(0x00FC, sst.substr(0, 4) + std::string(4, '\0')),
                                              {Rec(0x00FD, sstIndex)})),
                   "shared text index"});
  cases.push_back({"more shared texts than the records hold",
                   Compound(u"Workbook", Book(0x0600, Rec(0x00FC, sst), {""})), "shared text count"});
  std::string noEnd = Book(0x0600, "", {Label8(0, 0, "x")});
  noEnd.resize(noEnd.size() - 4);
  cases.push_back({"a sheet without its end", Compound(u"Workbook", noEnd + std::string(1, '\x01')), "no end of the sheet"});
  cases.push_back({"a password", Compound(u"Workbook", Book(0x0600, Rec(0x002F, std::string(6, '\0')), {""})),
                   "protected by a password"});
  for (const Case& c : cases) {
    const std::string path = WriteTemp(dir, "damaged.xls", c.bytes);
    try {
      N_ExcelSheetTextUtf8(path, 1);
      ADD_FAILURE() << c.what << ": read";
    } catch (const EXlsSheetError& e) {
      EXPECT_NE(e.Message().find(c.message), std::string::npos) << c.what << ": " << e.Message();
    }
  }
  EXPECT_EQ(N_ExcelSheetTextUtf8(goodPath, 1), "ok\r\n");
}

}  // namespace xlstest
