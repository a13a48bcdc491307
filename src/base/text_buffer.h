// TK_SerialTextBuf: writes and reads the tagged text form in which the data
// tree, record arrays, type descriptors and other objects are kept as
// readable text (".sdt" and ".txt" archives, every object's text form).
// Tags in angle brackets with attributes, value tokens between them, and
// blocks of values, hexadecimal bytes, number and string rows, coordinates
// and string lists. The buffer does not know what the tags mean: each object
// writes its tags and reads them back in the same order.
//
// Writing builds the text line by line into Lines (indentation, line width);
// reading joins Lines into one text and walks it with the tokenizer.
// Load errors raise TK_LoadUDDataError with the line number and the line's
// text; the raw block readers raise it with their short texts alone
// ("BadInteger!", "NumCharsNotEven!", ...).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "base/serial_io.h"
#include "base/tokenizer.h"
#include "base/value_codes.h"
#include "base/array_types.h"
#include "platform/strings.h"

// Tag types of AddTag, GetTag and GetTagType.
enum : int32_t {
  K_ttOpen = 0,
  K_ttClose = 1,
  K_ttNotTag = 2,  // GetTagType: a value comes next
  K_ttEnd = 3,     // GetTagType: the text has ended
};

class TK_SerialTextBuf {
public:
  p3::TStringList Lines;
  // Writing: where the next character of the current line goes (1-based).
  // Reading: the length of the loaded text.
  int32_t LinePos = 1;
  // Writing: its text is the current line (capacity may exceed LinePos).
  // Reading: its text is the whole loaded text, CPos the read position.
  TK_Tokenizer Tokenizer;
  int32_t LineWidth = 60;
  int32_t Indent = 0;
  int32_t IndentStep = 2;
  p3::THashedStringList Attrs;  // "name=value" of the last open tag read, in text order
  std::string LastAddedTag;
  std::string LastReadTag;
  std::string SavedReadTag;
  int32_t ErrLineStart = 0;
  int32_t ErrLineLength = 0;
  std::string WriteDelims = " =\r\n</>";
  std::string ValueDelims = " \r\n";
  std::string AttrDelims = " =\r\n/>";
  std::string Brackets = "\"\"''{}";

  TK_SerialTextBuf();
  TK_SerialTextBuf(const TK_SerialTextBuf&) = delete;
  TK_SerialTextBuf& operator=(const TK_SerialTextBuf&) = delete;

  // ---- set-up and files ----
  void Init();
  void ResetLine();
  // Ends the current line; with a name, writes Lines as a text file. Lines
  // stays; the line buffer is cut back.
  void SaveToFile(std::string_view AFileName);
  // With a name, Lines is loaded from the file (p3::EFOpenError when it
  // cannot be read); then PrepareForLoading.
  void LoadFromFile(std::string_view AFileName);
  // Drops the comment lines, joins Lines and starts the progress display.
  void PrepareForLoading();
  // The same for the bytes of a file, without a string per line: the lines
  // are those TStringList::SetText gives (ACRLFOnly: split at CR LF only),
  // read from the same joined text; Lines is left empty.
  void PrepareForLoading(std::string_view AText, bool ACRLFOnly = false);
  // PrepareForLoading of the bytes, taking them over: a text whose lines all
  // end with CR LF and that holds no comment line is read where it stands,
  // without a copy (as a text archive's file holds it).
  void TakeForLoading(std::string&& AText, bool ACRLFOnly = false);
  void SetTextFromLines();
  void SetTextCapacity(int32_t N);
  int32_t GetPos() const { return Tokenizer.CPos; }
  // Moves the read position; pending bracket and delimiter states are cleared.
  void SetPos(int32_t APos);
  void ShowProgress();

  // ---- writing ----
  void NewLine(bool AMoveTagEnd = false);
  int32_t AddBlanks(int32_t N);
  int32_t ShiftIndent(int32_t ADelta);
  void AddTag(std::string_view AName, int32_t ATagType = K_ttOpen);
  // Adds an attribute to the open tag just written (its ">" must be the last
  // character written).
  void AddTagAttr(std::string_view AName, const void* APValue, TK_ValueTypeCode ACode,
                  std::string_view AFormat = {});
  // Shorthands for the common attribute kinds.
  void AddTagAttr(std::string_view AName, int32_t AValue) { AddTagAttr(AName, &AValue, 0); }
  void AddTagAttrStr(std::string_view AName, std::string_view AValue);
  // ADelimiter #0 writes a blank.
  void AddToken(std::string_view AToken, bool ABare = false, char ADelimiter = 0);
  void AddValue(const void* APValue, TK_ValueTypeCode ACode, std::string_view AFormat = {});

