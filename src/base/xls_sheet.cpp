// Worksheet text of ".xls" workbooks (see xls_sheet.h): the workbook stream
// taken out of its compound file, then its records read: the shared strings,
// cell formats and sheet list of the globals, then the chosen sheet's cells.
// Workbooks of Excel 97 and later (BIFF8) and of Excel 5/95 (BIFF5) are
// read; every length is checked against the record that states it.
#include "base/xls_sheet.h"

#include <cmath>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "base/compound_file.h"
#include "platform/clipboard.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/text.h"

namespace {

// Record types.
enum : uint16_t {
  kFormula = 0x0006,
  kEof = 0x000A,
  kFilePass = 0x002F,
  kDateMode = 0x0022,
  // Only ReadSst looks for these records, directly after the SST record. In every other place they
  // fall to the default case and are passed over, so a text outside the shared table has to fit in
  // its own record.
  kContinue = 0x003C,
  kCodePage = 0x0042,
  kBoundSheet = 0x0085,
  kMulRk = 0x00BD,
  kRString = 0x00D6,
  kXf = 0x00E0,
  kSst = 0x00FC,
  kLabelSst = 0x00FD,
  kDimensions = 0x0200,
  kNumber = 0x0203,
  kLabel = 0x0204,
  kBoolErr = 0x0205,
  kString = 0x0207,
  kRk = 0x027E,
  kFormat = 0x041E,
  // Must open the workbook globals and each sheet that is read. ReadGlobals and SheetText refuse a
  // stream position that does not start with it.
  kBof = 0x0809,
};

// Decides how NumberText shows a cell value. Number also stands for each format that is not
// recognised as a date or time.
enum class TXfKind : uint8_t { Number, Date, Time, DateTime, Elapsed };

// Data is a view into the stream held by TWorkbook, not a copy, so a record is valid only while
// that workbook lives and its stream is unchanged.
struct TRecord {
  uint16_t Type = 0;
  std::string_view Data;
  size_t End = 0;  // offset of the next record
};

// Holds the whole workbook stream and what its globals state. ReadGlobals has to run once before
// SheetText: it fills the sheet offsets, shared texts, formats and date system that the cell
// records refer to by index. A second run would append to the same lists and shift nothing out.
class TWorkbook {
 public:
  TWorkbook(std::string_view FileName, std::string Stream, bool Biff8)
      : Name_(FileName), S_(std::move(Stream)), Biff8_(Biff8) {}

  [[noreturn]] void Damaged(const char* What) const {
    throw EXlsSheetError(p3::Format("Cannot read workbook %s (%s)", Name_, What));
  }

  // Reads the record at an offset: a 16-bit type, a 16-bit length, then that many bytes. Fewer
  // than four bytes left means the end of the stream and gives false; a header whose data would
  // run past the end throws. With At = 100 and a length of 10, Data covers 104 to 113 and End is
  // 114.
  bool Record(size_t At, TRecord& R) const {
    if (At + 4 > S_.size()) return false;
    uint16_t Type, Len;
    std::memcpy(&Type, S_.data() + At, 2);
    std::memcpy(&Len, S_.data() + At + 4 - 2, 2);
    if (At + 4 + Len > S_.size()) Damaged("record cut short");
    R.Type = Type;
    R.Data = std::string_view(S_).substr(At + 4, Len);
    R.End = At + 4 + Len;
    return true;
  }

  void ReadGlobals() {
    TRecord R;
    if (!Record(0, R) || R.Type != kBof || R.Data.size() < 4) Damaged("no workbook start");
    for (size_t At = R.End; Record(At, R); At = R.End) {
      switch (R.Type) {
        // Records after this one are encrypted, so reading stops here instead of reporting some
        // later record as damaged.
        case kFilePass: throw EXlsSheetError(p3::Format("Workbook %s is protected by a password", Name_));
        case kDateMode: Date1904_ = R.Data.size() >= 2 && U16(R.Data, 0) == 1; break;
        case kCodePage:
          if (R.Data.size() >= 2) CodePage_ = U16(R.Data, 0);
          break;
        case kFormat: ReadFormat(R.Data); break;
        case kXf:
          // Cell records name their format by position in this list, so entries must stay in file
          // order. Bytes 2 and 3 hold the number format id that XfKind looks up.
          if (R.Data.size() >= 4) XfFormats_.push_back(U16(R.Data, 2));
          break;
        case kBoundSheet: ReadBoundSheet(R.Data); break;
        case kSst: At = ReadSst(R); continue;
        case kEof: return;
        default: break;
      }
    }
    Damaged("no end of the workbook globals");
  }

