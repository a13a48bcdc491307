// The tree pages' object icons by image index: each class's index drawn as
// what the object is (a folder, a table, a vector, a map, a portrait, a code
// space, a script unit, a drawing component, a web window ...), 16 x 16,
// in the style of the tool bar's own pictures.
#include "forms/ui/class_icons.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// The shapes share these colours, so a change to one shows in several icons: kSea, for instance,
// fills the map, the picture's background and both globes.
const QColor kInk(60, 60, 60), kBlue(40, 80, 180), kGreen(30, 130, 50), kRed(200, 40, 40), kGold(235, 190, 70),
    kPaper(255, 255, 255), kSea(190, 220, 250), kLand(150, 200, 120);

// The values are used only inside this file, so their order is free. A new kind needs a row in
// kKinds and a case in Draw; without the case its icon comes out as an empty transparent square
// instead of a null pixmap.
enum class Kind {
  None,
  Folder,
  WebFolder,
  GroupFolder,
  Table,
  Record,
  Vector,
  VectorList,
  Map,
  MapLayerPoints,
  MapLayerLines,
  MapLayerAreas,
  Portrait,
  CodeSpace,
  CodeSubSpace,
  Projection,
  Dimension,
  Block,
  Unit,
  TypeDescr,
  Text,
  Panel,
  Picture,
  Legend,
  Chart,
  Axis,
  Font,
  Window,
  WindowSet,
  Job,
  Colors,
  Site,
};

// One row of the lookup table. Several indexes may lead to the same kind, as 39, 74 and 24 all do
// to Map.
struct IndexKind {
  int Index;
  Kind K;
};

// The image indexes the classes give their objects (and the ones stored
// archives carry), by what they show.
const IndexKind kKinds[] = {
    {30, Kind::Folder},        {32, Kind::WebFolder},     {25, Kind::GroupFolder},  {38, Kind::Table},
    {59, Kind::Table},         {14, Kind::Record},        {40, Kind::Vector},       {31, Kind::VectorList},
    {39, Kind::Map},           {74, Kind::Map},           {24, Kind::Map},          {67, Kind::Map},
    {68, Kind::Map},           {1, Kind::MapLayerPoints}, {2, Kind::MapLayerLines}, {18, Kind::MapLayerLines},
    {3, Kind::MapLayerAreas},  {4, Kind::MapLayerAreas},  {5, Kind::MapLayerLines}, {7, Kind::MapLayerPoints},
    {29, Kind::Map},           {75, Kind::Colors},        {28, Kind::Portrait},     {15, Kind::CodeSpace},
    {16, Kind::CodeSubSpace},  {17, Kind::Projection},    {96, Kind::Dimension},    {97, Kind::Dimension},
    {98, Kind::Projection},    {99, Kind::Block},         {76, Kind::Unit},         {77, Kind::Unit},
    {36, Kind::TypeDescr},     {44, Kind::Text},          {48, Kind::Text},         {46, Kind::Panel},
    {41, Kind::Picture},       {86, Kind::Picture},       {42, Kind::Legend},       {47, Kind::Legend},
    {56, Kind::Chart},         {58, Kind::Chart},         {101, Kind::Chart},       {53, Kind::Axis},
    {88, Kind::Axis},          {55, Kind::Axis},          {10, Kind::Font},         {60, Kind::Window},
    {70, Kind::WindowSet},     {71, Kind::Window},        {72, Kind::Window},       {73, Kind::WindowSet},
    {80, Kind::Panel},         {50, Kind::Job},           {81, Kind::Job},          {82, Kind::Job},
    {84, Kind::Job},           {92, Kind::Job},           {93, Kind::Job},          {23, Kind::Colors},
    {26, Kind::Site},          {61, Kind::Chart},         {62, Kind::Table},        {63, Kind::Text},
    {65, Kind::Text},          {69, Kind::WindowSet},
};

// Scans the table from the top and takes the first match, so a second row for the same index would
// have no effect. An index without a row, such as 100 or a negative one, gives None.
Kind KindOf(int index) {
  for (const IndexKind& k : kKinds)
    if (k.Index == index) return k.K;
  return Kind::None;
}

// Replaces the pen only; the brush stays as the last shape left it, so closed shapes need their
// brush set as well.
void Pen(QPainter& g, QColor c, double w = 1) { g.setPen(QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin)); }

