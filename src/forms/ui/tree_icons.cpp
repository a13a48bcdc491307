// Pictures of our own for the images the tree frame and the archive action
// frame ask for by index (tool-bar buttons and tree-view state icons); the
// buttons form puts them in place of its numbered tiles.
#include "forms/ui/tree_icons.h"

#include <QFile>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>

#include "base/file_environment.h"
#include "platform/files.h"
#include "platform/text.h"

namespace {

// Draws a shaft from `from` to `to` and a filled head that overshoots `to` by 2 pixels, so callers
// end the shaft short of where the tip should be. For (8,14) to (8,4), d is (0,-1) and n is (1,0):
// the tip lands on (8,2) and the base corners on (11.5,7) and (4.5,7). The painter is left without
// a pen and with brush c, so later outline drawing must set its own pen.
void Arrow(QPainter& g, QPointF from, QPointF to, QColor c) {
  g.setPen(QPen(c, 2, Qt::SolidLine, Qt::RoundCap));
  g.drawLine(from, to);
  // Direction of the shaft, of length 1 for any shaft of at least one pixel. The lower bound of
  // 1.0 keeps equal end points from dividing by zero; the head then collapses into a point.
  const QPointF d = (to - from) / std::max(1.0, std::hypot(to.x() - from.x(), to.y() - from.y()));
  const QPointF n(-d.y(), d.x());
  g.setBrush(c);
  g.setPen(Qt::NoPen);
  g.drawPolygon(QPolygonF({to + d * 2, to - d * 3 + n * 3.5, to - d * 3 - n * 3.5}));
}

void TreePage(QPainter& g) {
  g.setPen(QColor(80, 80, 80));
  g.setBrush(Qt::white);
  g.drawPolygon(QPolygonF({QPointF(3, 1), QPointF(10, 1), QPointF(13, 4), QPointF(13, 15), QPointF(3, 15)}));
}

// dx and dy shift the whole disk, which lets one picture hold two of them. With a shift of 2 the
// body runs from 3 to 15 and still fits the 16 pixels.
void Disk(QPainter& g, int dx, int dy) {
  g.setPen(QColor(20, 40, 110));
  g.setBrush(QColor(60, 90, 190));
  g.drawRect(1 + dx, 1 + dy, 12, 12);
  g.setBrush(Qt::white);
  g.drawRect(4 + dx, 2 + dy, 6, 4);
}

void Folder(QPainter& g) {
  g.setPen(QColor(150, 110, 20));
  g.setBrush(QColor(240, 200, 80));
  g.drawPolygon(QPolygonF({QPointF(1, 4), QPointF(6, 4), QPointF(7, 6), QPointF(14, 6), QPointF(14, 14), QPointF(1, 14)}));
}

// dx moves the cross sideways only; the height stays at 3 to 12.
void Cross(QPainter& g, int dx, QColor c) {
  g.setPen(QPen(c, 2.2, Qt::SolidLine, Qt::RoundCap));
  g.drawLine(3 + dx, 3, 12 + dx, 12);
  g.drawLine(12 + dx, 3, 3 + dx, 12);
}

// Only the undo shape is given in coordinates; redo is its mirror image. The save and restore pair
// keeps the mirroring, pen and brush from reaching the caller's later drawing.
void UndoArrow(QPainter& g, bool redo) {
  g.save();
  if (redo) {
    // The two calls together map x to 16 - x, so the arrow tip at x = 1 moves to x = 15. In the
    // opposite order x would become -x - 16, outside the picture.
    g.translate(16, 0);
    g.scale(-1, 1);
  }
  QPainterPath p;
  p.moveTo(13, 13);
  p.cubicTo(14, 6, 9, 3, 4, 6);
  g.setPen(QPen(QColor(30, 100, 30), 2));
  g.setBrush(Qt::NoBrush);
  g.drawPath(p);
  g.setPen(Qt::NoPen);
  g.setBrush(QColor(30, 100, 30));
  g.drawPolygon(QPolygonF({QPointF(1, 7), QPointF(7, 2), QPointF(7, 10)}));
  g.restore();
}

}  // namespace