  size_t SheetCount() const { return Sheets_.size(); }

  // Builds the text in two passes: the cell records are collected into a map, then the full grid
  // is written row by row. Index is zero-based and is not checked here; N_ExcelSheetTextUtf8
  // checks it first.
  std::string SheetText(size_t Index) {
    TRecord R;
    const size_t Start = Sheets_[Index];
    if (!Record(Start, R) || R.Type != kBof) Damaged("sheet start");
    uint32_t Rows = 0, Cols = 0;
    // Ordered by row, then column, which is the order of the output loop, so one iterator moving
    // forward is enough there. Cell records may therefore come in any order.
    std::map<std::pair<uint32_t, uint32_t>, std::string> Cells;
    // D needs only its first four bytes, the row and the column. An empty text still widens the
    // sheet but takes no map entry, and a later text for the same cell replaces the earlier one.
    auto Put = [&](std::string_view D, std::string T) {
      const uint32_t Row = U16(D, 0), Col = U16(D, 2);
      Rows = std::max(Rows, Row + 1);
      Cols = std::max(Cols, Col + 1);
      if (!T.empty()) Cells[{Row, Col}] = std::move(T);
    };
    bool StringPending = false;
    std::pair<uint32_t, uint32_t> PendingAt;
    for (size_t At = R.End;; At = R.End) {
      if (!Record(At, R)) Damaged("no end of the sheet");
      const std::string_view D = R.Data;
      if (R.Type == kEof) break;
      switch (R.Type) {
        // The stated row and column ends are one past the last used, so they compare directly with
        // Row + 1 and Col + 1. They can only widen the sheet: cells outside the stated size still
        // count. BIFF8 has 32-bit rows, which moves the column field from offset 6 to 10.
        case kDimensions:
          if (Biff8_ && D.size() >= 12) {
            Rows = std::max(Rows, U32(D, 4));
            Cols = std::max<uint32_t>(Cols, U16(D, 10));
          } else if (!Biff8_ && D.size() >= 8) {
            Rows = std::max<uint32_t>(Rows, U16(D, 2));
            Cols = std::max<uint32_t>(Cols, U16(D, 6));
          }
          break;
        case kNumber:
          if (D.size() < 14) Damaged("number cell");
          Put(D, NumberText(F64(D, 6), false, U16(D, 4)));
          break;
        case kRk:
          if (D.size() < 10) Damaged("number cell");
          Put(D, RkText(U32(D, 6), U16(D, 4)));
          break;
        case kMulRk: {
          // Row and first column take 4 bytes, each cell 6 (format index, then RK value), and the
          // last column 2. Two cells thus make 18 bytes, and (18 - 6) / 6 gives 2 back.
          if (D.size() < 6 || (D.size() - 6) % 6 != 0) Damaged("number cells");
          const size_t N = (D.size() - 6) / 6;
          const uint16_t Row = U16(D, 0), First = U16(D, 2);
          for (size_t i = 0; i < N; ++i) {
            // Put reads row and column from the start of a record, so each cell of the run gets a
            // small header of its own.
            char Head[4];
            const uint16_t Col = uint16_t(First + i);
            std::memcpy(Head, &Row, 2);
            std::memcpy(Head + 2, &Col, 2);
            Put(std::string_view(Head, 4), RkText(U32(D, 4 + 6 * i + 2), U16(D, 4 + 6 * i)));
          }
          break;
        }
        case kLabelSst: {
          if (D.size() < 10) Damaged("text cell");
          const uint32_t K = U32(D, 6);
          if (K >= Sst_.size()) Damaged("shared text index");
          Put(D, Sst_[K]);
          break;
        }
        case kLabel:
        case kRString: {
          if (D.size() < 8) Damaged("text cell");
          size_t Pos = 6;
          Put(D, ShortString(D, Pos, true));
          break;
        }
        case kBoolErr:
          if (D.size() < 8) Damaged("logical cell");
          Put(D, BoolErrText(uint8_t(D[6]), D[7] != 0));
          break;
        case kFormula: {
          if (D.size() < 20) Damaged("formula cell");
          // A numeric result fills all of bytes 6 to 13. The value 0xFFFF in the top two bytes
          // marks a result of another type, named by byte 6, with a logical or error value in byte
          // 8.
          if (U16(D, 12) != 0xFFFF) {
            Put(D, NumberText(F64(D, 6), false, U16(D, 4)));
          } else if (D[6] == 0) {  // the text follows in a string record
            // The cell's place is kept until the string record arrives, since that record carries
            // no row or column. Records in between do not clear it. The empty Put already widens
            // the sheet, so the later direct store into Cells stays inside the grid.
            StringPending = true;
            PendingAt = {U16(D, 0), U16(D, 2)};
            Put(D, "");
          } else if (D[6] == 1 || D[6] == 2) {
            Put(D, BoolErrText(uint8_t(D[8]), D[6] == 2));
          } else {
            Put(D, "");
          }
          break;
        }
        case kString:
          // A string record with no formula waiting for it is ignored.
          if (StringPending) {
            size_t Pos = 0;
            std::string T = ShortString(D, Pos, true);
            if (!T.empty()) Cells[PendingAt] = std::move(T);
            StringPending = false;
          }
          break;
        default: break;
      }
    }
    // A sheet holds at most 65536 rows of 256 columns; a damaged size must
    // not make the text that large or larger.
    if (uint64_t(Rows) * Cols > (uint64_t(1) << 24))
      throw EXlsSheetError(p3::Format("Workbook %s: sheet %d of %d x %d cells is damaged", Name_,
                                      int32_t(Index + 1), int64_t(Rows), int64_t(Cols)));
    // Each row gets Cols - 1 tabs and a line end even when its cells are empty, so columns stay
    // aligned. A sheet without rows gives an empty text.
    std::string Out;
    auto Cell = Cells.begin();
    for (uint32_t r = 0; r < Rows; ++r) {
      for (uint32_t c = 0; c < Cols; ++c) {
        if (c > 0) Out.push_back('\t');
        // The iterator moves on only when its cell is written. This works because Put has widened
        // Rows and Cols to take in each stored cell; a cell outside the grid would stop all those
        // after it from being written.
        if (Cell != Cells.end() && Cell->first == std::make_pair(r, c)) AppendCell(Out, (Cell++)->second);
      }
      Out += "\r\n";
    }
    return Out;
  }

