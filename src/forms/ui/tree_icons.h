// Our own pictures for the tree frame's and the archive action frame's
// images; the buttons form asks here before it draws a numbered tile.
#pragma once
#include <QPixmap>

// The picture of button (AIcon false) or tree icon (AIcon true) AIndex; a
// null pixmap when we have none of our own.
QPixmap N_OwnPicture(int AIndex, bool AIcon);
