// Pictures for the image indexes of the tool bars (script editor, tree
// pages, object chooser, archive actions) and the tree frame's icons; the
// buttons form asks here before it draws a numbered tile.
#pragma once
#include <QPixmap>

#include <string>

// The icon-theme name of button image AIndex ("" for none): the name the
// desktop's theme is asked for.
std::string N_ButtonThemeName(int AIndex);
// The picture of button image AIndex, 16 x 16: the desktop's icon theme
// (QIcon::fromTheme) first, else the program's own file
// data/icons/buttons/<AIndex>.png beside the program; null when neither
// has one.
QPixmap N_ButtonPicture(int AIndex);

// The picture of button (AIcon false) or tree icon (AIcon true) AIndex; a
// null pixmap when we have none of our own.
QPixmap N_OwnPicture(int AIndex, bool AIcon);