 private:
  // The readers copy bytes with memcpy because record fields need not be aligned. They do not
  // check bounds: callers test the size of D first. The bytes are taken in the machine's order,
  // which has to be little-endian as in the file.
  static uint16_t U16(std::string_view D, size_t At) {
    uint16_t V;
    std::memcpy(&V, D.data() + At, 2);
    return V;
  }
  static uint32_t U32(std::string_view D, size_t At) {
    uint32_t V;
    std::memcpy(&V, D.data() + At, 4);
    return V;
  }
  static double F64(std::string_view D, size_t At) {
    double V;
    std::memcpy(&V, D.data() + At, 8);
    return V;
  }

  // Characters of the workbook's 8-bit code page (Excel 5/95 texts).
  void AppendByteChars(std::string_view Bytes, std::string& Out) const {
    if (CodePage_ == 1251) {
      Out += p3::Cp1251ToUtf8(Bytes);
      return;
    }
    // Each byte becomes the code point of the same number: 0xE9 is written as the two bytes C3 A9.
    for (unsigned char C : Bytes) AppendUtf8(Out, C);
  }

  static void AppendUtf8(std::string& Out, uint32_t Cp) {
    if (Cp < 0x80) {
      Out.push_back(char(Cp));
    } else if (Cp < 0x800) {
      Out.push_back(char(0xC0 | (Cp >> 6)));
      Out.push_back(char(0x80 | (Cp & 0x3F)));
    } else if (Cp < 0x10000) {
      Out.push_back(char(0xE0 | (Cp >> 12)));
      Out.push_back(char(0x80 | ((Cp >> 6) & 0x3F)));
      Out.push_back(char(0x80 | (Cp & 0x3F)));
    } else {
      Out.push_back(char(0xF0 | (Cp >> 18)));
      Out.push_back(char(0x80 | ((Cp >> 12) & 0x3F)));
      Out.push_back(char(0x80 | ((Cp >> 6) & 0x3F)));
      Out.push_back(char(0x80 | (Cp & 0x3F)));
    }
  }