namespace {
// Button image indexes with their freedesktop.org icon names (and the
// debugger names the common themes add).
struct ThemedButton {
  int Index;
  const char* Name;
};
// Searched from the top by index, so the order of rows is free while the indexes stay unique.
// Names may repeat, as for 24 and 25.
const ThemedButton kThemedButtons[] = {
    {0, "document-new"},
    {1, "document-open"},
    {2, "document-save"},
    {3, "document-save-as"},
    {4, "document-import"},
    {5, "document-export"},
    {6, "document-save-all"},
    {12, "edit-copy"},
    {18, "document-close"},
    {23, "edit-select-all"},
    {24, "window-close"},
    {25, "window-close"},
    {26, "merge"},
    {30, "preferences-system"},
    {33, "document-preview"},
    {38, "view-refresh"},
    {40, "text-x-script"},
    {44, "edit-rename"},
    {45, "view-list-tree"},
    {93, "go-up"},
    {94, "go-down"},
    {62, "zoom-out"},
    {63, "zoom-in"},
    {101, "run-build"},
    {102, "debug-step-into"},
    {103, "debug-step-out"},
    {104, "debug-step-over"},
    {106, "document-open"},
    {107, "process-stop"},
    {108, "media-playback-start"},
    {115, "go-up"},
    {116, "go-down"},
    {150, "edit-undo"},
    {151, "edit-redo"},
    {210, "zoom-in"},
    {211, "zoom-out"},
    {212, "zoom-fit-best"},
    {213, "zoom-original"},
    {222, "zoom-original"},
};

// The folder of the program's own pictures.
std::string OwnButtonsFolder() {
  std::string d = K_ExpandFileName("(##Exe#)data\\icons\\buttons\\");
  // A "(#" left in the result means the macro was not expanded, so the path is built from the
  // program's folder instead. Both forms keep backslashes; the caller converts them with OsPath.
  if (d.find("(#") != std::string::npos) d = p3::ExeDir() + "data\\icons\\buttons\\";
  return d;
}
}  // namespace

// Gives an empty string for an index without a row, which N_ButtonPicture takes as a sign to skip
// the theme.
std::string N_ButtonThemeName(int AIndex) {
  for (const ThemedButton& b : kThemedButtons)
    if (b.Index == AIndex) return b.Name;
  return {};
}

