// Language texts on windows: the fragments of the current language texts
// named by a window's classes (ancestors first) and by "<owner class>_<frame
// name>" set captions, hints, items and file filters of the named controls.
// Forms and frames call it after they are built.
#pragma once
#include <QWidget>

#include <string>

// The class names of a window or frame, from the one just below the
// platform's widget class down to its own class.
std::vector<std::string> K_LangTextClassChain(const QWidget* AComponent);
// Nothing without language texts; absent components are ignored.
void K_ApplyLangTextsToComponents(QWidget* AComponent);