  // UTF-16 units to UTF-8; a lone surrogate becomes U+FFFD.
  static void AppendUnits(std::string& Out, const std::u16string& U) {
    for (size_t i = 0; i < U.size(); ++i) {
      uint32_t Cp = U[i];
      if (Cp >= 0xD800 && Cp < 0xDC00 && i + 1 < U.size() && U[i + 1] >= 0xDC00 && U[i + 1] < 0xE000) {
        // Each half of the pair carries ten bits. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
        // 0x1F600, and the extra step of i passes over the second half.
        Cp = 0x10000 + ((Cp - 0xD800) << 10) + (U[i + 1] - 0xDC00);
        ++i;
      } else if (Cp >= 0xD800 && Cp < 0xE000) {
        Cp = 0xFFFD;
      }
      AppendUtf8(Out, Cp);
    }
  }

  // A text inside one record: a 16-bit count (8-bit with ByteCount) then,
  // in BIFF8, a flags byte, the characters and what rich text adds.
  std::string ShortString(std::string_view D, size_t& Pos, bool WordCount, bool ByteCount = false) const {
    const size_t CountSize = ByteCount ? 1 : WordCount ? 2 : 1;
    if (Pos + CountSize > D.size()) Damaged("text length");
    const size_t N = CountSize == 1 ? uint8_t(D[Pos]) : U16(D, Pos);
    Pos += CountSize;
    std::string Out;
    if (!Biff8_) {
      if (Pos + N > D.size()) Damaged("text cut short");
      AppendByteChars(D.substr(Pos, N), Out);
      Pos += N;
      return Out;
    }
    if (Pos + 1 > D.size()) Damaged("text flags");
    const uint8_t Flags = uint8_t(D[Pos++]);
    // The run count and the phonetic size stand before the characters, but their data comes after
    // them, so the sizes are added up here and passed over at the end. Three runs, for instance,
    // add 12 bytes.
    size_t Skip = 0;
    if (Flags & 0x08) {  // rich text runs
      if (Pos + 2 > D.size()) Damaged("text runs");
      Skip += 4 * size_t(U16(D, Pos));
      Pos += 2;
    }
    if (Flags & 0x04) {  // phonetic data
      if (Pos + 4 > D.size()) Damaged("text extension");
      Skip += U32(D, Pos);
      Pos += 4;
    }
    // Flag 0x01 means two bytes per character. Without it each byte is the low half of a UTF-16
    // unit whose high half is zero, whatever the code page.
    const size_t Bytes = (Flags & 0x01) ? 2 * N : N;
    if (Pos + Bytes > D.size()) Damaged("text cut short");
    std::u16string U(N, u'\0');
    for (size_t i = 0; i < N; ++i) U[i] = (Flags & 0x01) ? char16_t(U16(D, Pos + 2 * i)) : char16_t(uint8_t(D[Pos + i]));
    Pos += Bytes;
    // The skip is cut to the end of the record, so a too large stated size does not lose a text
    // whose characters were all present.
    Pos = std::min(D.size(), Pos + Skip);
    AppendUnits(Out, U);
    return Out;
  }

  void ReadFormat(std::string_view D) {
    if (D.size() < 3) return;
    size_t Pos = 2;
    const uint16_t Id = U16(D, 0);
    // The text length takes two bytes in BIFF8 and one in BIFF5. Only the kind is kept, since the
    // format text itself is never applied to a value.
    Formats_[Id] = Kind(ShortString(D, Pos, Biff8_, !Biff8_));
  }

  void ReadBoundSheet(std::string_view D) {
    if (D.size() < 6) Damaged("sheet list");
    const uint32_t At = U32(D, 0);
    // Skipped sheets get no entry, so sheet numbers count worksheets only. Byte 4 is not looked
    // at, so hidden worksheets count too.
    if (uint8_t(D[5]) != 0) return;  // charts, macro and module sheets hold no cells of their own
    Sheets_.push_back(At);
  }

