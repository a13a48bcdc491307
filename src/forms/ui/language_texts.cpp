// Applying language texts to windows: the class chain of a window (its meta
// classes, with its own C++ class first when it declares none), the frames
// it holds, and the lines "<component><separator><kind>=<value>" with kinds
// c caption, h hint, i items and f filter; a labelled edit's caption goes to
// its label, a radio group's items to its buttons.
#include "forms/ui/language_texts.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <typeinfo>

#include "platform/ui/messages_qt.h"
#include "tree/text_fragments.h"

namespace {

std::string OwnClassName(const QObject* o) {
  int status = 0;
  char* d = abi::__cxa_demangle(typeid(*o).name(), nullptr, nullptr, &status);
  std::string r = status == 0 && d ? d : typeid(*o).name();
  std::free(d);
  return r;
}

bool IsPlatformClass(const std::string& name) { return !name.empty() && name[0] == 'Q'; }

QStringList CommaItems(const std::string& value) {
  QStringList r;
  for (const QString& s : p3::ToQString(value).split(',')) {
    QString t = s.trimmed();
    if (t.size() >= 2 && t.startsWith('"') && t.endsWith('"')) t = t.mid(1, t.size() - 2);
    r << t;
  }
  return r;
}

// The label a line edit is the buddy of, looked for among the edit's
// siblings (a labelled edit); null for other components.
QLabel* EditLabel(QObject* target) {
  auto* edit = qobject_cast<QLineEdit*>(target);
  if (!edit || !edit->parentWidget()) return nullptr;
  for (QLabel* l : edit->parentWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
    if (l->buddy() == edit) return l;
  return nullptr;
}

void ApplyOne(QObject* target, char kind, const std::string& value) {
  const QString v = p3::ToQString(value);
  switch (kind) {
    case 'c':
      if (value.empty()) return;
      if (auto* a = qobject_cast<QAction*>(target)) a->setText(v);
      else if (auto* b = qobject_cast<QAbstractButton*>(target)) b->setText(v);
      else if (auto* l = qobject_cast<QLabel*>(target)) l->setText(v);
      else if (auto* g = qobject_cast<QGroupBox*>(target)) g->setTitle(v);
      else if (QLabel* l = EditLabel(target)) l->setText(v);  // a labelled edit: its label
      return;
    case 'h':
      if (value.empty()) return;
      if (auto* a = qobject_cast<QAction*>(target)) a->setToolTip(v);
      else if (auto* w = qobject_cast<QWidget*>(target)) w->setToolTip(v);
      return;
    case 'i':
      if (auto* c = qobject_cast<QComboBox*>(target)) {
        c->clear();
        c->addItems(CommaItems(value));
      } else if (auto* m = qobject_cast<QPlainTextEdit*>(target)) {
        m->setPlainText(CommaItems(value).join('\n'));
      } else if (auto* t = qobject_cast<QTextEdit*>(target)) {
        t->setPlainText(CommaItems(value).join('\n'));
      } else if (auto* g = qobject_cast<QGroupBox*>(target)) {
        // a radio group: its buttons in order take the items
        const QStringList items = CommaItems(value);
        const auto buttons = g->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly);
        for (qsizetype k = 0; k < buttons.size() && k < items.size(); ++k) buttons[k]->setText(items[k]);
      }
      return;
    case 'f':
      if (auto* d = qobject_cast<QFileDialog*>(target)) d->setNameFilter(v);
      return;
    default:
      return;
  }
}

void ApplyFragment(QWidget* comp, const p3::TStringList& lines) {
  for (int32_t i = 0; i < lines.Count(); ++i) {
    const std::string& line = lines[i];
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string name = line.substr(0, eq), value = line.substr(eq + 1);
    if (name == "Caption") {
      if (comp->isWindow() && !value.empty()) comp->setWindowTitle(p3::ToQString(value));
      continue;
    }
    if (name.size() < 3) continue;
    const char kind = name.back();
    const QString compName = p3::ToQString(name.substr(0, name.size() - 2));
    QObject* target = comp->objectName() == compName ? comp : comp->findChild<QObject*>(compName);
    if (target) ApplyOne(target, kind, value);
  }
}

void ApplyByName(QWidget* comp, const std::string& fragment) {
  const int32_t i = K_CurLangTexts->IndexOf(fragment);
  if (i >= 0) ApplyFragment(comp, K_CurLangTexts->Lines(i));
}

// The frames a window holds directly: widgets of our own classes, found
// through plain Qt containers.
void FindFrames(QWidget* w, std::vector<QWidget*>& frames) {
  for (QWidget* child : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (child->isWindow()) continue;
    if (IsPlatformClass(OwnClassName(child))) FindFrames(child, frames);
    else frames.push_back(child);
  }
}

void ApplyTree(QWidget* comp) {
  for (const std::string& cls : K_LangTextClassChain(comp)) ApplyByName(comp, cls);
  const std::string owner = OwnClassName(comp);
  std::vector<QWidget*> frames;
  FindFrames(comp, frames);
  for (QWidget* frame : frames) {
    ApplyTree(frame);
    ApplyByName(frame, owner + "_" + frame->objectName().toStdString());
  }
}

}  // namespace

std::vector<std::string> K_LangTextClassChain(const QWidget* comp) {
  std::vector<std::string> chain;
  for (const QMetaObject* m = comp->metaObject(); m; m = m->superClass()) {
    const std::string n = m->className();
    if (IsPlatformClass(n)) break;
    chain.push_back(n);
  }
  const std::string own = OwnClassName(comp);
  if (!IsPlatformClass(own) && (chain.empty() || chain.front() != own)) chain.insert(chain.begin(), own);
  std::reverse(chain.begin(), chain.end());
  return chain;
}

void K_ApplyLangTextsToComponents(QWidget* comp) {
  if (!comp || !K_CurLangTexts || K_CurLangTexts->Count() == 0) return;
  ApplyTree(comp);
}
