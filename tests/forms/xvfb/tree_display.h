// What the tree window tests share on a real X display: the application
// (on the xcb platform), the program ini in memory, the form framework's
// lists and the start-up forms for one test, and a node-adding helper.
#pragma once
#include <QApplication>
#include <QGuiApplication>

#include <string>

#include "base/ini_values.h"
#include "forms/form_state.h"
#include "forms/ui/startup_forms.h"
#include "platform/ini_file.h"
#include "tree/startup.h"

struct TreeWindowsOnX {
  int argc = 1;
  std::string appName;
  char* argv[2];
  QApplication app;
  p3::TMemIniFile ini;
  explicit TreeWindowsOnX(const char* AName) : appName(AName), argv{appName.data(), nullptr}, app(argc, argv) {
    K_AInit0();
    K_AUDTreeInit();
    N_CurMemIni = &ini;
    N_InitFormFramework();
    N_CreateStartupForms();
  }
  ~TreeWindowsOnX() {
    N_FreeStartupForms();
    N_FreeFormFramework();
    N_CurMemIni = nullptr;
  }
  bool OnX() const { return QGuiApplication::platformName() == "xcb"; }
  static TN_UDBase* AddNode(TN_UDBase* parent, const char* name) {
    auto* o = new TN_UDBase;
    o->ObjName = name;
    return parent->AddOneChild(o);
  }
};
