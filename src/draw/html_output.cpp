// The text output of a run: text blocks into HTML lines, VML round
// rectangles and the VML page of a root component.
#include <algorithm>

#include "base/colors.h"
#include "base/file_environment.h"
#include "base/text_encodings.h"
#include "draw/context.h"
#include "geom/points.h"
#include "platform/files.h"
#include "platform/format.h"
#include "tree/record_array.h"

void TN_GlobCont::AddTextBlocksToHTML(TK_RArray* Blocks) {
  for (int32_t i = 0; i < TK_RArray::ALength(Blocks); ++i) {
    const auto* B = static_cast<const TN_OneTextBlock*>(Blocks->ElemPtr(i));
    const std::string Text = B->OTBText.Str();
    TN_UDBase* Comp = K_GetUDRefAt(B->OTBComp);
    const std::string FName = B->OTBFName.Empty() ? std::string() : K_ExpandFileName(B->OTBFName.Str());
    switch (B->OTBType) {
      case 0:
        GCHTMLSL->Add(Text);
        break;
      case 2:
        ExecuteComp(Comp, 0);
        break;
      case 3:
        if (const auto& add = N_CompHooks().AddImageToHTML; Comp && add) add(Comp, Text, *this);
        break;
      case 4: {
        // The system's separators for the relative path, a page's in the tag.
        std::string Base = p3::ExtractFilePath(GCExpFName), File = FName;
        std::replace(Base.begin(), Base.end(), '/', '\\');
        std::replace(File.begin(), File.end(), '/', '\\');
        std::string Rel = K_GetRelativePath(Base, File);
        std::replace(Rel.begin(), Rel.end(), '\\', '/');
        // The name quoted and escaped: a blank or a quote in it stays part of
        // the name and adds no attribute.
        GCHTMLSL->Add("<img src=\"" + K_EscapeHTMLText(Rel) + "\"" + (Text.empty() ? ">" : " " + Text + ">"));
        break;
      }
      case 5: {
        p3::TStringList L;
        L.LoadFromFile(FName);
        GCHTMLSL->AddStrings(L);
        break;
      }
      default:
        break;
    }
  }
}

std::string TN_GlobCont::VMLRectStyle(const TFRect& R) {
  return p3::Format("left:%.1f;top:%.1f;width:%.1f;height:%.1f;", R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top);
}

std::string TN_GlobCont::VMLFillStroke(int32_t FillColor, int32_t StrokeColor, float StrokeWeight) {
  std::string S = FillColor == -1 ? std::string("fill=\"f\" ") : "fillcolor=" + N_ColorToQuotedHTMLStr(FillColor) + " ";
  if (StrokeColor == -1) S += "stroked=\"f\"";
  else S += p3::Format("strokeweight=\"%.2fpt\" strokecolor=", StrokeWeight) + N_ColorToQuotedHTMLStr(StrokeColor);
  return S;
}

void TN_GlobCont::DrawRoundRect(const TRect& R, TPoint Radius, float BorderWidth, int32_t BorderColor,
                                int32_t FillColor) {
  if (BorderColor == -1 && FillColor == -1) return;
  if (GCOutMode == N_omCanvas) {
    if (DstOCanv) DstOCanv->DrawPixRoundRect(R, Radius, FillColor, BorderColor, BorderWidth);
    return;
  }
  if (GCOutMode != N_omVML || !GCOutSLBuf) return;
  double D = 0;
  if (DstOCanv) {
    DstOCanv->SetPenAttribs(BorderColor, 0, BorderWidth);
    D = DstOCanv->CurPenPixWidth / 2.0;
  }
  const TFRect E{float(R.Left + D), float(R.Top + D), float(R.Right - D), float(R.Bottom - D)};
  // The arc size of the rectangle as given, before the pen's half width.
  const TPoint S = N_IRectSize(R);
  const double Arc = double(S.Y) / S.X > 1 ? double(Radius.X) / S.X : double(Radius.Y) / S.Y;
  TN_SLBuf& B = *GCOutSLBuf;
  B.AddToken("<v:roundrect style=");
  B.AddToken("'" + VMLRectStyle(E) + "' ");
  B.AddToken(p3::Format(" arcsize=\"%.1f%s\" ", Arc * 100, "%"));
  B.AddToken(VMLFillStroke(FillColor, BorderColor, BorderWidth));
  B.AddToken("/>");
}

void TN_GlobCont::AddVMLHeader() {
  GCHTMLSL->Add("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">");
  GCHTMLSL->Add("<html xmlns:v=\"urn:schemas-microsoft-com:vml\">");
  GCHTMLSL->Add("<head><style>v\\:* {behavior:url(#default#VML);}</style>");
  GCHTMLSL->Add("<title>Test VML</title></head><body>");
}

void TN_GlobCont::AddVMLGroup() {
  GCHTMLSL->Add(p3::Format("<v:group style='width:%.1fmm;height:%.1fmm' coordsize=\"%d,%d\" >", DstmmSize.X,
                           DstmmSize.Y, DstPixSize.X, DstPixSize.Y));
}

void TN_GlobCont::FinishVMLPage() {
  if (!GCHTMLSL) ResetTextLists(60);
  AddVMLHeader();
  AddVMLGroup();
  DrawVCTreeRoot(GCImageRect);
  // The elements' last line is still in the buffer.
  if (GCOutSLBuf) GCOutSLBuf->AddTokenAndFlush("");
  GCHTMLSL->Add("</v:group></body></html>");
}
