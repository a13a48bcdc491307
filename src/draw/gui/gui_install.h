// The drawing side's Qt output installed in the program's start-up: new
// canvases on the raster device, the context's pictures and cursor through
// Qt. Called by the program (app/main.cpp) in batch and windowed runs.
#pragma once
#include <functional>

// N_UseRasterCanvasDevice and N_UseQtContextOutput. With Prepare, it runs
// before each new canvas device and each picture written (batch runs make
// their Qt application there, before their first drawing).
void N_InstallDrawGuiOutputs(std::function<void()> Prepare = {});
