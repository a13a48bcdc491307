// The tree pages' object icons drawn by what their classes' objects are:
// the image index an object carries (ImgInd) as a folder, a table, a
// vector, a map, a portrait, a code space ... (class_icons.cpp).
#pragma once
#include <QPixmap>

// The drawn icon of image index AIndex, 16 x 16; null for an index no class
// of ours gives.
QPixmap N_ClassIcon(int AIndex);
