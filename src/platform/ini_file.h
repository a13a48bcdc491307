// The memory ini file: sections of name=value lines held in memory, read from
// a file when created and written back (atomically) by UpdateFile. Section and
// key names are case-insensitive (Cyrillic too) and keep their order. Used for
// the program ini and every ini-form file the system reads or writes.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/strings.h"

namespace p3 {

class TMemIniFile {
public:
  // Loads the file when it exists (raises EFOpenError when it exists but
  // cannot be read); an empty name makes a file that only lives in memory.
  explicit TMemIniFile(std::string_view fileName = std::string_view());
  ~TMemIniFile();
  TMemIniFile(const TMemIniFile&) = delete;
  TMemIniFile& operator=(const TMemIniFile&) = delete;

  const std::string& FileName() const { return fileName_; }

  // A key present with an empty value gives "", not the default.
  std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  // Decimal, "$1F" or "0x1F"; anything else gives the default.
  int32_t ReadInteger(std::string_view section, std::string_view key, int32_t def) const;
  void WriteInteger(std::string_view section, std::string_view key, int32_t value);
  // An integer: 0 is false, any other is true; anything else the default.
  bool ReadBool(std::string_view section, std::string_view key, bool def) const;
  void WriteBool(std::string_view section, std::string_view key, bool value);  // "1" / "0"
  double ReadFloat(std::string_view section, std::string_view key, double def) const;
  void WriteFloat(std::string_view section, std::string_view key, double value);

  bool SectionExists(std::string_view section) const;
  bool ValueExists(std::string_view section, std::string_view key) const;
  // Each fills (after clearing) the list: the section's keys; the section
  // names; the section's "name=value" lines. Comment lines are left out.
  void ReadSection(std::string_view section, TStringList& keys) const;
  void ReadSections(TStringList& sections) const;
  void ReadSectionValues(std::string_view section, TStringList& lines) const;
  void EraseSection(std::string_view section);
  void DeleteKey(std::string_view section, std::string_view key);

  // Appends the file's text form to list: comments before the first section,
  // then per section "[name]", its lines and an empty line.
  void GetStrings(TStringList& list) const;
  // Replaces the contents by the ini text in list: lines are trimmed, empty
  // lines dropped, "[name]" starts a section, "name = value" is kept as
  // "name=value", lines starting with ";" are comments kept in place, lines
  // before the first section other than comments are dropped.
  void SetStrings(const TStringList& list);
  // Writes GetStrings' text over the file through a temporary file; raises
  // EFCreateError and leaves the old file when that fails.
  void UpdateFile() const;
  void Clear();
  // Takes another file name; with reload the contents come from that file
  // (or become empty when it does not exist).
  void Rename(std::string_view newName, bool reload);

  bool CaseSensitive() const { return caseSensitive_; }
  void SetCaseSensitive(bool v);

private:
  THashedStringList* Section(std::string_view name) const;  // nullptr when missing
  THashedStringList* AddSection(std::string_view name);
  void Load();

  std::string fileName_;
  THashedStringList sections_;  // names; objects are the owned section lists below
  std::vector<std::unique_ptr<THashedStringList>> owned_;
  TStringList preamble_;        // comments before the first section
  bool caseSensitive_ = false;
};

}  // namespace p3
