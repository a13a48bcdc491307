// The five flag dialogs of the tree editor: each loads its controls from a
// flag word, shows itself modally and builds the word from its controls on
// OK. The control-data dialog is in control_data_dialog.cpp.
#include "editors/ui/flag_dialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cstdio>

#include "forms/ui/window_kit.h"
#include "platform/text.h"
#include "platform/ui/messages_qt.h"

using p3::ToQString;

// Converts flag words to text and back, and edits them in modal forms made of check boxes, radio
// buttons and lists. A getter supplies the form, then EditWord loads the word into the controls
// and waits; OK builds the new word and stores it through okResult_, while Cancel leaves the given
// one. Most forms keep their boxes in a table indexed by bit number, so loading and building are
// plain loops. The constructors create the controls first and connect the rules that enable or
// hide them last, because those rules use controls that must already exist.
std::string K_FlagWordText(uint32_t AWord, int32_t ADigits) {
  char buf[16];
  // ADigits is a minimum width: 0x1F with 4 digits gives "$001F", and a longer word is not cut.
  // Eight digits with the sign and the closing zero take 10 of the 16 bytes.
  std::snprintf(buf, sizeof buf, "$%0*X", int(ADigits), unsigned(AWord));
  return buf;
}

// Reads decimal text, or hex after "$" or "0x", with spaces allowed at both ends: " $1F " gives 31
// and "10" gives ten. AWord is written only on success, so after false the caller still has its
// old value.
bool K_ReadFlagWord(const std::string& AText, int32_t ADigits, uint32_t& AWord) {
  size_t i = 0;
  while (i < AText.size() && AText[i] == ' ') ++i;
  size_t e = AText.size();
  while (e > i && AText[e - 1] == ' ') --e;
  if (i >= e) return false;
  bool hex = false;
  if (AText[i] == '$') {
    hex = true;
    ++i;
  } else if (e - i > 2 && AText[i] == '0' && (AText[i + 1] == 'x' || AText[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  // Catches a lone "$". A lone "0x" is not taken as a prefix, because something must follow it,
  // and fails later at the "x" as a decimal digit.
  if (i >= e) return false;
  uint64_t v = 0;
  for (; i < e; ++i) {
    const char c = AText[i];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    v = v * (hex ? 16 : 10) + uint64_t(d);
    // Checking after each digit keeps v within 32 bits before the next multiplication, so the
    // 64-bit sum can't overflow however long the text is. "4294967296" is refused at its last
    // digit.
    if (v > 0xFFFFFFFFull) return false;
  }
  // Words of up to four digits are limited to 16 bits: "$10000" is refused with ADigits 4 and
  // accepted with 8.
  if (ADigits <= 4 && v > 0xFFFF) return false;
  AWord = uint32_t(v);
  return true;
}

// Bit 4 gives "bit 04 - 0x00000010 (not use now)". ABit must be 0 to 31, since a wider shift is
// undefined; the unsigned 1u is what makes bit 31 work.
std::string K_UnusedBitCaption(int32_t ABit) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "bit %02d - 0x%08X (not use now)", int(ABit), 1u << ABit);
  return buf;
}

// ---------------- the common frame ----------------

TK_FormDTEFlagsBase::TK_FormDTEFlagsBase(const char* AName, const char* ACaption) : TN_BaseForm(nullptr) {
  setObjectName(AName);
  SetCaption(ACaption);
}

QHBoxLayout* K_OKCancelRow(QWidget* AOwner, QPushButton*& AOK, QPushButton*& ACancel) {
  AOK = p3::NewButton(AOwner, "bnOK", "OK");
  ACancel = p3::NewButton(AOwner, "bnCancel", "Cancel");
  return p3::RightButtonRow({AOK, ACancel});
}

// Needs the finished content widget, as it puts the form's outer layout around it and adds the
// buttons below.
void TK_FormDTEFlagsBase::FinishLayout(QWidget* AContent) {
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(AContent);
  lay->addLayout(K_OKCancelRow(this, bnOK, bnCancel));
  connect(bnOK, &QPushButton::clicked, this, [this] {
    // The word is built before the modal result is set, while the controls still hold the user's
    // choice. okResult_ is null outside EditWord, and then OK stores nothing.
    if (okResult_) *okResult_ = BuildWord();
    SetModalResult(1);
  });
  connect(bnCancel, &QPushButton::clicked, this, [this] { SetModalResult(2); });
}

// The result starts as the given word and only the OK handler overwrites it, so Cancel or closing
// the window returns AWord unchanged.
uint32_t TK_FormDTEFlagsBase::EditWord(uint32_t AWord) {
  uint32_t result = AWord;
  LoadWord(AWord);
  okResult_ = &result;
  // Some forms free themselves when closed, so the form may be gone once ShowModal returns. The
  // guarded pointer shows whether okResult_ may still be touched; it must be cleared on a
  // surviving form, because it points to a local variable. The result is a local for the same
  // reason.
  QPointer<TK_FormDTEFlagsBase> self(this);
  ShowModal();
  if (self) self->okResult_ = nullptr;
  return result;
}

namespace {

QCheckBox* FlagBox(QWidget* AParent, QLayout* ALay, const std::string& ACaption, int32_t ABit) {
  auto* b = new QCheckBox(ToQString(ACaption), AParent);
  b->setObjectName(QString("cbBit%1").arg(ABit));
  ALay->addWidget(b);
  return b;
}

// A content widget with two columns of boxes.
QWidget* TwoColumns(QWidget* AParent, QVBoxLayout*& ALeft, QVBoxLayout*& ARight) {
  auto* content = new QWidget(AParent);
  auto* grid = new QGridLayout(content);
  ALeft = new QVBoxLayout;
  ARight = new QVBoxLayout;
  grid->addLayout(ALeft, 0, 0);
  grid->addLayout(ARight, 0, 1);
  return content;
}

// One row for AddBoxes. The bit is used directly as an index into the table of 32 boxes, so it
// must be 0 to 31; the order of the rows only sets the order on screen.
struct BitCaption {
  int bit;
  const char* caption;
};

// A box per row into ABoxes at its bit.
void AddBoxes(QCheckBox* (&ABoxes)[32], QWidget* AParent, QLayout* ALay, std::initializer_list<BitCaption> ARows) {
  for (const BitCaption& r : ARows) ABoxes[r.bit] = FlagBox(AParent, ALay, r.caption, r.bit);
}

// The word of the boxes that are set; the same width as the table.
uint32_t CheckedBits(QCheckBox* const (&ABoxes)[32]) {
  // Slots without a box are skipped, so their bits come out as 0 whatever the loaded word held.
  // Disabled and hidden boxes still count if they are checked.
  uint32_t w = 0;
  for (int i = 0; i < 32; ++i)
    if (ABoxes[i] && ABoxes[i]->isChecked()) w |= 1u << i;
  return w;
}

void LoadBits(QCheckBox* const (&ABoxes)[32], uint32_t AWord) {
  for (int i = 0; i < 32; ++i)
    if (ABoxes[i]) ABoxes[i]->setChecked((AWord >> i) & 1u);
}

}  // namespace

// ---------------- Visual Flags ----------------

namespace {
// Bits and captions of the visual flags' check boxes (bit 11 is a radio).
constexpr uint16_t VFlagBoxBits[8] = {0x10, 0x20, 0x80, 0x100, 0x200, 0x400, 0x4000, 0x8000};
// The box bits plus 0x800, which belongs to the "Hide childs" radio: 0xCFB0 in all. BuildWord uses
// it to tell which bits of the given word its controls replace; 0x304F is what remains.
constexpr uint16_t VFlagControlBits = 0x10 | 0x20 | 0x80 | 0x100 | 0x200 | 0x400 | 0x800 | 0x4000 | 0x8000;
}  // namespace

TK_FormDTEVFlags::TK_FormDTEVFlags() : TK_FormDTEFlagsBase("K_FormDTEVFlags", "Visual Flags") {
  auto* content = new QWidget(this);
  auto* lay = new QVBoxLayout(content);
  auto* gbShow = new QGroupBox(content);
  auto* showLay = new QHBoxLayout(gbShow);
  rbShowAll = new QRadioButton("Show all", gbShow);
  rbHideChilds = new QRadioButton("Hide childs", gbShow);
  rbHideAll = new QRadioButton("Hide all", gbShow);
  rbShowAll->setObjectName("rbShowAll");
  rbHideChilds->setObjectName("rbHideChilds");
  rbHideAll->setObjectName("rbHideAll");
  for (QRadioButton* r : {rbShowAll, rbHideChilds, rbHideAll}) showLay->addWidget(r);
  lay->addWidget(gbShow);
  auto* gbSort = new QGroupBox(" Sorted ", content);
  auto* sortLay = new QVBoxLayout(gbSort);
  cbUnsorted = new QCheckBox("Unsorted", gbSort);
  cbUnsorted->setObjectName("cbUnsorted");
  cbSortList = new QComboBox(gbSort);
  cbSortList->setObjectName("cbSortList");
  // The order of the items is part of the format: item index plus 1 is the sort code in the low
  // three bits.
  cbSortList->addItems({"Sorted by object name", "Sorted by object type", "Sorted by object date",
                        "Sorted by directory entry name ", "Sorted by directory entry code "});
  cbDescendant = new QCheckBox("Descendant sorting", gbSort);
  cbDescendant->setObjectName("cbDescendant");
  sortLay->addWidget(cbUnsorted);
  sortLay->addWidget(cbSortList);
  sortLay->addWidget(cbDescendant);
  lay->addWidget(gbSort);
  cbNoEntryName = FlagBox(content, lay, "Don't show entry name", 4);
  cbNoCaption = FlagBox(content, lay, "Don't show object caption", 5);
  cbNameAndAliase = FlagBox(content, lay, "Show object name and aliase", 7);
  cbEditTextId = FlagBox(content, lay, "Edit text identifier", 8);
  cbNoSeparators = FlagBox(content, lay, "Don't show caption separators", 9);
  cbNoLines = FlagBox(content, lay, "Don't show lines", 10);
  cbAllLevels = FlagBox(content, lay, "Use for all descendant tree levels", 14);
  cbCurLevel = FlagBox(content, lay, "Use current tree level", 15);
  FinishLayout(content);
  for (QRadioButton* r : {rbShowAll, rbHideChilds, rbHideAll})
    connect(r, &QRadioButton::toggled, this, [this](bool on) {
      if (on) ApplyShowRule();
    });
  connect(cbUnsorted, &QCheckBox::toggled, this, [this] { ApplyShowRule(); });
  connect(cbNoCaption, &QCheckBox::toggled, this,
          [this](bool on) { cbNameAndAliase->setEnabled(!on); });
}

// The enabled states set here are more than looks: BuildWord reads them to decide where the sort
// bits come from. The list counts only under "Show all" with "Unsorted" off.
void TK_FormDTEVFlags::ApplyShowRule() {
  const bool showAll = rbShowAll->isChecked();
  cbUnsorted->setEnabled(showAll);
  const bool sorted = showAll && !cbUnsorted->isChecked();
  cbSortList->setEnabled(sorted);
  cbDescendant->setEnabled(sorted);
}

void TK_FormDTEVFlags::LoadWord(uint32_t AWord) {
  given_ = AWord & 0xFFFF;
  QCheckBox* boxes[8] = {cbNoEntryName, cbNoCaption, cbNameAndAliase, cbEditTextId,
                         cbNoSeparators, cbNoLines, cbAllLevels, cbCurLevel};
  for (int i = 0; i < 8; ++i) boxes[i]->setChecked(given_ & VFlagBoxBits[i]);
  cbNameAndAliase->setEnabled(!cbNoCaption->isChecked());
  // Codes 1 to 5 pick items 0 to 4. The other values, 0, 6 and 7, show as unsorted with no item
  // chosen.
  const uint32_t code = given_ & 7;
  if (code >= 1 && code <= 5) {
    cbUnsorted->setChecked(false);
    cbSortList->setCurrentIndex(int(code) - 1);
  } else {
    cbUnsorted->setChecked(true);
    cbSortList->setCurrentIndex(-1);
  }
  cbDescendant->setChecked(given_ & 8);
  // "Hide all" is tested first because 0x3FFF contains 0x800, and the other order would show it as
  // "Hide childs". Bits 14 and 15 are masked out since they have boxes of their own.
  if ((given_ & 0x3FFF) == 0x3FFF) rbHideAll->setChecked(true);
  else if (given_ & 0x800) rbHideChilds->setChecked(true);
  else rbShowAll->setChecked(true);
  // A radio button that was already on sends no signal when it is set again, so the rule is
  // applied here directly.
  ApplyShowRule();
}

uint32_t TK_FormDTEVFlags::BuildWord() const {
  uint32_t w;
  // The third sort item with descendant sorting gives 3 | 8 = 0xB. An enabled list with no item
  // chosen falls through to the unsorted case and gives 0. Under "Hide childs" a loaded 0x0803
  // keeps 0x0003 here and gets 0x800 back below, so it comes out unchanged.
  if (cbSortList->isEnabled() && cbSortList->currentIndex() >= 0)
    w = uint32_t(cbSortList->currentIndex() + 1) | (cbDescendant->isChecked() ? 8u : 0u);
  else if (cbUnsorted->isEnabled())
    w = 0;
  else if (rbHideAll->isChecked())
    w = 0x3FFF;
  else  // "Hide childs": the sort bits and the bits without a control stay
    w = given_ & ~uint32_t(VFlagControlBits);
  // These boxes must stand in the same order as VFlagBoxBits and as the array in LoadWord, because
  // only the position links a box to its bit.
  const QCheckBox* boxes[8] = {cbNoEntryName, cbNoCaption, cbNameAndAliase, cbEditTextId,
                               cbNoSeparators, cbNoLines, cbAllLevels, cbCurLevel};
  for (int i = 0; i < 8; ++i)
    if (boxes[i]->isChecked()) w |= VFlagBoxBits[i];
  if (rbHideChilds->isChecked()) w |= 0x800;
  return w & 0xFFFF;
}

// ---------------- Directory Merge Flags ----------------

namespace {
// The seven boxes of " Corresponding flags ".
constexpr int DirCorrBits[7] = {0, 1, 2, 3, 4, 6, 7};
}  // namespace

TK_FormDTEDirUFlags::TK_FormDTEDirUFlags()
    : TK_FormDTEFlagsBase("K_FormDTEDirUFlags", "Directory Merge Flags") {
  auto* content = new QWidget(this);
  auto* lay = new QVBoxLayout(content);
  gbCorr = new QGroupBox(" Corresponding flags ", content);
  auto* corrLay = new QVBoxLayout(gbCorr);
  AddBoxes(Boxes, gbCorr, corrLay,
           {{0, "Use dir entry data type "}, {1, "Use dir entry code "}, {2, "Use dir entry child "},
            {3, "Use dir entry name "}, {4, "Use protected entries"}, {6, "Use obj name "}, {7, "Use obj type"}});
  lay->addWidget(gbCorr);
  AddBoxes(Boxes, content, lay,
           {{8, "Search for corresponding entries"}, {9, "Clear dest directory entries before merging"}});
  cbNotCorr = FlagBox(content, lay, "Don't update not corresponding entries", 9);
  // Bit 9 has two boxes, and FlagBox named both cbBit9; this one gets its own name so that the two
  // can be told apart.
  cbNotCorr->setObjectName("cbNotCorr");
  AddBoxes(Boxes, content, lay,
           {{10, "Don't update corresponding entries"},
            {11, "Call user OnCorresponding routine"},
            {12, "Don't add unique postfix to equal obj names"},
            {13, "Add unique postfix to equal dir names"},
            {14, "Skip empty entries in source directory"},
            {15, "Use empty entries in dest directory"},
            {29, "OR current flags"},
            {30, "Use for all tree levels"},
            {31, "Use current flags"}});
  FinishLayout(content);
  connect(Boxes[8], &QCheckBox::toggled, this, [this] { ApplySearchRule(); });
  // These three choices switch on bit 0 as well. The clicked signal comes from the user only, so
  // loading a word with bit 2 but not bit 0 shows it as it is.
  for (int b : {2, 6, 7})
    connect(Boxes[b], &QCheckBox::clicked, this, [this](bool on) {
      if (on) Boxes[0]->setChecked(true);
    });
  // The two boxes of bit 9 show one bit.
  connect(Boxes[9], &QCheckBox::clicked, cbNotCorr, &QCheckBox::setChecked);
  // Since setChecked does not emit clicked, the two connections can't set each other off in a
  // loop.
  connect(cbNotCorr, &QCheckBox::clicked, Boxes[9], &QCheckBox::setChecked);
}

// Just one of the two boxes of bit 9 is visible at a time: cbNotCorr while searching, Boxes[9]
// otherwise. Checks are left alone, so switching the search off and on again loses no choice.
void TK_FormDTEDirUFlags::ApplySearchRule() {
  const bool search = Boxes[8]->isChecked();
  cbNotCorr->setVisible(search);
  Boxes[10]->setVisible(search);
  Boxes[11]->setVisible(search);
  Boxes[9]->setVisible(!search);
  for (int b : DirCorrBits) Boxes[b]->setEnabled(search);
}

void TK_FormDTEDirUFlags::LoadWord(uint32_t AWord) {
  LoadBits(Boxes, AWord);
  // LoadBits reaches only Boxes[9], and the link between the two boxes reacts to clicks alone, so
  // the second box has to be set here.
  cbNotCorr->setChecked(AWord & 0x200);
  // Called directly because bit 8 may already have the loaded value, and then no toggled signal
  // arrives.
  ApplySearchRule();
}

uint32_t TK_FormDTEDirUFlags::BuildWord() const {
  uint32_t w = CheckedBits(Boxes);
  if (cbNotCorr->isChecked()) w |= 0x200;
  return w;
}

// ---------------- Entry Update Flags ----------------

namespace {
constexpr int DEUObjBits[7] = {4, 5, 6, 7, 8, 9, 10};  // " Object update "
constexpr int DEURefBits[3] = {3, 11, 12};              // the reference boxes
}  // namespace

TK_FormDTEDEUFlags::TK_FormDTEDEUFlags()
    : TK_FormDTEFlagsBase("K_FormDTEDEUFlags", "Entry Update Flags") {
  auto* content = new QWidget(this);
  auto* lay = new QVBoxLayout(content);
  auto* gbMode = new QGroupBox("Reference update ", content);
  auto* modeLay = new QVBoxLayout(gbMode);
  cbMode = new QComboBox(gbMode);
  cbMode->setObjectName("cbMode");
  cbMode->addItems({"Object update", "Data replace", "Data clear", "Do nothing"});
  modeLay->addWidget(cbMode);
  lay->addWidget(gbMode);
  AddBoxes(Boxes, content, lay,
           {{2, "Use dest entry name and flags"},
            {3, "Global replace of updating reference"},
            {11, "Stop global replace of SubTree references"},
            {12, "Global replace of SubTree references"},
            {13, "Change Owner"}});
  auto* gbObj = new QGroupBox(" Object update ", content);
  auto* objLay = new QVBoxLayout(gbObj);
  AddBoxes(Boxes, gbObj, objLay,
           {{4, "Don't update object name and flags"}, {5, "Don't update object user data"},
            {6, "Don't update object directory"}, {7, "Use old object name and flags"},
            {8, "Use old object user data"}, {9, "Use old object directory"}, {10, "Don't clone object"}});
  lay->addWidget(gbObj);
  AddBoxes(Boxes, content, lay,
           {{16, "Entry Data Exchange mode"}, {29, "OR current flags"}, {30, "Use for all tree levels"},
            {31, "Use current flags"}});
  FinishLayout(content);
  connect(Boxes[16], &QCheckBox::toggled, this, [this] { ApplyExchangeRule(); });
  // Connected only after the list was filled and the boxes made: adding the first item changes the
  // current index, and the rule would then use boxes that don't exist yet.
  connect(cbMode, &QComboBox::currentIndexChanged, this, [this] { ApplyModeRule(); });
  connect(Boxes[10], &QCheckBox::toggled, this, [this] { ApplyNoCloneRule(); });
}

// Exchange mode turns off the mode list, the reference boxes and the object boxes. When it ends,
// the object boxes are not simply enabled but left to ApplyModeRule, as they depend on the mode.
void TK_FormDTEDEUFlags::ApplyExchangeRule() {
  const bool exchange = Boxes[16]->isChecked();
  cbMode->setEnabled(!exchange);
  Boxes[2]->setEnabled(!exchange);
  for (int b : DEURefBits) Boxes[b]->setEnabled(!exchange);
  if (exchange) {
    for (int b : DEUObjBits) Boxes[b]->setEnabled(false);
  } else {
    ApplyModeRule();
  }
}

// Mode 0 opens the object boxes and mode 1 opens "Change Owner". ApplyNoCloneRule must come last:
// it looks at whether box 10 is enabled, which the loop has just set, and may close boxes 7 to 9
// again.
void TK_FormDTEDEUFlags::ApplyModeRule() {
  const bool exchange = Boxes[16]->isChecked();
  const int mode = cbMode->currentIndex();
  if (!exchange)
    for (int b : DEUObjBits) Boxes[b]->setEnabled(mode == 0);
  Boxes[13]->setEnabled(mode == 1);
  ApplyNoCloneRule();
}

// Box 10 counts only while it is enabled. In mode 1 with box 10 checked, the second branch runs,
// and boxes 7 to 9 stay off because the mode is not 0.
void TK_FormDTEDEUFlags::ApplyNoCloneRule() {
  if (Boxes[10]->isEnabled() && Boxes[10]->isChecked()) {
    for (int b : {7, 8, 9}) Boxes[b]->setEnabled(false);
  } else {
    const bool objOn = !Boxes[16]->isChecked() && cbMode->currentIndex() == 0;
    for (int b : {7, 8, 9}) Boxes[b]->setEnabled(objOn);
  }
}

void TK_FormDTEDEUFlags::LoadWord(uint32_t AWord) {
  // The signals apply the rules as the boxes are set; the order follows
  // the rules' dependencies.
  for (int b : {29, 30, 31}) Boxes[b]->setChecked((AWord >> b) & 1u);
  Boxes[16]->setChecked(AWord & 0x10000);
  ApplyExchangeRule();
  for (int b : {3, 11, 12, 2}) Boxes[b]->setChecked((AWord >> b) & 1u);
  // The two low bits give 0 to 3, which matches the four items of the list, so the index is in
  // range for any word.
  cbMode->setCurrentIndex(int(AWord & 3));
  // The rules are also called directly, since setting a control to the value it already has sends
  // no signal.
  ApplyModeRule();
  Boxes[10]->setChecked(AWord & 0x400);
  ApplyNoCloneRule();
  for (int b : {4, 5, 6, 7, 8, 9, 13}) Boxes[b]->setChecked((AWord >> b) & 1u);
  ApplyExchangeRule();
}

uint32_t TK_FormDTEDEUFlags::BuildWord() const {
  // The mode goes into bits 0 and 1, which have no boxes, so the two parts can't overlap. Mode 2
  // with box 16 checked gives 0x10002; no chosen item counts as mode 0.
  return CheckedBits(Boxes) | uint32_t(cbMode->currentIndex() < 0 ? 0 : cbMode->currentIndex() & 3);
}

// ---------------- Object Flags ----------------

TK_FormDTEObjFlags::TK_FormDTEObjFlags() : TK_FormDTEFlagsBase("K_FormDTEObjFlags", "Object Flags") {
  QVBoxLayout *left, *right;
  QWidget* content = TwoColumns(this, left, right);
  Boxes[0] = FlagBox(content, left, "Object is protected", 0);
  Boxes[23] = FlagBox(content, left, "Object is sytem folder", 23);
  cbSysType = new QComboBox(content);
  cbSysType->setObjectName("cbSysType");
  cbSysType->addItems({"Add All", "Skip All", "Replace", "Skip Other", "Replace using ObjName",
                       "Skip Other using ObjName", "Add All Unique Child References"});
  left->addWidget(cbSysType);
  Boxes[25] = FlagBox(content, left, "Not use DE in Object Path", 25);
  Boxes[26] = FlagBox(content, left, "Not use Name in Object Path", 26);
  Boxes[27] = FlagBox(content, left, "Check if Object Path is unic", 27);
  Boxes[31] = FlagBox(content, left, "Object don't catch owner", 31);
  // Adds the bits without a meaning here: 1 to 19, 24 and 28 to 30. Bits 20 to 22 get no boxes
  // because together they hold the number chosen in cbSysType.
  for (int b = 1; b <= 30; ++b)
    if ((b <= 19 || b == 24 || b >= 28) && !Boxes[b]) Boxes[b] = FlagBox(content, right, K_UnusedBitCaption(b), b);
  FinishLayout(content);
  connect(Boxes[23], &QCheckBox::toggled, cbSysType, &QWidget::setEnabled);
}

void TK_FormDTEObjFlags::LoadWord(uint32_t AWord) {
  LoadBits(Boxes, AWord);
  // For 0xA00000 the shift leaves 0xA and the mask 2, so "Replace" is shown. A type of 7 has no
  // item and leaves the list empty; given_ keeps it for BuildWord.
  const uint32_t type = (AWord >> 20) & 7;
  given_ = AWord;
  cbSysType->setCurrentIndex(type <= 6 ? int(type) : -1);
  cbSysType->setEnabled(AWord & 0x800000);
}

uint32_t TK_FormDTEObjFlags::BuildWord() const {
  // Box 23 with item 2 gives 0x800000 | 0x200000 = 0xA00000. The type bits are cleared first so
  // that exactly one source, the list or given_, fills them.
  uint32_t w = CheckedBits(Boxes) & ~0x700000u;
  // The type from the list while the folder box is set and an item is
  // chosen; else the loaded type stays.
  if (Boxes[23]->isChecked() && cbSysType->currentIndex() >= 0)
    w |= (uint32_t(cbSysType->currentIndex()) & 7) << 20;
  else
    w |= given_ & 0x700000u;
  return w;
}

// Closing hides the form instead of freeing it, so K_GetFormDTEObjFlags can hand out the same one
// again.
void TK_FormDTEObjFlags::FormClose(TN_CloseAction& Action) { Action = caHide; }

// ---------------- Entry Flags ----------------

TK_FormDTEDEFlags::TK_FormDTEDEFlags() : TK_FormDTEFlagsBase("K_FormDTEDEFlags", "Entry Flags") {
  QVBoxLayout *left, *right;
  QWidget* content = TwoColumns(this, left, right);
  Boxes[0] = FlagBox(content, left, "Entry is protected", 0);
  Boxes[1] = FlagBox(content, left, "Entry is Child Owner", 1);
  Boxes[2] = FlagBox(content, left, p3::Ru("Сhild is protected"), 2);  // the first letter is Cyrillic
  Boxes[3] = FlagBox(content, left, "Child is Parent Ancestor", 3);
  // Bits 4 to 17 go below the named boxes on the left and 18 to 31 on the right. With these, every
  // bit has a box, so OK without a change returns the loaded word exactly.
  for (int b = 4; b < 32; ++b) Boxes[b] = FlagBox(content, b < 18 ? left : right, K_UnusedBitCaption(b), b);
  FinishLayout(content);
}

void TK_FormDTEDEFlags::LoadWord(uint32_t AWord) { LoadBits(Boxes, AWord); }

uint32_t TK_FormDTEDEFlags::BuildWord() const { return CheckedBits(Boxes); }

void TK_FormDTEDEFlags::FormClose(TN_CloseAction& Action) { Action = caHide; }

// ---------------- getters ----------------

namespace {

// The one-call forms free themselves when closed.
template <class T> T* FreshForm() {
  T* f = new T;
  TN_BaseForm::BaseFormInit(f, nullptr);
  return f;
}

// These pointers become null by themselves when a form is deleted elsewhere, and the getters then
// create a new one instead of returning a dead pointer.
QPointer<TK_FormDTEObjFlags> g_objFlags;
QPointer<TK_FormDTEDEFlags> g_deFlags;

}  // namespace

// This getter and the next two create a form per call. It is gone after closing, so callers should
// not keep the pointer beyond one EditWord.
TK_FormDTEVFlags* K_GetFormDTEVFlags() { return FreshForm<TK_FormDTEVFlags>(); }
TK_FormDTEDirUFlags* K_GetFormDTEDirUFlags() { return FreshForm<TK_FormDTEDirUFlags>(); }
TK_FormDTEDEUFlags* K_GetFormDTEDEUFlags() { return FreshForm<TK_FormDTEDEUFlags>(); }

TK_FormDTEObjFlags* K_GetFormDTEObjFlags() {
  if (!g_objFlags) g_objFlags = FreshForm<TK_FormDTEObjFlags>();
  return g_objFlags;
}

TK_FormDTEDEFlags* K_GetFormDTEDEFlags() {
  if (!g_deFlags) g_deFlags = FreshForm<TK_FormDTEDEFlags>();
  return g_deFlags;
}

// Deleting is harmless for a form that was never created, as delete accepts null. Both pointers
// are null afterwards, so a later getter call starts afresh.
void K_FreeFlagForms() {
  delete g_objFlags.data();
  delete g_deFlags.data();
}
