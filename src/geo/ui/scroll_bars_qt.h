// Binding of the scroll-bar model to a QScrollBar: the model's values
// pushed into the widget without its signals, and the widget's moves passed
// back to the model (whose change event moves the view). The raster frame
// binds its two bars with them.
#pragma once
#include <QtCore/QMetaObject>

#include "geo/scroll_bars.h"

class QScrollBar;

// Range, page, steps, value and visibility of B from M, under a signal
// blocker. Qt's range leaves the page out: its maximum is the largest
// position the model allows (Max - PageSize + 1 with a page).
void N_ScrollBarModelToQt(const TScrollBarModel& M, QScrollBar& B);
// B's value changes set M's position (calling M.OnChange).
QMetaObject::Connection N_BindScrollBarModel(TScrollBarModel& M, QScrollBar& B);
