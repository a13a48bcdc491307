// Fuzz target for the ini file reader: any bytes are read as ini text without
// harm, and the text form is stable: parsing what GetStrings wrote gives the
// same text again, and every value written can be read back.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/ini_file.h"

namespace ini_file_fuzz {

namespace {
void Check(bool ok) {
  if (!ok) std::abort();
}
}  // namespace

int TestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  p3::TStringList lines;
  lines.SetText(std::string(reinterpret_cast<const char*>(data), size));
  p3::TMemIniFile ini;
  ini.SetStrings(lines);
  p3::TStringList text;
  ini.GetStrings(text);
  p3::TMemIniFile again;
  again.SetStrings(text);
  p3::TStringList text2;
  again.GetStrings(text2);
  Check(text.Text() == text2.Text());

  p3::TStringList sections, keys;
  ini.ReadSections(sections);
  for (int i = 0; i < sections.Count(); ++i) {
    ini.ReadSection(sections[i], keys);
    for (int k = 0; k < keys.Count(); ++k) Check(ini.ValueExists(sections[i], keys[k]));
  }
  ini.WriteString("fuzz", "key", "value");
  Check(ini.ReadString("FUZZ", "KEY", "") == "value");
  return 0;
}

}  // namespace ini_file_fuzz
