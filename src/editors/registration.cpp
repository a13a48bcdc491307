// The drawing side's registration steps.
#include "editors/registration.h"

#include "base/picture_files.h"
#include "comp/comp_init.h"
#include "comp/text_blocks.h"
#include "draw/array_utils.h"
#include "draw/canvas.h"
#include "draw/font_objects.h"
#include "draw/map_editor_state.h"
#include "draw/output_params.h"
#include "draw/script_routines.h"
#include "draw/word_export.h"
#include "draw/hooks.h"
#include "draw/layer_coords.h"
#include "editors/hooks.h"
#include "forms/form_state.h"
#include "forms/frame_descriptions.h"
#include "geo/hooks.h"
#include "platform/window_system.h"
#include "raster/action_frame.h"
#include "raster/base_actions.h"
#include "raster/component_moving.h"
#include "raster/editor_services.h"
#include "raster/vector_edit_actions.h"
#include "tree/record_array.h"
#include "geo/layer_init.h"

#include <initializer_list>

namespace {

bool g_avrInitDone = false;

void RunEditorSteps(std::initializer_list<TN_AVRWindowStep> steps) {
  if (const auto& registerStep = N_AVREditorsHooks().RegisterStep)
    for (TN_AVRWindowStep s : steps) registerStep(s);
}

}  // namespace

void N_InstallDrawingServices() {
  TN_LayerConversionHooks conv = N_LayerConversionHooks();
  conv.ConvUObjsCoords = [](TN_UDBase* ASrcDir, TN_UDBase* ADstDir, TN_UDBase* AMapRoot,
                            const std::vector<std::string>*, double AZoomCoef, int32_t AMode,
                            const TN_DPConvFunc& AFunc) {
    N_ConvUObjsCoords(ASrcDir, ADstDir, AMapRoot, nullptr, AZoomCoef, AMode, AFunc);
  };
  N_SetLayerConversionHooks(conv);
  TN_PathFlagsHooks keys = N_PathFlagsHooks();
  keys.ShiftDown = [] { return p3::AsyncKeyDown(p3::VK_SHIFT); };
  keys.CtrlDown = [] { return p3::AsyncKeyDown(p3::VK_CONTROL); };
  N_SetPathFlagsHooks(keys);
}

void N_AVRWindowPhase() {
  if (g_avrInitDone)
    RunEditorSteps({N_avrConvertorActions, N_avrFieldEditors, N_avrRAEditForm, N_avrColorEditor, N_avrFontEditors,
                    N_avrValueEditors, N_avrRAEd2DEditor});
}

void N_RegFrameDescrs(int Step) {
  // Data type, the SPL type whose "Create" builds its grid's description.
  static const char* const Step10[][2] = {{"TN_PointAttr1", "TN_PointAttr1FormDescr"},
                                          {"TN_PointAttr2", "TN_PointAttr2FormDescr"},
                                          {"TN_PA2StrokeShape", "TN_PA2StrokeShapeFormDescr"},
                                          {"TN_PA2RoundRect", "TN_PA2RoundRectFormDescr"},
                                          {"TN_PA2EllipseFragm", "TN_PA2EllipseFragmFormDescr"},
                                          {"TN_PA2RegPolyFragm", "TN_PA2RegPolyFragmFormDescr"},
                                          {"TN_PA2TextRow", "TN_PA2TextRowFormDescr"},
                                          {"TN_PA2Picture", "TN_PA2PictureFormDescr"},
                                          {"TN_PA2Arrow", "TN_PA2ArrowFormDescr"},
                                          {"TN_PA2PolyLine", "TN_PA2PolyLineFormDescr"},
                                          {"TN_SysLineAttr", "TN_SysLineAttrFormDescr"},
                                          {"TN_AuxLine", "TN_AuxLineFormDescr"},
                                          {"TN_TimeSeriesUP", "TN_TimeSeriesUPFormDescr"},
                                          {"TN_CodeSpaceItem", "TN_CSItem1FormDescr"}};
  static const char* const Step17[][2] = {{"TN_VCTreeParams", "TN_VCTreeParamsFormDescr"},
                                          {"TN_VCTreeLayer", "TN_VCTreeLayerFormDescr"},
                                          {"TN_CTLVar1", "TN_CTLVar1FormDescr"},
                                          {"TN_SclonOneToken", "TN_SclonOneTokenFormDescr"},
                                          {"TN_TaCell", "TN_CellFormDescr"}};
  if (Step == 10)
    for (const auto& pair : Step10) K_RegRAFormDescr(pair[0], pair[1]);
  else if (Step == 17)
    for (const auto& pair : Step17) K_RegRAFormDescr(pair[0], pair[1]);
}