  // ---- reading ----
  void GetTagType(int32_t& ATagType);
  void GetTag(std::string& AName, int32_t& ATagType);
  bool IsEmptyElement(std::string_view AName);
  bool GetSpecTag(std::string_view AName, int32_t ATagType, bool ARaise = true);
  bool GetTagAttr(std::string_view AName, void* APValue, TK_ValueTypeCode ACode);
  bool GetTagAttr(std::string_view AName, int32_t& AValue) { return GetTagAttr(AName, &AValue, 0); }
  bool GetTagAttr(std::string_view AName, std::string& AValue);
  void GetValue(void* APValue, TK_ValueTypeCode ACode);
  void GetTokenString(std::string& AText);
  // GetTokenString without a copy; valid until the next read.
  std::string_view GetTokenView() { return Tokenizer.NextTokenView(false); }
  int32_t GetLineNumber(int32_t ADelta = 0);
  std::string AddErrLineInfo(std::string_view AMessage);

  // ---- blocks (token blocks obey width and indentation) ----
  void AddValues(int32_t ACount, int32_t AStep, const void* AP, TK_ValueTypeCode ACode, int32_t APerLine,
                 std::string_view AFormat = {});
  int32_t GetValues(int32_t ACount, int32_t AStep, void* AP, TK_ValueTypeCode ACode);
  // APArray is the address of the 4-byte array slot of array code ACode.
  void AddArray(const void* APArray, TK_ValueTypeCode ACode, std::string_view AFormat = {}, int32_t APerLine = 10,
                std::string_view ATagName = {});
  // ACount -1: the "ArrLength" attribute of the last open tag.
  void GetArray(void* APArray, TK_ValueTypeCode ACode, int32_t ACount = -1, std::string_view ATagName = {});
  void AddBinData(int32_t ACount, const void* AP);
  void GetBinData(int32_t ACount, void* AP);
  void AddStringList(const p3::TStringList& AList, std::string_view ATagName = {});
  void GetStringList(p3::TStringList& AList, std::string_view ATagName = {});

  // ---- raw blocks (one item of Lines, read character by character) ----
  void AddHexBytes(const void* AP, int32_t ACount);
  void GetHexBytes(void* AP, int32_t ACount);
  void AddRowInts(const int32_t* AP, int32_t ACount);
  void AddRowHexInts(const int32_t* AP, int32_t ACount);
  void AddRowFloats(const float* AP, int32_t ACount);
  void AddRowDoubles(const double* AP, int32_t ACount);
  void AddRowStrings(const p3::HString* AP, int32_t ACount);
  void GetRowInts(int32_t* AP, int32_t ACount);
  void GetRowFloats(float* AP, int32_t ACount);
  void GetRowDoubles(double* AP, int32_t ACount);
  void GetRowStrings(p3::HString* AP, int32_t ACount);
  // Modes: 0 one numbered point a line, ended by "_End_of_Array_"; 1 five
  // points a line in fixed notation; 2 as 1 with the values as integers
  // times 10^ADecimals. The caller ends the current line first.
  void AddFPCoords(const TN_FPArray& APoints, int32_t AStart, int32_t ACount, int32_t AMode, int32_t AWidth,
                   int32_t ADecimals);
  void AddDPCoords(const TN_DPArray& APoints, int32_t AStart, int32_t ACount, int32_t AMode, int32_t AWidth,
                   int32_t ADecimals);
  // Whether every coordinate of the points can be written in mode 2: its
  // value times 10^ADecimals, rounded, is a 64-bit integer. Where not, mode
  // 2 raises ERangeError; the other modes write any value.
  static bool FPCoordsFitMode2(const TN_FPArray& APoints, int32_t AStart, int32_t ACount, int32_t ADecimals);
  static bool DPCoordsFitMode2(const TN_DPArray& APoints, int32_t AStart, int32_t ACount, int32_t ADecimals);
  // Reads into APoints from AFreeIndex on (lengthened as needed, AFreeIndex
  // advanced); returns the points read, in mode 0 -1 for an end token with
  // no points before it.
  int32_t GetFPCoords(TN_FPArray& APoints, int32_t& AFreeIndex, int32_t ACount, int32_t AMode, int32_t ADecimals);
  int32_t GetDPCoords(TN_DPArray& APoints, int32_t& AFreeIndex, int32_t ACount, int32_t AMode, int32_t ADecimals);

private:
  int32_t TagEndPos_ = 0;      // just past the ">" of the last open tag read
  bool LastTagEmpty_ = false;  // that tag ended with "/>"

  void ReserveLine(int32_t N);
  void TakeLoadText(std::string&& AText);
  void PutRaw(std::string_view S);
  char LastWritten() const;
  void AppendRawItem(std::string&& AItem);
  [[noreturn]] void RaiseLoad(std::string_view AMessage);
  void SetReadPos(int32_t APos);
  std::string_view LoadedText() const;
  int32_t SkipWhite(int32_t APos) const;
  int32_t WordEnd(int32_t APos) const;
  template <class TP>
  void AddCoords(const TP* APoints, int32_t ACount, int32_t AMode, int32_t AWidth, int32_t ADecimals);
  template <class TArr>
  int32_t GetCoords(TArr& APoints, int32_t& AFreeIndex, int32_t ACount, int32_t AMode, int32_t ADecimals);
};