  // The shared texts: the SST record and the CONTINUE records after it, a
  // text running on from one record into the next with a new flags byte
  // where its characters go on.
  size_t ReadSst(TRecord R) {
    std::vector<std::string_view> Parts{R.Data};
    size_t At = R.End;
    for (TRecord C; Record(At, C) && C.Type == kContinue; At = C.End) Parts.push_back(C.Data);
    if (R.Data.size() < 8) Damaged("shared texts");
    // The first four bytes, the number of uses in the cells, are not needed; the second four are
    // the number of distinct texts stored here.
    const uint32_t Count = U32(R.Data, 4);
    size_t Part = 0, Pos = 8;
    // Returns the bytes left in the current part, first stepping over parts that are used up. It
    // returns 0 only when all parts are. After a step Pos is 0, which the character loop below
    // uses to notice that a new record has begun.
    auto Avail = [&]() -> size_t {
      while (Part < Parts.size() && Pos >= Parts[Part].size()) {
        ++Part;
        Pos = 0;
      }
      return Part < Parts.size() ? Parts[Part].size() - Pos : 0;
    };
    auto Take = [&](size_t N) {  // N bytes that may run across records
      std::string Out;
      while (N > 0) {
        const size_t A = Avail();
        if (A == 0) Damaged("shared texts cut short");
        const size_t K = std::min(A, N);
        Out.append(Parts[Part].substr(Pos, K));
        Pos += K;
        N -= K;
      }
      return Out;
    };
    auto Skip = [&](size_t N) {
      while (N > 0) {
        const size_t A = Avail();
        if (A == 0) Damaged("shared texts cut short");
        const size_t K = std::min(A, N);
        Pos += K;
        N -= K;
      }
    };
    // Each text takes at least three bytes: a count that states more texts
    // than the records can hold is damage, and reserves nothing.
    size_t Total = 0;
    for (auto P : Parts) Total += P.size();
    if (Count > Total / 3) Damaged("shared text count");
    Sst_.reserve(Count);
    for (uint32_t k = 0; k < Count; ++k) {
      const std::string Head = Take(3);
      const size_t N = U16(Head, 0);
      uint8_t Flags = uint8_t(Head[2]);
      size_t Runs = 0, Ext = 0;
      // The run count comes before the phonetic size when both flags are set, so these two reads
      // must keep their order.
      if (Flags & 0x08) Runs = 4 * size_t(U16(Take(2), 0));
      if (Flags & 0x04) Ext = U32(Take(4), 0);
      std::u16string U;
      U.reserve(N);
      while (U.size() < N) {
        size_t A = Avail();
        if (A == 0) Damaged("shared texts cut short");
        // The new flags byte may change the character width in the middle of a text: its first
        // part can be stored in single bytes and the rest in pairs. The check for a non-empty U
        // limits this to texts that already have characters from an earlier record.
        if (Pos == 0 && Part > 0 && !U.empty()) {  // characters go on in the next record
          Flags = uint8_t(Parts[Part][0]);
          ++Pos;
          // The record held nothing but the flags byte. The next Avail then moves on to the
          // following record, which brings flags of its own.
          if (--A == 0) continue;
        }
        const size_t Unit = (Flags & 0x01) ? 2 : 1;
        // Takes whole characters only. With 5 bytes left and two-byte units, K is at most 2; the
        // odd byte left over then makes the next round give K = 0, which is reported as damage.
        const size_t K = std::min(N - U.size(), A / Unit);
        if (K == 0) Damaged("shared text character split");
        for (size_t i = 0; i < K; ++i)
          U.push_back(Unit == 2 ? char16_t(U16(Parts[Part], Pos + 2 * i)) : char16_t(uint8_t(Parts[Part][Pos + i])));
        Pos += K * Unit;
      }
      // The run and phonetic data may also cross records, but no flags byte is expected inside
      // them, so a plain byte count is enough.
      Skip(Runs + Ext);
      std::string T;
      AppendUnits(T, U);
      Sst_.push_back(std::move(T));
    }
    return At;
  }