void N_AVRInit() {
  g_avrInitDone = true;
  // Step 1: the default picture-file parameters: format by the extension,
  // JPEG quality 80.
  N_DefImageFilePar = TN_ImageFilePar{};
  N_DefImageFilePar.IFPJPEGQuality = 80;

  // Step 2: raster-frame action classes 63 (the convertor window's, the
  // window part's), 65, 66, 67.
  N_RegRFAClasses(2);
  RunEditorSteps({N_avrConvertorActions});

  // Step 3: the field editors of the record-array grid, eleven cell editors
  // then nine cell viewers (the window part's).
  RunEditorSteps({N_avrFieldEditors});

  // Step 4: the edit function "N_RAEditForm"; step 5: the cell editor
  // "NRAFColorVEditor" (the window part's).
  RunEditorSteps({N_avrRAEditForm, N_avrColorEditor});

  // Step 6: the vector editing action classes 10, 13, 16 to 19, 21 to 24,
  // 27 to 30, 37, 33 to 35, 38, 39, 50 (class 10 joins the "ZeroGroup" of
  // every frame made from now on).
  N_RegVectEditRFAClasses();

  // Step 7: the action procedure "ImportMIF1".
  N_RegActionProcsStep(7);

  // Step 8: common dialogs and the text editors' open dialogs start in the
  // current folder; new canvases are 32 bits per pixel; the Word-server
  // text list. (The two deferred-action lists are made by the form
  // framework's start-up, N_InitFormFramework.)
  N_TextFilesDir.clear();
  N_DefPixFmt = pf32bit;
  N_WordServerInfo().Clear();

  // Step 9: the font and text classes 81 "LogFont", 84 "NFont", 83 "UDText".
  N_RegisterFontClasses();

  // Step 10: the frame descriptions of the point attributes, shapes, line
  // attributes, time series and code-space items.
  N_RegFrameDescrs(10);

  // Step 11: element initialisers of the drawing side's record types.
  K_RegRAInitFunc("TN_ExpParams", &N_InitExpParamsElems);
  K_RegRAInitFunc("TN_ContAttr", &N_InitContAttrElems);
  K_RegRAInitFunc("TN_NFont", &N_InitNFontElems);

  // Step 12: raster-frame action classes 4 to 7.
  N_RegRFAClasses(12);

  // Step 13: the geometry layer's buffers and defaults.
  N_InitGeoLayer();
  // Step 14: the map-layer classes 19, 21, 22, 24, 27, 28.
  N_InitMapLayerClasses();

  // Step 15: the state-string channel, then the map editor's global object.
  N_CreateMEGlobals();

  // Step 16: the font field editors "NRAFontEditor", "NWinFontEditor" and
  // "NWinNFontEditor", then the map layer coordinates editor
  // "NMLCoordsEditor" (the window part's).
  RunEditorSteps({N_avrFontEditors});

  // Step 17: the frame descriptions of the vector-tree parameters, the
  // declension tokens and table cells.
  N_RegFrameDescrs(17);

  // Step 18: the element initialiser of text blocks.
  K_RegRAInitFunc("TN_OneTextBlock", &N_InitOneTextBlockElems);

  // Step 19: the map layer class 134 "MapLayer", with the MIF import's map
  // layer set-up hook.
  N_InitCompLayerMapLayers();

  // Step 20: raster-frame action class 14 "ShowUserInfo", then 60
  // "MoveComps" and 61 "MarkComps".
  N_RegRFAClasses(20);
  N_RegCompMovingRFAClasses();

  // Step 21: the default export parameters take the default picture-file
  // parameters, whole, as their picture part.
  N_ImageParToRec(N_DefImageFilePar, N_DefExpParams.EPImage);

  // Step 22: the component classes 16 "BaseComp" and 17 "VisualComp", the
  // test function "TestFunc1", the drawing components up to the histogram
  // diagram, the hooks through which the lower layers reach components.
  N_InitCompLayerStep(22);

  // Step 23: the histogram styles' initialiser and "LinHist_2Page".
  N_InitCompLayerStep(23);

  // Step 24: the value editors "NPointVEditor", "NRectVEditor",
  // "NScalVEditor" (the window part's).
  RunEditorSteps({N_avrValueEditors});

  // Step 25: the components that act, the document fragments and
  // "JustCreate".
  N_InitCompLayerStep(25);

  // Step 26: the drawing side's script routines of slots 204 to 261.
  N_FillDrawSPLSlots();

  // Step 27: the cell editor "NRAFRAEd2DEditor" and the edit function
  // "N_RAEdit2DForm" (the window part's).
  RunEditorSteps({N_avrRAEd2DEditor});

  // Step 28: the named action procedures after "ImportMIF1", from
  // "ULinesAction1" to "FileActions".
  N_RegActionProcsStep(28);

  // The services the registrations' users reach: the convertor window
  // converts its coordinate layers through the drawing side's layer
  // conversion, path flags read the keys held (none in batch runs: the
  // window system's default), the dynamic picture creator reaches the raster
  // frames, every atlas archive loaded gets the map editor's system sub-tree.
  N_InstallDrawingServices();
  N_InstallDynPictFrameHooks();
  N_InstallMEServices();
}
