// The program-wide default export parameters and the conversions between
// the packed export records and the base library's picture and text
// parameters.
#include "draw/output_params.h"

TN_ExpParams N_DefExpParams{};

// The base library's picture parameters have the packed part's layout; the
// copies go field by field all the same, so neither side relies on it.
namespace {

// The picture-file fields the record and the working parameters share,
// copied either way.
template <class From, class To>
void CopyImageFields(const From& F, To& T) {
  T.IFPFormat = F.IFPFormat;
  T.IFPPixFmt = F.IFPPixFmt;
  for (int i = 0; i < 2; ++i) {
    T.IFPSizePix[i] = F.IFPSizePix[i];
    T.IFPSizeMm[i] = F.IFPSizeMm[i];
    T.IFPResDPI[i] = F.IFPResDPI[i];
  }
  T.IFPTranspColor = F.IFPTranspColor;
  T.IFPJPEGQuality = F.IFPJPEGQuality;
  T.IFPExpFlags = F.IFPExpFlags;
  for (int i = 0; i < 4; ++i) T.IFPPixRect[i] = F.IFPPixRect[i];
}

}  // namespace

void N_ImageParFromRec(const TN_ImageFileParRec& Rec, TN_ImageFilePar& Par) {
  CopyImageFields(Rec, Par);
}

void N_ImageParToRec(const TN_ImageFilePar& Par, TN_ImageFileParRec& Rec) {
  CopyImageFields(Par, Rec);
  Rec.IFPReserved[0] = Rec.IFPReserved[1] = 0;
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
