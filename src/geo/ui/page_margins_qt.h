// The printer's page values from a QPrinter: its resolution, the paper and
// the printable area in device pixels, as the page rectangle of
// geo/page_margins needs them. Used by the print and page set-up windows.
#pragma once
#include "geo/page_margins.h"

class QPrinter;

PrinterCaps N_PrinterCapsOf(const QPrinter& P);
