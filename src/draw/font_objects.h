// The font and text objects of the data tree: TN_UDLogFont (one TN_LogFont
// record; caches the font made from it for the canvas it was last selected
// into), TN_UDNFont (TN_NFont records, each caching its own font) and
// TN_UDText (one string), with the routines that make them and select
// their fonts into an offscreen canvas. Used by the drawing context, the
// components and the map editor.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "forms/frame_descriptions.h"
#include "tree/record_object.h"

class TN_OCanvas;

// Class codes (archive tags "LogFont", "NFont", "UDText").
enum : int {
  N_UDLogFontCI = 81,
  N_UDTextCI = 83,
  N_UDNFontCI = 84,
};

#pragma pack(push, 1)
// The TN_LogFont record (42 packed bytes).
struct TN_LogFont {
  int32_t Guard;        // not 0: no font is made from the record
  float Size;           // LSU
  uint8_t Style;        // bit 0 bold, 1 italic, 2 underline
  uint8_t Quality;      // bit 1 draft (1), bit 0 proof (2); bit 0 wins
  int32_t NormWeight;
  int32_t BoldWeight;
  K_PackedString FaceName;
  float Factors[4];     // of the script definition, not read here
  float CharSpacing;    // LSU
};
// The TN_WinLogFont part of a TN_NFont (60 bytes).
struct TN_WinLogFont {
  int32_t lfHeight, lfWidth, lfEscapement, lfOrientation, lfWeight;
  uint8_t lfItalic, lfUnderline, lfStrikeOut, lfCharSet;
  uint8_t lfOutPrecision, lfClipPrecision, lfQuality, lfPitchAndFamily;
  char lfFaceName[32];  // zero-filled
};
// The TN_NFont record (77 packed bytes).
struct TN_NFont {
  TN_WinLogFont LogFont;
  K_PackedString FaceName;
  float Size;           // LSU
  int32_t Weight;       // 0: from Bold
  uint8_t Bold;
  int32_t WinHandle;    // cached font of the canvas the object last used; never saved
};
#pragma pack(pop)
static_assert(sizeof(TN_LogFont) == 42 && sizeof(TN_WinLogFont) == 60 && sizeof(TN_NFont) == 77);

class TN_UDLogFont : public TK_UDRArray {
public:
  N_UD_CLASS(TN_UDLogFont)
  TN_UDLogFont();  // class code 81, image 10
  ~TN_UDLogFont() override;

  // Run-time state, never saved nor copied.
  int32_t LFWinHandle = 0;    // the cached font (0: none)
  int32_t LFPixHeight = 0;    // its pixel height; -1 after a rotated selection
  double LFScale = 1.0;
  uint64_t LFCanvas = 0;      // serial of the canvas whose device made LFWinHandle

  // One TN_LogFont with the defaults (Arial 12, weights 400 and 700).
  void SetDefParams() override;
  TN_LogFont* Font() const { return static_cast<TN_LogFont*>(R ? R->ElemPtr(0) : nullptr); }
  void DeleteWinHandle();
  // Size * LFScale * FontLSUPix, or -LFScale * FontLSUPix for a scale of 0
  // or below; rounded halves to even.
  int32_t GetPixHeight(const TN_OCanvas& C) const;
  void CreateWinFont(TN_OCanvas& C, float Angle, float CharAngle);
  void SelectFont(TN_OCanvas& C, float Scale);
  void SelectRotatedFont(TN_OCanvas& C, float Scale, float Angle, float CharAngle);
};

class TN_UDNFont : public TK_UDRArray {
public:
  N_UD_CLASS(TN_UDNFont)
  TN_UDNFont();  // class code 84, image 35
  ~TN_UDNFont() override;

  uint64_t NFCanvas = 0;  // serial of the canvas whose device made the cached handles

  // Releases the cached fonts, then one TN_NFont made by type name.
  void SetDefParams() override;
  // A loaded or copied array starts without cached fonts.
  void GetFieldsFromSBuf(TN_SerialBuf& sbuf) override;
  int GetFieldsFromText(TK_SerialTextBuf& sbuf) override;
  void CopyFields(const TN_UDBase* src) override;
  // -1: every record's font; a valid index: that record's; others nothing.
  void DeleteWinHandles(int32_t Index);
  static TN_UDNFont* CreateByFace(std::string_view FaceName, float Size);
};

class TN_UDText : public TK_UDRArray {
public:
  N_UD_CLASS(TN_UDText)
  TN_UDText();  // class code 83, image 33
  // One empty string.
  void SetDefParams() override;
};

// Registers the three classes (codes 81, 84, 83).
void N_RegisterFontClasses();
// The element initialiser of "TN_NFont": character set 204, "Arial", 12.
void N_InitNFontElems(TK_RArray* A, int32_t Ind, int32_t Count);
// A new TN_UDLogFont with its defaults, then the name, face, style and size.
TN_UDLogFont* N_CreateUDLogFont(std::string_view ObjName, std::string_view FaceName, uint8_t Style, float Size);
// Selects the font (nullptr: "DefFont" of the default-objects folder) and
// answers the object used (nullptr when there is none).
TN_UDLogFont* N_SetUDFont(TN_UDLogFont* Font, TN_OCanvas& C, float Scale, float Angle = 0, float CharAngle = 0);
// One TN_NFont made by type code (no initialiser: character set 0) with
// the face and size set.
TK_RArray* N_CreateNFontRArray(std::string_view FaceName, float Size);
// Selects element Index of a font array into the canvas. Fonts is a
// TN_UDNFont (the font stays cached in the element when the angle is 0), a
// bare TN_NFont record array (every font temporary) or nullptr ("DefNFont"
// of the default-objects folder).
void N_SetNFont(void* Fonts, TN_OCanvas& C, int32_t Index, float Angle = 0);