// Outline and highlight are derived from the fill, so a folder of another colour needs just that
// one argument.
void FolderShape(QPainter& g, QColor fill) {
  Pen(g, fill.darker(160));
  g.setBrush(fill);
  // Corners lie on half pixels because a pen one pixel wide, centred on 1.5, covers exactly the
  // pixel from 1 to 2 and stays sharp under antialiasing.
  g.drawPolygon(QPolygonF({QPointF(1.5, 3.5), QPointF(6, 3.5), QPointF(7.5, 5.5), QPointF(14.5, 5.5),
                           QPointF(14.5, 13.5), QPointF(1.5, 13.5)}));
  Pen(g, fill.lighter(125));
  g.drawLine(QPointF(2.5, 7), QPointF(13.5, 7));
}

// Draws a framed table whose top row is filled with the head colour. Both cols and rows must be at
// least 1, since the sizes are divided by them.
void Grid(QPainter& g, QRectF r, int cols, int rows, QColor head) {
  Pen(g, kInk);
  g.setBrush(kPaper);
  g.drawRect(r);
  g.setPen(Qt::NoPen);
  g.setBrush(head);
  // Starts half a pixel inside the frame so as not to cover it, and ends on the first row line.
  // For the Table icon a row is 11 / 4 = 2.75 high, so the fill runs from 3 to 5.25, which is 2.5
  // + 2.75.
  g.drawRect(QRectF(r.left() + 0.5, r.top() + 0.5, r.width() - 1, r.height() / rows - 0.5));
  Pen(g, kInk, 0.8);
  // Starts at 1 because the frame already draws the outer edges: three columns need two inner
  // lines. The width is a floating-point number, so the division keeps its fraction.
  for (int c = 1; c < cols; ++c) {
    const double x = r.left() + r.width() * c / cols;
    g.drawLine(QPointF(x, r.top()), QPointF(x, r.bottom()));
  }
  for (int i = 1; i < rows; ++i) {
    const double y = r.top() + r.height() * i / rows;
    g.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
  }
}

// Bars are 2.5 wide with a gap of 1 and grow upwards from bottom, as y increases downwards. Four
// bars from x0 = 3 start at 3, 6.5, 10 and 13.5 and end at 16, the picture's edge, so a fifth
// would not be seen.
void Bars(QPainter& g, double x0, double bottom, const std::initializer_list<double>& heights, QColor c) {
  g.setPen(Qt::NoPen);
  g.setBrush(c);
  double x = x0;
  for (double h : heights) {
    g.drawRect(QRectF(x, bottom - h, 2.5, h));
    x += 3.5;
  }
}

// The common ground of the map icon and the map layers; a layer calls it first and then paints its
// own marks on top.
void MapShape(QPainter& g) {
  Pen(g, kInk);
  g.setBrush(kSea);
  g.drawRect(QRectF(1.5, 2.5, 13, 11));
  QPainterPath land;
  // Four curves, the last ending at the starting point (3, 5), so the outline closes without an
  // extra line.
  land.moveTo(3, 5);
  land.cubicTo(6, 3, 8, 6, 10, 4.5);
  land.cubicTo(13, 4, 13.5, 8, 11.5, 9);
  land.cubicTo(10, 12, 6, 12.5, 5, 10.5);
  land.cubicTo(3, 10, 2, 7, 3, 5);
  Pen(g, QColor(60, 120, 50), 0.8);
  g.setBrush(kLand);
  g.drawPath(land);
}

// A sheet with its upper right corner cut off, from (10, 1.5) to (12.5, 4).
void Page(QPainter& g, QColor fill = kPaper) {
  Pen(g, kInk);
  g.setBrush(fill);
  g.drawPolygon(QPolygonF({QPointF(3.5, 1.5), QPointF(10, 1.5), QPointF(12.5, 4), QPointF(12.5, 14.5),
                           QPointF(3.5, 14.5)}));
}

// A page with three rows, each a square mark and a line centred on the same y. The mark's colour
// is left to the caller, as it helps tell the kinds apart.
void CodeList(QPainter& g, QColor mark) {
  Page(g);
  for (int y : {5, 8, 11}) {
    // Has to be repeated for each row: the pen set for the line below would otherwise outline the
    // next row's mark.
    g.setPen(Qt::NoPen);
    g.setBrush(mark);
    g.drawRect(QRectF(5, y - 1, 2, 2));
    Pen(g, kInk, 0.8);
    g.drawLine(QPointF(8, y), QPointF(11, y));
  }
}

