// The program-wide default export parameters and the conversions between
// the packed export records and the base library's picture and text
// parameters.
#include "draw/output_params.h"

TN_ExpParams N_DefExpParams{};

// The base library's picture parameters have the packed part's layout; the
// copies go field by field all the same, so neither side relies on it.
void N_ImageParFromRec(const TN_ImageFileParRec& Rec, TN_ImageFilePar& Par) {
  Par.IFPFormat = Rec.IFPFormat;
  Par.IFPPixFmt = Rec.IFPPixFmt;
  for (int i = 0; i < 2; ++i) {
    Par.IFPSizePix[i] = Rec.IFPSizePix[i];
    Par.IFPSizeMm[i] = Rec.IFPSizeMm[i];
    Par.IFPResDPI[i] = Rec.IFPResDPI[i];
  }
  Par.IFPTranspColor = Rec.IFPTranspColor;
  Par.IFPJPEGQuality = Rec.IFPJPEGQuality;
  Par.IFPExpFlags = Rec.IFPExpFlags;
  for (int i = 0; i < 4; ++i) Par.IFPPixRect[i] = Rec.IFPPixRect[i];
}

void N_ImageParToRec(const TN_ImageFilePar& Par, TN_ImageFileParRec& Rec) {
  Rec.IFPFormat = Par.IFPFormat;
  Rec.IFPPixFmt = Par.IFPPixFmt;
  Rec.IFPReserved[0] = Rec.IFPReserved[1] = 0;
  for (int i = 0; i < 2; ++i) {
    Rec.IFPSizePix[i] = Par.IFPSizePix[i];
    Rec.IFPSizeMm[i] = Par.IFPSizeMm[i];
    Rec.IFPResDPI[i] = Par.IFPResDPI[i];
  }
  Rec.IFPTranspColor = Par.IFPTranspColor;
  Rec.IFPJPEGQuality = Par.IFPJPEGQuality;
  Rec.IFPExpFlags = Par.IFPExpFlags;
  for (int i = 0; i < 4; ++i) Rec.IFPPixRect[i] = Par.IFPPixRect[i];
}

void N_TextParFromRec(const TN_TextFileParRec& Rec, TN_TextFilePar& Par) {
  Par.TFPLineWidth = Rec.TFPLineWidth;
  Par.TFPMode = Rec.TFPMode;
  Par.TFPText1 = Rec.TFPText1.Str();
  Par.TFPText2 = Rec.TFPText2.Str();
  Par.TFPValue = Rec.TFPValue;
  Par.TFPText3 = Rec.TFPText3.Str();
}

void N_TextParToRec(const TN_TextFilePar& Par, TN_TextFileParRec& Rec) {
  Rec.TFPLineWidth = Par.TFPLineWidth;
  Rec.TFPMode = Par.TFPMode;
  Rec.TFPText1.Assign(Par.TFPText1);
  Rec.TFPText2.Assign(Par.TFPText2);
  Rec.TFPValue = Par.TFPValue;
  Rec.TFPText3.Assign(Par.TFPText3);
}
