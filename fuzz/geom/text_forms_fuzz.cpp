// Fuzz target for the text forms of points, rectangles and coefficients.
// The first byte picks a reader, the rest is the text: readers only take
// from the front (the text left is a tail of the text given), raise nothing
// but the system's exceptions, and an integer point or rectangle that reads
// writes a text that reads back the same.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "geom/text_forms.h"
#include "platform/exceptions.h"

namespace text_forms_fuzz {

namespace {
void CheckGeom(bool ok) {
  if (!ok) std::abort();
}

bool IsTail(const std::string& rest, std::string_view text) {
  return rest.size() <= text.size() && text.substr(text.size() - rest.size()) == rest;
}
}  // namespace

int TestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 1024) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string s(text);
  try {
    switch (data[0] % 7) {
      case 0: {
        TPoint p;
        N_ScanIPoint(s, p);
        if (p.X != N_NotAnInteger && p.Y != N_NotAnInteger) {
          std::string w = N_IPointToStr(p);
          TPoint q;
          N_ScanIPoint(w, q);
          CheckGeom(q.X == p.X && q.Y == p.Y);
        }
        break;
      }
      case 1: {
        TRect r;
        N_ScanIRect(s, r);
        if (r.Left != N_NotAnInteger && r.Top != N_NotAnInteger && r.Right != N_NotAnInteger &&
            r.Bottom != N_NotAnInteger) {
          std::string w = N_IRectToStr(r);
          TRect q;
          N_ScanIRect(w, q);
          CheckGeom(q.Left == r.Left && q.Top == r.Top && q.Right == r.Right && q.Bottom == r.Bottom);
        }
        break;
      }
      case 2: { TFPoint p; N_ScanFPoint(s, p); N_FPointToStr(p); break; }
      case 3: { TDPoint p; N_ScanDPoint(s, p); N_DPointToStr(p); break; }
      case 4: { TFRect r; N_ScanFRect(s, r); N_FRectToStr(r); N_FRectToStrPrec(r, data[0] % 9); break; }
      case 5: { TDRect r; N_ScanDRect(s, r); N_DRectToStr(r); break; }
      default: { TN_AffCoefs6 c; N_ScanAffCoefs6(s, c); break; }
    }
  } catch (const p3::EAssertionFailed&) {
    std::abort();  // damaged input is no bug of ours
  } catch (const p3::Exception&) {
  }
  CheckGeom(IsTail(s, text) || s == "NoValue");
  return 0;
}

}  // namespace text_forms_fuzz