  // What a number format shows: a date, a time, both, or a number. Quoted
  // text, escaped characters and bracketed parts (colours, locales) are
  // passed over; [h], [m] and [s] are elapsed times.
  static TXfKind Kind(const std::string& F) {
    bool Date = false, Time = false, Minutes = false, Elapsed = false;
    for (size_t i = 0; i < F.size(); ++i) {
      const char C = char(p3::LoChar(F[i]));
      if (C == '"') {
        const size_t E = F.find('"', i + 1);
        i = E == std::string::npos ? F.size() : E;
      } else if (C == '\\' || C == '_' || C == '*') {
        // The character after a backslash is literal, after an underscore it sets a width and
        // after an asterisk it fills the cell. None of them is a date or time letter, so it is
        // passed over.
        ++i;
      } else if (C == '[') {
        const size_t E = F.find(']', i + 1);
        const std::string In = p3::LowerCase(F.substr(i + 1, (E == std::string::npos ? F.size() : E) - i - 1));
        // Only brackets made up of h, m and s count as elapsed time. [Red] contains other letters
        // and changes nothing.
        if (!In.empty() && In.find_first_not_of("hms") == std::string::npos) Elapsed = true;
        i = E == std::string::npos ? F.size() : E;
      } else if (C == 'y' || C == 'd') {
        Date = true;
      } else if (C == 'h' || C == 's') {
        Time = true;
      } else if (C == 'm') {
        // The letter m means months or minutes, so the choice waits until the whole format has
        // been seen. "hh:mm" has an hour and stays a time; "mm.yyyy" is a date.
        Minutes = true;
      } else if (C == 'g' && p3::SameText(F.substr(i, 7), "general")) {
        i += 6;
      }
    }
    if (Elapsed && !Date) return TXfKind::Elapsed;
    if (Minutes && !Time && !Elapsed) Date = true;  // "mm.yyyy": months
    return Date && Time ? TXfKind::DateTime : Date ? TXfKind::Date : Time ? TXfKind::Time : TXfKind::Number;
  }

  TXfKind XfKind(uint16_t Xf) const {
    // An index beyond the format list is not treated as damage: the cell is shown as a plain
    // number.
    if (Xf >= XfFormats_.size()) return TXfKind::Number;
    const uint16_t F = XfFormats_[Xf];
    const auto Own = Formats_.find(F);
    // A format defined in the workbook goes before the built-in meaning of the same id. The ranges
    // below are Excel's built-in date and time formats, which a file may use without defining
    // them.
    if (Own != Formats_.end()) return Own->second;
    if (F >= 14 && F <= 17) return TXfKind::Date;
    if ((F >= 18 && F <= 21) || F == 45 || F == 47) return TXfKind::Time;
    if (F == 46) return TXfKind::Elapsed;
    if (F == 22) return TXfKind::DateTime;
    return TXfKind::Number;
  }

  std::string RkText(uint32_t Rk, uint16_t Xf) const {
    double V;
    bool Int = false;
    // Bit 1 chooses a 30-bit signed integer, and bit 0 says the value was stored times 100. The
    // shift works on a signed number to keep the sign. For 49383 both bits are set: 49383 >> 2 is
    // 12345, shown as 123.45.
    if (Rk & 2) {
      const int32_t I = int32_t(Rk) >> 2;
      V = I;
      Int = !(Rk & 1);
    } else {
      // The other 30 bits are the top of a double whose low 34 bits are zero. The two flag bits
      // are masked off so that they do not become part of the value.
      const uint64_t Bits = uint64_t(Rk & 0xFFFFFFFCu) << 32;
      std::memcpy(&V, &Bits, 8);
    }
    if (Rk & 1) V /= 100;
    return NumberText(V, Int, Xf);
  }

  std::string NumberText(double V, bool Int, uint16_t Xf) const {
    const TXfKind K = XfKind(Xf);
    // Day 2958465 is 31.12.9999, the last day a four-digit year can show. Negative, larger and
    // non-finite values are written as numbers even under a date format.
    if (K != TXfKind::Number && std::isfinite(V) && V >= 0 && V < 2958466) return DateText(V, K);
    if (Int) return p3::IntToStr(int64_t(V));
    return p3::Format("%g", V);
  }