// Tries the desktop theme first, then a file named after the index, such as 44.png. The result is
// a null pixmap when neither exists, so callers have to test for it. An index absent from the
// theme table can still have a file.
QPixmap N_ButtonPicture(int AIndex) {
  const std::string name = N_ButtonThemeName(AIndex);
  if (!name.empty() && QIcon::hasThemeIcon(QString::fromLatin1(name.c_str()))) {
    const QPixmap p = QIcon::fromTheme(QString::fromLatin1(name.c_str())).pixmap(16, 16);
    // A theme may supply another size than asked for. Scaling fits the longer side to 16 and keeps
    // the proportions, so 12 x 6 becomes 16 x 8. A null pixmap falls through to the file.
    if (!p.isNull())
      return p.width() == 16 && p.height() == 16 ? p : p.scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  const QString file = QString::fromStdString(p3::OsPath(OwnButtonsFolder() + std::to_string(AIndex) + ".png"));
  if (!QFile::exists(file)) return {};
  // The file's picture keeps its own size, unlike a theme icon.
  return QPixmap(file);
}

// Draws in code on a 16 x 16 canvas. An index without a drawing gives a null pixmap, not a blank
// picture, so the caller can tell the two apart.
QPixmap N_OwnPicture(int AIndex, bool AIcon) {
  QPixmap p(16, 16);
  // A new pixmap has undefined contents, so it must be cleared before anything is drawn.
  p.fill(Qt::transparent);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  const QColor blue(30, 60, 160), green(20, 120, 40), red(190, 30, 30);
  // State icons and buttons number their pictures separately: 116 is a section root here but a
  // folder with a down arrow among the buttons.
  if (AIcon) {
    switch (AIndex) {
      case 0:  // a link, or a shared object
        g.setPen(QColor(60, 60, 60));
        g.setBrush(Qt::white);
        g.drawRect(0, 8, 7, 7);
        Arrow(g, QPointF(1.5, 13.5), QPointF(5.5, 9.5), QColor(20, 20, 20));
        break;
      case 116:  // root of a separately stored section
        g.setPen(QColor(90, 60, 20));
        g.setBrush(QColor(220, 180, 120));
        g.drawRect(2, 5, 12, 9);
        g.drawLine(2, 8, 14, 8);
        break;
      case 117:  // the section stored inside its parent's archive
        g.setPen(QPen(QColor(80, 80, 80), 1.5));
        g.setBrush(Qt::NoBrush);
        g.drawEllipse(QRectF(1, 1, 7, 5));
        g.drawEllipse(QRectF(5, 3, 7, 5));
        break;
      case 118:  // the section's file must be saved
        g.setPen(Qt::NoPen);
        g.setBrush(red);
        g.drawEllipse(QRectF(9, 9, 6, 6));
        break;
      case 119:  // user mark 2
        g.setPen(QColor(40, 40, 40));
        g.drawLine(4, 2, 4, 14);
        g.setBrush(red);
        g.drawPolygon(QPolygonF({QPointF(4, 2), QPointF(12, 5), QPointF(4, 8)}));
        break;
      default: return {};
    }
    return p;
  }
  switch (AIndex) {
    case 0: TreePage(g); break;  // create
    case 1: Folder(g); break;  // open
    case 2: Disk(g, 1, 1); break;  // save
    case 3:  // save as
      Disk(g, 0, 0);
      g.setPen(QPen(red, 2));
      g.drawLine(10, 14, 15, 9);
      break;
    case 4: TreePage(g); Arrow(g, QPointF(15, 8), QPointF(6, 8), green); break;   // import
    case 5: TreePage(g); Arrow(g, QPointF(6, 8), QPointF(15, 8), blue); break;    // export, temporary file
    // The shifted disk goes first so that the front one covers part of it.
    case 6: Disk(g, 2, 2); Disk(g, 0, 0); break;                                // save all
    case 23:  // select
      g.setPen(QColor(60, 60, 60));
      for (int y : {3, 7, 11}) g.drawLine(6, y, 14, y);
      g.setPen(QPen(green, 2));
      g.drawPolyline(QPolygonF({QPointF(1, 7), QPointF(3, 10), QPointF(5, 4)}));
      break;
    // The crosses span 1 to 10 and 5 to 14 and overlap; the darker shade keeps the second one
    // distinct.
    case 24: Cross(g, -2, red); Cross(g, 2, red.darker(130)); break;  // close all
    case 25: Cross(g, 0, red); break;                                  // close
    case 26:  // merge
      // Both incoming arrows end at (8,9), where the outgoing one starts.
      Arrow(g, QPointF(2, 2), QPointF(8, 9), blue);
      Arrow(g, QPointF(2, 14), QPointF(8, 9), blue);
      Arrow(g, QPointF(8, 9), QPointF(14, 9), blue);
      break;
    case 40:  // the script environment
      g.setPen(blue);
      g.setFont(QFont("Sans", 9, QFont::Bold));
      g.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, "S");
      break;
    case 44:  // rename
      g.setPen(QColor(40, 40, 40));
      g.drawRect(1, 4, 14, 8);
      g.setPen(QPen(blue, 1.5));
      g.drawLine(10, 2, 10, 14);
      break;
    case 45:  // the tree editor
      g.setPen(QColor(60, 60, 60));
      g.drawLine(4, 4, 4, 13);
      g.drawLine(4, 8, 10, 8);
      g.drawLine(4, 13, 10, 13);
      g.setBrush(green);
      for (QPoint c : {QPoint(4, 3), QPoint(11, 8), QPoint(11, 13)}) g.drawEllipse(c, 2, 2);
      break;
    case 93: Arrow(g, QPointF(8, 14), QPointF(8, 4), blue); break;   // move up
    case 94: Arrow(g, QPointF(8, 2), QPointF(8, 12), blue); break;   // move down
    case 115:  // up the tree
      Folder(g);
      // Drawn after the folder to stay visible; the tip reaches y = 1, above the folder's top edge
      // at 4.
      Arrow(g, QPointF(8, 13), QPointF(8, 3), green);
      break;
    case 116:  // the current object as root
      Folder(g);
      Arrow(g, QPointF(8, 1), QPointF(8, 11), green);
      break;
    case 150: UndoArrow(g, false); break;
    case 151: UndoArrow(g, true); break;
    default: return {};
  }
  return p;
}
