// The visual tree frame offscreen, driven by Qt Test's simulated mouse and
// keys: the one-second click rule on expansion, marks by plain, Ctrl and
// Shift clicks, clicks below the nodes, renaming in place, moving the root
// up and down, and the state kept in the program ini.
#include "forms/ui/tree_frame.h"

#include <QFontDatabase>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTest>

#include <cstdlib>

#include "base/ini_values.h"
#include "base/timers.h"
#include "form_helpers.h"
#include "forms/ui/startup_forms.h"
#include "tree/paths.h"

namespace {

struct TreeFrame : FormsTest {
  TN_UDBase* groot = nullptr;
  TN_VTreeFrame* frame = nullptr;
  void SetUp() override {
    FormsTest::SetUp();
    groot = new TN_UDBase;
    groot->ObjName = "GRoot";
    groot->RefCounter = 1;
    K_MainRootObj = groot;
    frame = new TN_VTreeFrame;
    frame->resize(300, 400);
    frame->show();
  }
  void TearDown() override {
    delete frame;
    TN_UDBase::ReleaseRef(groot);
    K_UDFreeCursors();
    K_MainRootObj = nullptr;
    FormsTest::TearDown();
  }
  static TN_UDBase* Add(TN_UDBase* parent, const std::string& name) {
    auto* o = new TN_UDBase;
    o->ObjName = name;
    return parent->AddOneChild(o);
  }
  TN_VNode* Node(const std::string& path) {
    TN_VNode* n = nullptr;
    frame->VTree->FindVNodeByPath(n, path);
    return n;
  }
  QTreeWidgetItem* Item(const std::string& path) {
    TN_VNode* n = Node(path);
    return n ? TN_TreeViewQt::Q(n->TreeNode) : nullptr;
  }
  QPoint Label(const std::string& path) { return frame->TreeView->TextRect(Item(path)).center(); }
  QPoint Button(const std::string& path) {
    QTreeWidgetItem* it = Item(path);
    return QPoint(frame->TreeView->RowLeft(it) + 10, frame->TreeView->visualItemRect(it).center().y());
  }
  void Click(QPoint pos, Qt::KeyboardModifiers mods = {}) {
    QTest::mouseClick(frame->TreeView->viewport(), Qt::LeftButton, mods, pos);
  }
  std::vector<std::string> Marked() const {
    std::vector<std::string> r;
    for (TN_VNode* n : frame->VTree->MarkedVNodesList) r.push_back(n->VNUDObj->ObjName.str());
    std::sort(r.begin(), r.end());
    return r;
  }
  std::string Current() const {
    TN_VNode* c = frame->VTree->GetCurVNode();
    return c ? c->VNUDObj->ObjName.str() : "-";
  }
};

}  // namespace

TEST_F(TreeFrame, ClickThenDoubleClickDoesNotExpandTheButtonDoes) {
  TN_UDBase* a = Add(groot, "a");
  Add(a, "x");
  frame->RebuildVTree(groot);
  QTreeWidgetItem* it = Item("a");
  ASSERT_TRUE(it);
  Click(Label("a"));
  QTest::mouseDClick(frame->TreeView->viewport(), Qt::LeftButton, {}, Label("a"));
  EXPECT_FALSE(it->isExpanded());
  EXPECT_EQ(Node("a")->State & K_vnsPlaceholder, K_vnsPlaceholder);
  Click(Button("a"));
  EXPECT_TRUE(it->isExpanded());
  ASSERT_EQ(it->childCount(), 1);
  EXPECT_EQ(it->child(0)->text(0), "x");
  // a second after the click the control may collapse it again
  const uint64_t now = N_CPUCounter();
  frame->VTree->ClickStamp = now - uint64_t(2 * N_CPUFrequency);
  EXPECT_TRUE(frame->TVItemCollapsing(it, {}));
}