  // Serial day numbers: from 1899-12-30 (day 60 is the 29th of February
  // 1900 that never was, kept by the 1900 date system), or from 1904-01-01.
  std::string DateText(double V, TXfKind K) const {
    int64_t Days = int64_t(std::floor(V));
    int64_t Secs = std::llround((V - double(Days)) * 86400.0);
    // Rounding to seconds can reach a full day: 1.999999 gives 86399.9 seconds, rounded to 86400,
    // and becomes day 2 at 00:00:00 instead of 24:00:00.
    if (Secs >= 86400) {
      ++Days;
      Secs -= 86400;
    }
    std::string Out;
    if (K == TXfKind::Date || K == TXfKind::DateTime) {
      int64_t Civil;  // days since 1970-01-01
      if (Date1904_) {
        Civil = Days - 24107;
      } else {
        Civil = Days - 25569;
        // Day 1 gives 1 - 25569 + 1 = -25567, which is 01.01.1900. Day 61 needs no shift and gives
        // -25508, 01.03.1900. Day 60 would give that same date, so it is set by hand below.
        if (Days < 61) ++Civil;  // before the day that never was
      }
      int64_t Y, M, D;
      CivilFromDays(Civil, Y, M, D);
      if (!Date1904_ && Days == 60) {
        Y = 1900;
        M = 2;
        D = 29;
      }
      Out = p3::Format("%.2d.%.2d.%.4d", int32_t(D), int32_t(M), int32_t(Y));
    }
    if (K != TXfKind::Date) {
      if (!Out.empty()) Out.push_back(' ');
      // Elapsed times count the hours of whole days too.
      const int64_t Hours = Secs / 3600 + (K == TXfKind::Elapsed ? 24 * Days : 0);
      Out += p3::Format("%.2d:%.2d:%.2d", Hours, int32_t(Secs / 60 % 60), int32_t(Secs % 60));
    }
    return Out;
  }

  // Counts in years that begin on 1 March, so a leap day is the last day of its year, and in eras
  // of 400 years (146097 days). For Z = 0 the era is 4, Yoe 369, Doy 306 and Mp 10, which gives 1
  // January; January and February belong to the next calendar year, hence 1970.
  static void CivilFromDays(int64_t Z, int64_t& Y, int64_t& M, int64_t& D) {
    Z += 719468;
    // Integer division rounds towards zero, so negative values are shifted first to get the era
    // below.
    const int64_t Era = (Z >= 0 ? Z : Z - 146096) / 146097;
    const int64_t Doe = Z - Era * 146097;
    const int64_t Yoe = (Doe - Doe / 1460 + Doe / 36524 - Doe / 146096) / 365;
    const int64_t Doy = Doe - (365 * Yoe + Yoe / 4 - Yoe / 100);
    const int64_t Mp = (5 * Doy + 2) / 153;
    D = Doy - (153 * Mp + 2) / 5 + 1;
    M = Mp < 10 ? Mp + 3 : Mp - 9;
    Y = Yoe + Era * 400 + (M <= 2);
  }

  static std::string BoolErrText(uint8_t V, bool Error) {
    if (!Error) return V ? "TRUE" : "FALSE";
    switch (V) {
      case 0x00: return "#NULL!";
      case 0x07: return "#DIV/0!";
      case 0x0F: return "#VALUE!";
      case 0x17: return "#REF!";
      case 0x1D: return "#NAME?";
      case 0x24: return "#NUM!";
      case 0x2A: return "#N/A";
      default: return "#N/A";
    }
  }

  static void AppendCell(std::string& Out, const std::string& T) {
    // Only texts with a quote, tab or line break are quoted, since these would otherwise be read
    // as cell or row ends. Quotes inside are doubled: a"b becomes "a""b".
    if (T.find_first_of("\"\t\r\n") == std::string::npos) {
      Out += T;
      return;
    }
    Out.push_back('"');
    for (char C : T) {
      if (C == '"') Out.push_back('"');
      Out.push_back(C);
    }
    Out.push_back('"');
  }

