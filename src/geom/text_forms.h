// Text forms of points, rectangles and affine coefficients: blank-separated
// numbers in field order, the word "NoValue" for a value that is not set,
// and readers that take a value from the front of a string and leave the
// rest for the next reader. Used by the text archives, the record grids and
// editor forms, the map layers' text form and the conversion forms.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "geom/affine.h"

// Writers: an empty format gives the default ("%d %d", "%.5g %.5g",
// "%d %d %d %d", "%.5g %.5g   %.5g %.5g"). A not-set value gives "NoValue",
// except a TFPoint, which is always written as its numbers. A format that
// does not suit the values raises the platform's conversion error.
std::string N_IPointToStr(const TPoint& V, std::string_view Fmt = {});
std::string N_FPointToStr(const TFPoint& V, std::string_view Fmt = {});
std::string N_DPointToStr(const TDPoint& V, std::string_view Fmt = {});
std::string N_IRectToStr(const TRect& V, std::string_view Fmt = {});
std::string N_FRectToStr(const TFRect& V, std::string_view Fmt = {});
std::string N_DRectToStr(const TDRect& V, std::string_view Fmt = {});
// Four fixed-notation numbers with D decimals: " a  b    c  d".
std::string N_FRectToStrPrec(const TFRect& V, int32_t D);
// A point format ("%W.Df  %W.Df") wide enough for coordinates in Extent.
std::string N_CalcPointFmt(const TFRect& Extent, int32_t D);
// The field width of each conversion of N_CalcPointFmt.
int32_t N_CalcPointWidth(const TFRect& Extent, int32_t D);

// Readers take their numbers from the front of S and remove them; a missing
// number gives the not-set marker of its type.
// Integers: a word that is not a number stays in S and gives N_NotAnInteger
// for each field.
void N_ScanIPoint(std::string& S, TPoint& P);
void N_ScanIRect(std::string& S, TRect& R);
// Singles and doubles: the word "NoValue" is taken and gives the not-set
// point (marker, 0). A single X within 0.01 % of N_NotAFloat is read as the
// marker itself, so that the marker written with five digits comes back.
void N_ScanFPoint(std::string& S, TFPoint& P);
void N_ScanDPoint(std::string& S, TDPoint& P);
// S equal to "NoValue" as a whole gives the not-set rectangle and is left as
// it is; otherwise two points, (Left, Top) then (Right, Bottom).
void N_ScanFRect(std::string& S, TFRect& R);
void N_ScanDRect(std::string& S, TDRect& R);
// Six numbers in record order; when the sixth is missing, CXX is set to
// N_NotADouble (the coefficients are not set).
void N_ScanAffCoefs6(std::string& S, TN_AffCoefs6& C);
