// The drawing components' start-up: the component classes in the class-code
// table, the test function and the hook tables through which the lower
// layers reach components. Called by N_AVRInit (editors/registration.cpp).
#pragma once

// Registers 16 "BaseComp", 17 "VisualComp", "TestFunc1", 131 "Panel", the
// text components 132, 137 and 150, the Qt part's classes (135 "Picture",
// 136 "DIB", through TN_CompGuiClassHooks, when installed), 154 "Action",
// 162 "ExpComp" and the chart classes 141 to 145, 148, 149 with the
// "TN_C2DLHStyle" initialiser, the dynamic-picture procedure
// "LinHist_2Page", the components that act 113, 115, 118, 119 (the Qt
// part's) and 121, the document fragments 155, 160 and 161, the procedure
// "JustCreate", and installs the drawing layer's TN_CompHooks and TN_LayerCoordsHooks and the
// atlas layer's TK_QzCompUserParsHooks and TK_QzWordDocHooks (the Word
// document builder's maker).
void N_InitCompLayer();
// The same in N_AVRInit's three steps: 22 the component classes up to the
// histogram diagram and the hook tables, 23 the "TN_C2DLHStyle" initialiser
// and "LinHist_2Page", 25 the components that act, the fragments and
// "JustCreate". Other steps do nothing.
void N_InitCompLayerStep(int Step);
// Whether N_InitCompLayer ran (a late installer of the Qt part's classes
// then registers them at once).
extern bool N_CompLayerInitDone;
// The four hook tables alone (tests that build their trees by hand).
void N_InstallCompHooks();
// The map layer class 134 "MapLayer" and the MIF import's map layer set-up
// hook (N_AVRInit's step 19).
void N_InitCompLayerMapLayers();