  std::string Name_;
  std::string S_;
  bool Biff8_;
  bool Date1904_ = false;
  uint16_t CodePage_ = 1252;
  std::vector<uint16_t> XfFormats_;
  std::map<uint16_t, TXfKind> Formats_;
  std::vector<uint32_t> Sheets_;
  std::vector<std::string> Sst_;
};

std::u16string Utf8ToUtf16(std::string_view S) {
  std::u16string R;
  R.reserve(S.size());
  for (size_t i = 0; i < S.size();) {
    const uint8_t C = uint8_t(S[i]);
    // Stays in force for a byte that starts no sequence and for a sequence cut off by the end of
    // the text. Such a byte gives one U+FFFD, and reading goes on at the next byte.
    uint32_t Cp = 0xFFFD;
    size_t N = 1;
    if (C < 0x80) {
      Cp = C;
    } else if ((C >> 5) == 6 && i + 1 < S.size()) {
      Cp = ((C & 0x1Fu) << 6) | (uint8_t(S[i + 1]) & 0x3Fu);
      N = 2;
    } else if ((C >> 4) == 14 && i + 2 < S.size()) {
      Cp = ((C & 0x0Fu) << 12) | ((uint8_t(S[i + 1]) & 0x3Fu) << 6) | (uint8_t(S[i + 2]) & 0x3Fu);
      N = 3;
    } else if ((C >> 3) == 30 && i + 3 < S.size()) {
      Cp = ((C & 0x07u) << 18) | ((uint8_t(S[i + 1]) & 0x3Fu) << 12) | ((uint8_t(S[i + 2]) & 0x3Fu) << 6) |
           (uint8_t(S[i + 3]) & 0x3Fu);
      N = 4;
    }
    if (Cp >= 0x10000 && Cp <= 0x10FFFF) {
      // UTF-16 holds these code points as two units of ten bits each. 0x1F600 less 0x10000 is
      // 0xF600, which splits into D83D and DE00.
      Cp -= 0x10000;
      R.push_back(char16_t(0xD800 + (Cp >> 10)));
      R.push_back(char16_t(0xDC00 + (Cp & 0x3FF)));
    } else {
      R.push_back(char16_t(Cp));
    }
    i += N;
  }
  return R;
}

}  // namespace

// Sheet numbers start at 1 and count worksheets only. Each failure found here or in TWorkbook is
// thrown as EXlsSheetError with the file name in its text.
std::string N_ExcelSheetTextUtf8(std::string_view FileName, int32_t SheetIndex) {
  std::string Bytes;
  if (!p3::TryReadFileBytes(FileName, Bytes))
    throw EXlsSheetError(p3::Format("Cannot read workbook %s (cannot open the file)", std::string(FileName)));
  std::string Stream;
  bool Biff8 = true;
  try {
    if (!N_IsCompoundFile(Bytes))
      throw EXlsSheetError(p3::Format("Cannot read workbook %s (not a workbook)", std::string(FileName)));
    // The stream name tells the version: "Workbook" is read as BIFF8, and only without it is
    // "Book" tried and read as BIFF5. A file holding both is therefore read in the newer form.
    if (!N_ReadCompoundStream(Bytes, u"Workbook", Stream)) {
      Biff8 = false;
      if (!N_ReadCompoundStream(Bytes, u"Book", Stream))
        throw EXlsSheetError(p3::Format("Cannot read workbook %s (no workbook inside)", std::string(FileName)));
    }
  } catch (const ECompoundFileError& E) {
    throw EXlsSheetError(p3::Format("Cannot read workbook %s (%s)", std::string(FileName), E.Message()));
  }
  // The stream is a separate string by now, so the file's bytes are released before the sheet is
  // built, to keep the peak memory down.
  Bytes = std::string();
  TWorkbook Book(FileName, std::move(Stream), Biff8);
  Book.ReadGlobals();
  if (SheetIndex < 1 || size_t(SheetIndex) > Book.SheetCount())
    throw EXlsSheetError(p3::Format("Workbook %s has no sheet %d", std::string(FileName), SheetIndex));
  return Book.SheetText(size_t(SheetIndex - 1));
}

void N_ExcelSheetLines(std::string_view FileName, int32_t SheetIndex, p3::TStringList& Lines) {
  // Cleared before the workbook is read, so a failure leaves the list empty and not with the lines
  // of an earlier sheet.
  Lines.Clear();
  Lines.SetText(p3::Utf8ToCp1251(N_ExcelSheetTextUtf8(FileName, SheetIndex)));
}

bool N_CopyExcelSheetToClipboard(std::string_view FileName, int32_t SheetIndex) {
  if (!p3::FileExists(FileName)) return false;
  // The whole text is built before SetUnicodeText is called, so an unreadable workbook throws
  // before any text is handed to the clipboard.
  p3::GetClipboard().SetUnicodeText(Utf8ToUtf16(N_ExcelSheetTextUtf8(FileName, SheetIndex)));
  return false;
}