// One bold letter in the box, in the family, size and colour given.
void Letter(QPainter& g, const char* family, int pixels, QColor c, QRectF box, const char* text) {
  QFont f(family);
  // Pixels rather than points, so that the letter fits the 16 x 16 picture whatever the screen's
  // resolution.
  f.setPixelSize(pixels);
  f.setBold(true);
  g.setFont(f);
  g.setPen(c);
  g.drawText(box, Qt::AlignCenter, text);
}

// The title strip lies half a pixel inside the frame and has a fixed height of 2.5, so even the
// small windows of the combined icons show it clearly.
void WindowFrame(QPainter& g, QRectF r) {
  Pen(g, kInk);
  g.setBrush(kPaper);
  g.drawRect(r);
  g.setPen(Qt::NoPen);
  g.setBrush(kBlue);
  g.drawRect(QRectF(r.left() + 0.5, r.top() + 0.5, r.width() - 1, 2.5));
}

// Later calls in a case paint over earlier ones, so their order matters. The helpers leave their
// own pen and brush behind, so a case sets what it needs again after calling one. There is no
// default label, which lets a compiler warn about a kind that has no case.
void Draw(QPainter& g, Kind k) {
  switch (k) {
    case Kind::None: return;
    case Kind::Folder: FolderShape(g, kGold); return;
    case Kind::WebFolder:
      FolderShape(g, kGold);
      Pen(g, kBlue, 1);
      g.setBrush(kSea);
      g.drawEllipse(QPointF(10.5, 10.5), 3.5, 3.5);
      // The cross spans the circle's diameter: centre 10.5 and radius 3.5 give 7 to 14.
      g.drawLine(QPointF(7, 10.5), QPointF(14, 10.5));
      g.drawLine(QPointF(10.5, 7), QPointF(10.5, 14));
      return;
    case Kind::GroupFolder:
      FolderShape(g, QColor(230, 170, 90));
      WindowFrame(g, QRectF(7.5, 8.5, 7, 6));
      return;
    case Kind::Table: Grid(g, QRectF(1.5, 2.5, 13, 11), 3, 4, QColor(170, 200, 240)); return;
    case Kind::Record: Grid(g, QRectF(2.5, 2.5, 11, 11), 2, 3, QColor(220, 220, 220)); return;
    case Kind::Vector:
      Pen(g, kInk);
      g.drawLine(QPointF(1.5, 1.5), QPointF(1.5, 14.5));
      g.drawLine(QPointF(1.5, 14.5), QPointF(14.5, 14.5));
      // The base is 14 and not 14.5 because the axis line, one pixel wide around 14.5, begins at
      // 14; the bars stand on its upper edge.
      Bars(g, 3, 14, {5, 9, 7, 12}, kBlue);
      return;
    case Kind::VectorList:
      Page(g, QColor(235, 240, 250));
      Bars(g, 4.5, 13, {4, 7, 5}, kBlue);
      return;
    case Kind::Map: MapShape(g); return;
    case Kind::MapLayerPoints:
      MapShape(g);
      g.setPen(Qt::NoPen);
      g.setBrush(kRed);
      for (QPointF p : {QPointF(5, 6), QPointF(9, 8), QPointF(7, 10.5), QPointF(11.5, 5.5)}) g.drawEllipse(p, 1.3, 1.3);
      return;
    case Kind::MapLayerLines:
      MapShape(g);
      Pen(g, kRed, 1.3);
      g.drawPolyline(QPolygonF({QPointF(2.5, 12), QPointF(6, 8), QPointF(9, 9.5), QPointF(13.5, 4)}));
      return;
    case Kind::MapLayerAreas:
      MapShape(g);
      Pen(g, kRed, 1);
      g.setBrush(QColor(240, 160, 120));
      g.drawPolygon(QPolygonF({QPointF(6, 5), QPointF(10, 5.5), QPointF(11, 9), QPointF(7, 10)}));
      return;
    case Kind::Portrait:
      // a plane with its points: the statistical portrait
      Pen(g, kInk);
      g.setBrush(kPaper);
      g.drawRect(QRectF(1.5, 1.5, 13, 13));
      Pen(g, QColor(150, 150, 150), 0.8);
      g.drawLine(QPointF(3, 13), QPointF(13.5, 13));
      g.drawLine(QPointF(3, 13), QPointF(3, 2.5));
      g.setPen(Qt::NoPen);
      g.setBrush(kRed);
      for (QPointF p : {QPointF(5, 11), QPointF(7, 9), QPointF(8.5, 9.5), QPointF(10, 6.5), QPointF(12, 4.5),
                        QPointF(6.5, 6)})
        g.drawEllipse(p, 1.1, 1.1);
      return;
    case Kind::CodeSpace: CodeList(g, kGreen); return;
    case Kind::CodeSubSpace:
      CodeList(g, kGreen);
      Pen(g, kRed, 1.4);
      g.drawLine(QPointF(9.5, 12.5), QPointF(14.5, 12.5));
      return;
    case Kind::Projection:
      CodeList(g, kGreen);
      Pen(g, kBlue, 1.4);
      // The shaft of an arrow pointing up to the right; the next two lines are its barbs, both
      // starting at the tip (14, 7).
      g.drawLine(QPointF(8, 13), QPointF(14, 7));
      g.drawLine(QPointF(14, 7), QPointF(11, 7.5));
      g.drawLine(QPointF(14, 7), QPointF(13.5, 10));
      return;
    // Differs from the CodeSpace icon only by the colour of the marks.
    case Kind::Dimension: CodeList(g, kBlue); return;
    case Kind::Block:
      Grid(g, QRectF(1.5, 2.5, 13, 11), 3, 3, QColor(200, 230, 200));
      return;
    case Kind::Unit:
      Page(g);
      Pen(g, kBlue, 1);
      // Each pair holds a line's y and its right end. The first element fixes the type as a pair
      // of doubles, which the bare braces after it rely on.
      for (auto [y, x1] : {std::pair{5.0, 10.0}, {8.0, 11.0}, {11.0, 9.0}}) g.drawLine(QPointF(5, y), QPointF(x1, y));
      return;
    case Kind::TypeDescr:
      Page(g, QColor(245, 245, 225));
      Pen(g, kInk, 1);
      g.drawLine(QPointF(5, 5), QPointF(11, 5));
      g.drawLine(QPointF(8, 5), QPointF(8, 12));
      return;
    case Kind::Text: {
      Pen(g, kInk);
      g.setBrush(kPaper);
      g.drawRect(QRectF(1.5, 2.5, 13, 11));
      // The box has the same centre as the frame, (8, 8), so the letter sits in its middle.
      Letter(g, "Sans", 10, kBlue, QRectF(1, 2, 14, 12), "T");
      return;
    }
    case Kind::Panel:
      Pen(g, kInk);
      g.setBrush(QColor(220, 225, 235));
      g.drawRect(QRectF(1.5, 2.5, 13, 11));
      g.setBrush(kPaper);
      g.drawRect(QRectF(3.5, 4.5, 5, 4));
      g.drawRect(QRectF(9.5, 7.5, 3, 4));
      return;
    case Kind::Picture:
      Pen(g, kInk);
      g.setBrush(kSea);
      g.drawRect(QRectF(1.5, 2.5, 13, 11));
      g.setPen(Qt::NoPen);
      g.setBrush(kGreen);
      g.drawPolygon(QPolygonF({QPointF(2.5, 13), QPointF(6.5, 7), QPointF(10.5, 13)}));
      g.setBrush(kGold);
      g.drawEllipse(QPointF(11, 6), 1.8, 1.8);
      return;
    case Kind::Legend:
      Pen(g, kInk);
      g.setBrush(kPaper);
      g.drawRect(QRectF(1.5, 1.5, 13, 13));
      for (auto [y, c] : {std::pair{4.0, kRed}, {8.0, kGold}, {12.0, kGreen}}) {
        g.setPen(Qt::NoPen);
        g.setBrush(c);
        g.drawRect(QRectF(3.5, y - 1.5, 3, 3));
        Pen(g, kInk, 0.8);
        g.drawLine(QPointF(8, y), QPointF(12.5, y));
      }
      return;
    case Kind::Chart:
      Pen(g, kInk);
      g.drawLine(QPointF(1.5, 1.5), QPointF(1.5, 14.5));
      g.drawLine(QPointF(1.5, 14.5), QPointF(14.5, 14.5));
      // The axes are those of the Vector icon; the green colour and other heights set the two
      // apart.
      Bars(g, 3, 14, {9, 12, 6, 3}, kGreen);
      return;
    case Kind::Axis:
      Pen(g, kInk, 1.2);
      g.drawLine(QPointF(2, 13.5), QPointF(14.5, 13.5));
      g.drawLine(QPointF(2.5, 14), QPointF(2.5, 1.5));
      Pen(g, kInk, 1);
      // One pass puts a tick on both axes: t = 5 gives an upright tick at x = 6 across the lower
      // axis and a level one at y = 3 across the left axis.
      for (double t : {5.0, 8.0, 11.0}) {
        g.drawLine(QPointF(t + 1, 12), QPointF(t + 1, 15));
        g.drawLine(QPointF(1, t - 2), QPointF(4, t - 2));
      }
      return;
    case Kind::Font:
      Letter(g, "Serif", 14, kInk, QRectF(0, 0, 16, 16), "A");
      return;
    case Kind::Window:
      WindowFrame(g, QRectF(1.5, 2.5, 13, 11));
      return;
    case Kind::WindowSet:
      WindowFrame(g, QRectF(1.5, 1.5, 9, 8));
      WindowFrame(g, QRectF(5.5, 6.5, 9, 8));
      return;
    case Kind::Job: {
      // a gear: something the atlas runs
      Pen(g, kInk, 2.2);
      // Eight teeth, 45 degrees apart, each from radius 4 to 6.5; the first runs from (12, 8) to
      // (14.5, 8). With the round cap of the 2.2 pen it reaches 15.6, still inside the picture.
      for (int i = 0; i < 8; ++i) {
        const double a = i * M_PI / 4;
        g.drawLine(QPointF(8 + 4 * std::cos(a), 8 + 4 * std::sin(a)), QPointF(8 + 6.5 * std::cos(a), 8 + 6.5 * std::sin(a)));
      }
      Pen(g, kInk, 1);
      g.setBrush(QColor(150, 150, 150));
      // Drawn after the teeth: its radius of 4.5 covers their inner ends. The hole that follows is
      // painted white, not cut out, so the background does not show through it.
      g.drawEllipse(QPointF(8, 8), 4.5, 4.5);
      g.setBrush(kPaper);
      g.drawEllipse(QPointF(8, 8), 1.8, 1.8);
      return;
    }
    case Kind::Site:
      // a globe: the published site
      Pen(g, kBlue);
      g.setBrush(kSea);
      g.drawEllipse(QPointF(8, 8), 6.5, 6.5);
      Pen(g, kBlue, 0.8);
      g.setBrush(Qt::NoBrush);
      g.drawEllipse(QPointF(8, 8), 3, 6.5);
      g.drawLine(QPointF(1.5, 8), QPointF(14.5, 8));
      g.drawLine(QPointF(8, 1.5), QPointF(8, 14.5));
      // At 3.2 above the centre the circle is about 5.66 wide to each side, from 2.34 to 13.66;
      // the line stops a little short so that its round caps stay inside. The one below mirrors
      // it.
      g.drawLine(QPointF(2.8, 4.8), QPointF(13.2, 4.8));
      g.drawLine(QPointF(2.8, 11.2), QPointF(13.2, 11.2));
      return;
    case Kind::Colors:
      g.setPen(Qt::NoPen);
      for (int i = 0; i < 4; ++i) {
        // Hues 0, 60, 120 and 180: red, yellow, green and cyan. Four stripes of 3.25 fill the
        // frame's width of 13 exactly.
        g.setBrush(QColor::fromHsv(i * 60, 180, 230));
        g.drawRect(QRectF(1.5 + i * 3.25, 3.5, 3.25, 9));
      }
      Pen(g, kInk);
      // Without this the frame would be filled with the last stripe's colour and hide all four.
      g.setBrush(Qt::NoBrush);
      g.drawRect(QRectF(1.5, 3.5, 13, 9));
      return;
  }
}

}  // namespace

// Draws the icon anew at each call and keeps no copy. An index without a kind gives a null pixmap,
// which callers can test with isNull. Like other pixmap work in Qt, it needs the GUI application
// object to exist.
QPixmap N_ClassIcon(int AIndex) {
  const Kind k = KindOf(AIndex);
  if (k == Kind::None) return {};
  QPixmap p(16, 16);
  // A new pixmap's contents are undefined, so it is cleared before the painter opens on it; what
  // the shape leaves uncovered stays transparent.
  p.fill(Qt::transparent);
  QPainter g(&p);
  // The shapes' fractional coordinates and thin pens count on this; without it they would snap to
  // whole pixels.
  g.setRenderHint(QPainter::Antialiasing);
  Draw(g, k);
  return p;
}
