// Runs of code rasters to rectangles, rectangles to array text.
#include "draw/image_maps.h"

#include <algorithm>
#include <climits>
#include <tuple>

#include "draw/line_buffer.h"
#include "platform/format.h"

// Two sorts turn raster runs into rectangles. The first sets the runs of a code and row side by
// side for joining, given equal run numbers on entry; the second lines up equally numbered runs of
// successive rows, so one sweep can stack them. The array writer relies on the resulting order by
// code.
int32_t N_OPCRowsToCRects(TN_OPCRowArray& Runs, int32_t N, TN_CRectArray& Rects) {
  N = std::clamp(N, 0, int32_t(Runs.size()));
  auto first = Runs.begin(), last = Runs.begin() + N;
  std::sort(first, last, [](const TN_OPCRow& A, const TN_OPCRow& B) {
    return std::tie(A.OPCCode, A.OPCRunNum, A.OPCRow, A.OPCX1) < std::tie(B.OPCCode, B.OPCRunNum, B.OPCRow, B.OPCX1);
  });
  // Runs of one row and code that share their limits lie in one passable
  // stretch: they join; others of the row are numbered 0, 1, 2 ...
  for (int32_t i = 1; i < N; ++i) {
    TN_OPCRow& P = Runs[size_t(i - 1)];
    TN_OPCRow& C = Runs[size_t(i)];
    if (P.OPCCode != C.OPCCode || P.OPCRow != C.OPCRow || P.OPCCode == INT_MAX) continue;
    if (P.OPCXL == C.OPCXL && P.OPCXR == C.OPCXR) {
      C.OPCRunNum = P.OPCRunNum;
      // The union goes into the later run, which the next step compares again: with equal limits,
      // 2..4, 7..9 and 12..13 become 2..9, then 2..13.
      C.OPCX1 = std::min(C.OPCX1, P.OPCX1);
      C.OPCX2 = std::max(C.OPCX2, P.OPCX2);
      P.OPCCode = INT_MAX;
    } else {
      C.OPCRunNum = P.OPCRunNum + 1;
    }
  }
  std::sort(first, last, [](const TN_OPCRow& A, const TN_OPCRow& B) {
    return std::tie(A.OPCCode, A.OPCRunNum, A.OPCRow) < std::tie(B.OPCCode, B.OPCRunNum, B.OPCRow);
  });

  int32_t Count = 0;
  auto Add = [&](int32_t Code, const TRect& R) {
    if (Code > 253) return;
    if (size_t(Count) >= Rects.size()) Rects.resize(size_t(Count) + 1 + size_t(Count) / 2);
    Rects[size_t(Count++)] = TN_CRect{Code, R};
  };
  bool Open = false;
  int32_t Code = 0, L = 0, R = 0, LastRow = 0;
  TRect Cur{};
  for (int32_t i = 0; i < N; ++i) {
    const TN_OPCRow& Run = Runs[size_t(i)];
    if (Open && Run.OPCCode == Code && Run.OPCCode != INT_MAX && Run.OPCRow == LastRow + 1) {
      // The limits only narrow, so every row taken stays within its own. Example: 10..12 (limits
      // 8..20) and 9..14 (limits 9..15) give 9..14; a next run 13..16 would reach 16, past 15, and
      // starts a new rectangle.
      const int32_t NL = std::max(L, Run.OPCXL), NR = std::min(R, Run.OPCXR);
      const int32_t X1 = std::min(Cur.Left, Run.OPCX1), X2 = std::max(Cur.Right, Run.OPCX2);
      if (X1 >= NL && X2 <= NR) {
        L = NL, R = NR, Cur.Left = X1, Cur.Right = X2;
        LastRow = Run.OPCRow;
        continue;
      }
    }
    if (Open) {
      Cur.Bottom = LastRow;
      Add(Code, Cur);
      Open = false;
    }
    if (Run.OPCCode == INT_MAX) continue;
    Open = true;
    Code = Run.OPCCode;
    L = Run.OPCXL, R = Run.OPCXR, LastRow = Run.OPCRow;
    Cur = {Run.OPCX1, Run.OPCRow, Run.OPCX2, Run.OPCRow};
  }
  // No later run closes the last rectangle.
  if (Open) {
    Cur.Bottom = LastRow;
    Add(Code, Cur);
  }
  return Count;
}

void N_CRectsToJSArray(TN_SLBuf& B, const TN_CRectArray& Rects, int32_t N) {
  N = std::clamp(N, 0, int32_t(Rects.size()));
  B.AddToken("[");
  if (N == 0) {  // no group to close
    B.AddTokenAndFlush("]");
    return;
  }
  bool FirstColumn = true;
  for (int32_t i = 0; i < N; ++i) {
    const TN_CRect& C = Rects[size_t(i)];
    const TRect& R = C.Rect;
    // Only neighbours are compared, so a colour that returns later opens a second group.
    const bool NewGroup = i == 0 || C.Color != Rects[size_t(i - 1)].Color;
    if (NewGroup) {
      B.AddToken(p3::Format(i == 0 ? "[%d" : "]],[%d", C.Color));
      FirstColumn = true;
    } else {
      const TRect& P = Rects[size_t(i - 1)].Rect;
      if (R.Top == P.Bottom + 1 && R.Left <= P.Right && R.Right >= P.Left) {
        // The offsets refer to the rectangle just above, not to the column's first. Colour 3 with
        // x 10..12, y 5..6 and x 9..14, y 7 gives [[3,[10,5,3,2,1,-1,2]]].
        B.AddToken(p3::Format(",%d,%d,%d", R.Bottom - R.Top + 1, R.Left - P.Left, R.Right - P.Right));
        continue;
      }
    }
    // A column stays open for further rows; the next column, the next group or the end closes it.
    B.AddToken(p3::Format(FirstColumn ? ",[%d,%d,%d,%d" : "],[%d,%d,%d,%d", R.Left, R.Top, R.Right - R.Left + 1,
                          R.Bottom - R.Top + 1));
    FirstColumn = false;
  }
  B.AddTokenAndFlush("]]]");
}
