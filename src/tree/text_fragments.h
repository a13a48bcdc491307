// Named text fragments: a set of named line lists kept in memory and read
// from or written to one text file, in the block form ("[[name]]" lines
// "[[/name]]") or the ini-section form ("[name]" lines). The atlas window
// splits settings files with it, the environment loads its language texts
// with it, and the virtual files pack a folder into one fragments file.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "base/data_file.h"
#include "platform/objects.h"
#include "platform/strings.h"

class TN_MemTextFragms : public p3::TObject {
public:
  // Fragment names in creation order, compared without regard to case
  // (Cyrillic included); each line's object is the fragment's line list
  // (a p3::TStringList owned by this object). Callers may read the names,
  // edit the line lists in place and look names up.
  p3::THashedStringList MTFList;
  std::string MTFFileName;            // of the last LoadFromFile, expanded
  TK_DFCreateParams MTFCreateParams;  // found in that file
  bool MTFIniMode = false;            // false: block form; true: section form

  TN_MemTextFragms() = default;
  // LoadFromFile without key; a file that cannot be read leaves it empty.
  explicit TN_MemTextFragms(std::string_view FileName);
  ~TN_MemTextFragms() override;
  // A new set read from the file as the constructor above does; the caller
  // owns it (it is empty when the file cannot be read).
  static TN_MemTextFragms* CreateFromFile(std::string_view FileName);
  TN_MemTextFragms(const TN_MemTextFragms&) = delete;
  TN_MemTextFragms& operator=(const TN_MemTextFragms&) = delete;

  int32_t Count() const { return MTFList.Count(); }
  const std::string& Name(int32_t Index) const { return MTFList[Index]; }
  p3::TStringList& Lines(int32_t Index) const;
  // -1 when no fragment has that name.
  int32_t IndexOf(std::string_view Name) const { return MTFList.IndexOf(Name); }

  // Frees every fragment; the form, the file name and its parameters stay.
  void Clear();
  // Replaces the lines of the fragment Name (cut at CR, LF or CR LF) or
  // appends a new fragment; the fragment's index.
  int32_t SetFragm(std::string_view Name, std::string_view Text);

  // Appends every fragment to Strings in the form MTFIniMode selects.
  void SaveToStrings(p3::TStringList& Strings) const;
  // Adds the fragments found in Strings: the first line holding "[" decides
  // the form; a fragment of an existing name replaces its lines in place.
  void LoadFromStrings(const p3::TStringList& Strings);
  // The same on a text: lines end at CR, LF or CR LF, a NUL ends the text.
  void LoadFromText(std::string_view Text);

  // Writes SaveToStrings' lines, each ending with CR LF, to the file (macros
  // expanded) through the virtual files; their errors reach the caller.
  void SaveToFile(std::string_view FileName, const TK_DFCreateParams& CreateParams) const;
  // Sets MTFFileName to the expanded name, reads the file through the
  // virtual files (Key for an enciphered container) and loads its text.
  // False, with the fragments unchanged, when it cannot be read.
  bool LoadFromFile(std::string_view FileName, std::string_view Key = {});
  // Writes the lines of fragment Index back into the file it was read from
  // (FileName, macros expanded) in place: only the lines of the fragment's
  // last occurrence in the file change, every other byte stays as it was
  // (comments, blank lines, spacing, line ends, text before the first
  // header). A fragment the file no longer holds is appended to it; a file
  // that cannot be read any more is written whole as SaveToFile does. The
  // fragments in memory are not changed. Errors of the virtual files reach
  // the caller.
  void SaveFragmToFile(int32_t Index, std::string_view FileName) const;

private:
  void Store(std::string Name, p3::TStringList* Lines);
  void LoadBlocks(const p3::TStringList& Strings);
  void LoadSections(const p3::TStringList& Strings);
};

// The text of a fragments file with the body of fragment Name (letter case
// ignored; its last occurrence, the one a load keeps) replaced by Lines and
// every other byte of Text kept. The body is rewritten line by line against
// the new lines: a line whose text is unchanged keeps its bytes, and in the
// section form the comments and blank lines inside the section stay where
// they are. IniMode gives the form when Text has no "[" at all. A name the
// text does not hold is appended as a new fragment at the end.
std::string K_ReplaceFragmInText(std::string_view Text, bool IniMode, std::string_view Name,
                                 const p3::TStringList& Lines);

// The language texts: the fragments of [Global] CurLangDataFile, names and
// lines sorted for binary search; null when the file gives no fragment.
extern TN_MemTextFragms* K_CurLangTexts;
// Loads FileName into K_CurLangTexts (replacing what it held).
void K_LoadLangTexts(const std::string& FileName);
void K_FreeLangTexts();