TEST_F(TreeFrame, PlainCtrlAndShiftClicks) {
  for (const char* n : {"a", "b", "c", "d", "e"}) Add(groot, n);
  frame->RebuildVTree(groot);
  std::vector<std::pair<std::string, std::string>> marked;
  frame->OnNodeMarked = [&](TN_VTreeFrame*, TN_VNode* n, Qt::KeyboardModifiers, Qt::MouseButton) {
    marked.emplace_back("marked", n->VNUDObj->ObjName.str());
  };
  Click(Label("a"));
  Click(Label("b"));
  EXPECT_EQ(Marked(), (std::vector<std::string>{"b"}));
  EXPECT_EQ(Current(), "b");
  Click(Label("a"), Qt::ControlModifier);
  EXPECT_EQ(Marked(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(Current(), "a");
  Click(Label("d"), Qt::ShiftModifier);  // three places below the current node
  EXPECT_EQ(Marked(), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(Current(), "d");
  EXPECT_EQ(marked.size(), 4u);  // a, b, a again, d
  // a click below the nodes: with Ctrl nothing changes, plain it clears
  const QPoint below(20, frame->TreeView->visualItemRect(Item("e")).bottom() + 30);
  Click(below, Qt::ControlModifier);
  EXPECT_EQ(Marked().size(), 4u);
  EXPECT_EQ(Current(), "d");
  Click(below);
  EXPECT_TRUE(Marked().empty());
  EXPECT_EQ(Current(), "-");
}

TEST_F(TreeFrame, RenameInPlace) {
  TN_UDBase* a = Add(groot, "a");
  frame->RebuildVTree(groot);
  std::vector<int> codes;
  frame->OnNodeRenamed = [&](TN_VTreeFrame*, TN_VNode*, int code) { codes.push_back(code); };
  Click(Label("a"));
  struct Row {
    const char* typed;
    Qt::Key key;
    const char* name;
    size_t events;
  } rows[] = {
      {"xyz", Qt::Key_Escape, "a", 0},  // typed, then Escape: kept
      {"", Qt::Key_Return, "a", 0},     // unchanged text: nothing
      {"bc", Qt::Key_Return, "abc", 1},  // stored
  };
  for (const Row& r : rows) {
    frame->RenameInline->trigger();
    ASSERT_TRUE(frame->EdName->isVisible());
    EXPECT_EQ(frame->EdName->text().toStdString(), a->ObjName.str());
    frame->EdName->end(false);
    QTest::keyClicks(frame->EdName, r.typed);
    QTest::keyClick(frame->EdName, r.key);
    EXPECT_FALSE(frame->EdName->isVisible());
    EXPECT_EQ(a->ObjName.str(), r.name) << r.typed;
    EXPECT_EQ(codes.size(), r.events) << r.typed;
  }
  EXPECT_EQ(codes.back(), 1);
  EXPECT_EQ(Item("abc")->text(0), "abc");
}

TEST_F(TreeFrame, StepUpAndDown) {
  TN_UDBase* r = Add(groot, "r");
  Add(Add(r, "ab"), "x");
  Add(Add(r, "abc"), "y");
  frame->RebuildVTree(groot);
  EXPECT_FALSE(frame->StepUp->isEnabled());
  frame->StepUp->trigger();  // the global root has no owner: nothing
  EXPECT_EQ(frame->VTree->RootUObj, groot);

  Node("r\\ab\\x")->Mark();
  Node("r\\abc\\y")->Mark();
  frame->VTree->SetCurVNode(Node("r\\ab"));
  frame->StepDown->trigger();
  EXPECT_EQ(frame->VTree->RootUObj->ObjName.str(), "ab");
  // "abc\y" begins with the letters of "ab" but is no node below it
  p3::TStringList m, e;
  std::string rp;
  frame->GetVTreeState(m, e, rp);
  EXPECT_EQ(m.Text(), "x\r\nx\r\n");
  EXPECT_EQ(rp, "r\\ab");
  EXPECT_TRUE(frame->StepUp->isEnabled());
  frame->StepUp->trigger();
  EXPECT_EQ(frame->VTree->RootUObj, r);
  frame->GetVTreeState(m, e, rp);
  EXPECT_EQ(m[0], "ab\\x");
  EXPECT_EQ(Current(), "x");
}

TEST_F(TreeFrame, StateInTheProgramIni) {
  TN_UDBase* r = Add(groot, "r");
  Add(Add(r, "a"), "x");
  frame->RebuildVTree(r);
  frame->CurStateToMemIni("T");
  p3::TStringList l;
  N_MemIniToStrings("T_MPList", l);
  ASSERT_EQ(l.Count(), 2);
  EXPECT_EQ(l[0], "");
  EXPECT_EQ(l[1], "r");
  // with an expanded node and a current one, the same view comes back
  frame->VTree->ExpandVNode(Node("a"));
  frame->VTree->SetCurVNode(Node("a\\x"));
  frame->CurStateToMemIni("T");
  frame->RebuildVTree(groot);
  EXPECT_EQ(frame->VTree->RootUObj, groot);
  frame->MemIniToCurState("T");
  EXPECT_EQ(frame->VTree->RootUObj, r);
  EXPECT_TRUE(Item("a")->isExpanded());
  EXPECT_EQ(Current(), "x");
}

// The rows drawn offscreen with the bundled font (Liberation Sans, 12 px):
// marked, current, a link, a shared object, a separately stored section, a
// permanent highlight, user marks 1 and 2, against the control image
// tests/fixtures/forms/vtree_rows.png. Tolerance: at most 0.25% of the pixels
// differ by more than 64 in a colour channel (glyph rasterising may shift).
// P3_WRITE_CONTROL=1 writes the control image instead.
TEST_F(TreeFrame, RowsMatchTheControlImage) {
  const int regular = QFontDatabase::addApplicationFont("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf");
  const int bold = QFontDatabase::addApplicationFont("/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf");
  ASSERT_GE(regular, 0) << "fonts-liberation2 (scripts/deps)";
  ASSERT_GE(bold, 0);
  N_CreateStartupForms();
  TN_UDBase* arch = Add(groot, "Atlas.sdb");
  TN_UDBase* data = Add(arch, "Data");
  TN_UDBase* maps = Add(arch, "Maps");
  TN_UDBase* shared = Add(data, "Regions");
  maps->AddOneChild(shared);
  Add(data, "Population");
  TN_UDBase* sect = Add(arch, "Section");
  sect->ObjFlags |= K_fpObjSLSRoot | K_fpObjSLSJoined;
  sect->ClassFlags |= K_ChangedSLSRBit;
  Add(sect, "Part");
  Add(arch, "Highlighted")->ClassFlags |= K_HighlightBit;
  Add(arch, "Marked by user")->ObjAliase = p3::HString("User mark");
  // no class pictures (numbered tiles): only the frame's own icons
  auto plain = [](auto& self, TN_UDBase* o) -> void {
    if (o->ImgInd < 0) return;
    o->ImgInd = -1;
    for (int i = 0; i < o->DirLength(); ++i) self(self, o->DirChild(i));
  };
  plain(plain, arch);
  QFont f("Liberation Sans");
  f.setPixelSize(12);
  frame->TreeView->setFont(f);
  frame->RebuildVTree(arch);
  TN_VTree* t = frame->VTree;
  Node("Data\\Regions")->Mark();
  Node("Maps\\Regions");
  TN_VNode* pop = Node("Data\\Population");
  pop->Mark();
  t->SetCurVNode(pop);
  Node("Section\\Part")->ChangeState(1, K_vnsUserMark2);
  Node("Marked by user")->ChangeState(1, K_vnsUserMark1);

  constexpr int kRowH = 18, kWidth = 240;
  std::vector<QTreeWidgetItem*> rows;
  auto walk = [&](auto& self, QTreeWidgetItem* p) -> void {
    for (int i = 0; i < p->childCount(); ++i) {
      QTreeWidgetItem* c = p->child(i);
      if (!frame->TreeView->ItemData(TN_TreeViewQt::T(c))) continue;
      rows.push_back(c);
      if (c->isExpanded()) self(self, c);
    }
  };
  walk(walk, frame->TreeView->invisibleRootItem());
  ASSERT_EQ(rows.size(), 9u);
  QImage img(kWidth, kRowH * int(rows.size()), QImage::Format_RGB32);
  img.fill(Qt::white);
  {
    QPainter g(&img);
    for (size_t k = 0; k < rows.size(); ++k)
      frame->TreeView->PaintRow(g, QRect(0, int(k) * kRowH, kWidth, kRowH), rows[k]);
  }
  const QString control = QString::fromStdString(std::string(P3_FIXTURES) + "/forms/vtree_rows.png");
  if (const char* w = std::getenv("P3_WRITE_CONTROL"); w && *w == '1') {
    ASSERT_TRUE(img.save(control));
  }
  const QImage want(control);
  ASSERT_EQ(want.size(), img.size());
  int differing = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QColor a = img.pixelColor(x, y), b = want.pixelColor(x, y);
      if (std::abs(a.red() - b.red()) > 64 || std::abs(a.green() - b.green()) > 64 || std::abs(a.blue() - b.blue()) > 64)
        ++differing;
    }
  EXPECT_LE(differing, img.width() * img.height() / 400) << differing << " pixels differ";
  // the marked rows carry their background, the highlight its green frame
  EXPECT_EQ(img.pixelColor(kWidth - 2, kRowH * 2 + 9), QColor(0xDD, 0xEE, 0xFF));
  EXPECT_EQ(img.pixelColor(kWidth - 2, 9), QColor(Qt::white));
  EXPECT_EQ(img.pixelColor(10, kRowH * 7 + 1), QColor(0, 0x80, 0));
  N_FreeStartupForms();
}
