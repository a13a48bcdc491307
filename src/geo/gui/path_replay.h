// The replay of a device context's path into a QPainterPath, so that a
// figure built as shape coordinates can be filled or stroked with QPainter.
// The canvas draws its current path with it.
#pragma once
#include <QtGui/QPainterPath>

#include "platform/path_recorder.h"

// Move, line and Bezier points as moveTo, lineTo and cubicTo, the close bit
// as closeSubpath; an empty path for a context without one.
QPainterPath N_PathToQPainterPath(const p3::PathRecorder& DC);
