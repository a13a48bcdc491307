// Fuzz target for value, date and number texts. The first byte picks a
// simple value code, the rest is read as its text: a bad text may only raise
// the system's exceptions; a value that reads writes a text that reads back
// into the same value. The text is also read as a date-time.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "base/value_codes.h"
#include "platform/exceptions.h"
#include "platform/format.h"
#include "platform/heap.h"
#include "platform/managed.h"

namespace value_codes_fuzz {

namespace {
void CheckValue(bool ok) {
  if (!ok) std::abort();
}

// Codes of simple values and their sizes (strings are 4-byte heap slots).
constexpr uint8_t kCodes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 30};
}  // namespace

int TestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 512) return 0;
  p3::HeapInit();
  const uint8_t code = kCodes[data[0] % sizeof(kCodes)];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  alignas(8) uint8_t v1[8] = {}, v2[8] = {};
  bool read = false;
  try {
    K_ValueFromString(text, v1, code);
    read = true;
  } catch (const p3::EAssertionFailed&) {
    std::abort();  // damaged input is no bug of ours
  } catch (const p3::Exception&) {
  }
  if (read) {
    const std::string t1 = K_ValueToString(v1, code);
    try {
      K_ValueFromString(t1, v2, code);
      const std::string t2 = K_ValueToString(v2, code);
      CheckValue(t1 == t2);
    } catch (const p3::EAssertionFailed&) {
      std::abort();  // damaged input is no bug of ours
    } catch (const p3::Exception&) {
      // a date far outside the calendar may print but not read back
      CheckValue(code == 12 || code == 13 || code == 2 || code == 11);
    }
  }
  if (code == 1) {  // release the strings held in the slots
    for (const uint8_t* slot : {v1, v2}) {
      p3::HRef r;
      std::memcpy(&r, slot, 4);
      p3::hstr::Release(r);
    }
  }
  try {
    K_StrToDateTime(text);
  } catch (const p3::EAssertionFailed&) {
    std::abort();  // damaged input is no bug of ours
  } catch (const p3::Exception&) {
  }
  double d;
  int64_t i;
  if (p3::TryStrToFloat(text, d)) CheckValue(d == d);  // NaN is not read
  p3::TryStrToInt64(text, i);
  return 0;
}

}  // namespace value_codes_fuzz
