// TN_UDDynPictCreator (class code 119, "DynPictCreator"): a tool for
// dynamically coloured web maps. It turns a picture whose regions are
// painted in the colours of a data object's elements into rectangles per
// element, writes them as a JavaScript array (with a listing when asked)
// and shows them, in random colours, in a raster frame. Used by map
// archives that prepare published maps.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "comp/component_base.h"
#include "platform/strings.h"

inline constexpr int32_t N_UDDynPictCreatorCI = 119;

#pragma pack(push, 1)
// SPL "TN_CDynPictCreator" (62 bytes).
struct TN_CDynPictCreator {
  uint8_t DPFlags;             // N_dpf...
  uint8_t DPReserved;          // not read
  N_PackedUDRef DPDataObj;     // a vector (whose values are the element colours) or a code space
  N_PackedUDRef DPShowComp;    // shown in a raster window when there is no source file
  K_PackedArray DPElemColors;  // Color: other colours of the regions, up to the first -1
  K_PackedString DPSrcFName, DPResFName, DPCopyFName, DPJSFName;  // macros allowed
  K_PackedValue<int32_t> DPRandColor1, DPRandColor2;              // the box of the random element colours
  K_PackedValue<int32_t> DPBackColor;
  K_PackedValue<int32_t> DPValColor1, DPValColor2;  // the box of the data object's random values; -1: kept
  K_PackedValue<int32_t> DPTranspColor;             // of the source
  K_PackedValue<int32_t> DPIndColor1, DPIndColor2;  // index-raster colours 255 and 254
};

// SPL "TN_RDynPictCreator" (106 bytes).
struct TN_RDynPictCreator {
  K_PackedArray CSetParams;
  TN_CCompBase CCompBase;
  TN_CDynPictCreator CDynPictCreator;
};
#pragma pack(pop)

static_assert(sizeof(TN_CDynPictCreator) == 62 && offsetof(TN_CDynPictCreator, DPDataObj) == 2 &&
              offsetof(TN_CDynPictCreator, DPElemColors) == 10 && offsetof(TN_CDynPictCreator, DPSrcFName) == 14 &&
              offsetof(TN_CDynPictCreator, DPJSFName) == 26 && offsetof(TN_CDynPictCreator, DPRandColor1) == 30 &&
              offsetof(TN_CDynPictCreator, DPTranspColor) == 50 && offsetof(TN_CDynPictCreator, DPIndColor2) == 58);
static_assert(sizeof(TN_RDynPictCreator) == 106 && offsetof(TN_RDynPictCreator, CDynPictCreator) == 44);

// Flags of the creator.
enum : uint8_t { N_dpfBoxColors = 1, N_dpfShowCopy = 2, N_dpfSecondSource = 4, N_dpfListing = 8 };

class TN_UDDynPictCreator : public TN_UDCompBase {
public:
  N_UD_CLASS(TN_UDDynPictCreator)
  // Class code 119 with the component flag, image 86.
  TN_UDDynPictCreator();
  const char* ParamsTypeName() const override { return "TN_RDynPictCreator"; }
  // The defaults of the colours, one element colour -1.
  void SetDefParams() override;
  TN_RDynPictCreator* GetStaticParams() const {
    return reinterpret_cast<TN_RDynPictCreator*>(TN_UDCompBase::GetStaticParams());
  }
  TN_RDynPictCreator* GetCurParams() const {
    return reinterpret_cast<TN_RDynPictCreator*>(TN_UDCompBase::GetCurParams());
  }
  void CopyFields(const TN_UDBase* src) override;
  // The source picture (a file, else the frame's buffer), the index raster,
  // the rectangles, the listing and the JavaScript array in OutLines (saved
  // when a file is named), the rectangles drawn in the frame. With no file
  // and no frame: "No ActveRFrame!" on the context's status and nothing
  // else; a file that does not load: "Cannot load " + name.
  void BeforeAction() override;

  // The output lines of the last run.
  p3::TStringList OutLines;
};

// Fills the Qt part's hook for class 119; registers it at once when the
// component layer's start-up ran already.
void N_InstallDynPictClass();
