// Fuzz target for the special values of the program ini and the scales built
// on them: the input up to a line "---" is ini text (its [DataSpecValues]
// section is read), the rest a list of values and settings. Whatever the
// text, reading, scale building and classification stay inside their
// arrays: classes are scale classes or special values of the set, one
// colour and caption per value, and no system-heap block is left behind.
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "../fuzz_common.h"
#include "atlas/data_objects.h"
#include "atlas/special_values.h"
#include "base/file_environment.h"
#include "base/ini_values.h"
#include "codes/registration.h"
#include "platform/format.h"
#include "platform/heap.h"
#include "platform/ini_file.h"
#include "platform/messages.h"
#include "spl/script_files.h"
#include "spl/routine_table.h"
#include "tree/record_array.h"
#include "tree/startup.h"
#include "tree/typed_values.h"
#include "tree/paths.h"
#include "tree/record_object.h"

namespace special_values_fuzz {

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// The installation's type unit, found from this file's place in the sources.
void Init() {
  static bool done = false;
  if (done) return;
  done = true;
  K_AInit0();
  K_AUDTreeInit();
  K_ASPLInit();
  K_ACSInit();
  K_RegisterQzDataClasses();
  TN_UDBase* root = nullptr;
  p3fuzz::NewGlobalRoot(root, "SPL");
  TK_UDUnit* unit = nullptr;
  Check(K_CompileSPLUnitFile(p3fuzz::DataUnitFile("K_AtlasTypes.spl"), unit, false, false) > 0);
}

}  // namespace

int TestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  Init();
  const std::string text(reinterpret_cast<const char*>(data), size);
  const size_t cut = text.find("\n---");
  p3::TStringList lines;
  lines.SetText(text.substr(0, cut));
  std::vector<double> values;
  int32_t settings[6] = {0, 3, 0, 0, 0, 0};  // scale type, count, precision, fixed, colours type, order
  if (cut != std::string::npos) {
    std::istringstream in(text.substr(cut + 4));
    std::string tok;
    int k = 0;
    while (in >> tok && values.size() < 200) {
      double v;
      if (!p3::TryStrToFloat(tok, v)) continue;
      if (k < 6) settings[k++] = std::isfinite(v) ? int32_t(std::fmod(v, 8.0)) : 0;
      else values.push_back(v);
    }
  }
  const p3::HeapStats before = p3::HeapGetStats();
  {
    p3::TMemIniFile ini;
    ini.SetStrings(lines);
    N_CurMemIni = &ini;
    K_InitDataSpecValues();
    N_CurMemIni = nullptr;

    TK_UDRArray* set = new TK_UDRArray;
    set->RefCounter = 1;
    if (K_DataSpecValues) K_RFreeAndCopy(&set->R, K_DataSpecValues, 0x10);
    K_DefSpecValsSet = set;
    TK_UDRArray* path = K_CreateUDByTypeCode(3, 180, false, TK_SPLDataType(K_isColor, 0));
    path->RefCounter = 1;
    K_DefColorPath = path;
    TK_UDRArray* attrsObj = K_CreateUDByTypeName("TK_QzVAttrs", 1);
    attrsObj->RefCounter = 1;
    auto& a = *static_cast<TK_QzVAttrs*>(attrsObj->R->ElemPtr(0));
    a.AutoRangeType = settings[0] & 3;
    a.RangeCount = std::abs(settings[1]);
    a.RangePrec = settings[2];
    a.ValueType = uint8_t(settings[3] & 1);
    a.UseColorsType = settings[4];
    a.ColorsOrder = uint8_t(settings[5] & 1);
    TK_RArray* v = K_RCreateByTypeCode(int32_t(values.size()), 0, TK_SPLDataType(K_isDouble, 0));
    if (!values.empty()) std::memcpy(v->FirstElemPtr(), values.data(), values.size() * 8);
    K_BuildVectorScale(a, v);
    K_BuildVectorScale(a, v);  // a second build on a record that is no longer new

    TK_ClassifyResult r;
    K_ClassifyVectorValues(values.data(), int32_t(values.size()), a, "u", nullptr, r, true, true);
    const int32_t nSpec = TK_RArray::ALength(set->R.get());
    const int32_t nClasses = TK_RArray::ALength(K_GetRArrayAt(&a.RangeValues)) + 1;
    Check(r.Classes.size() == values.size() && r.Colors.size() == values.size());
    Check(r.Captions1.size() == values.size() && r.UsedSpecVals.size() == size_t(nSpec));
    for (int32_t k : r.Classes) Check(k == INT32_MIN || (k < 0 ? -k - 1 < nSpec : k < nClasses));
    Check(TK_RArray::ALength(K_GetRArrayAt(&a.RangeCaptions)) == (a.ValueType ? nClasses - 1 : nClasses));

    TK_RArray::ARelease(v);
    K_DefSpecValsSet = K_DefColorPath = nullptr;
    TN_UDBase::ReleaseRef(attrsObj);
    TN_UDBase::ReleaseRef(set);
    TN_UDBase::ReleaseRef(path);
    K_FreeDataSpecValues();
  }
  const p3::HeapStats after = p3::HeapGetStats();
  Check(after.liveBlocks == before.liveBlocks);
  return 0;
}

}  // namespace special_values_fuzz
