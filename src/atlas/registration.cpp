// Registration of the atlas classes and the shared tokenizer.
#include "atlas/registration.h"

#include <memory>

#include "atlas/archive_layout.h"
#include "atlas/data_objects.h"
#include "atlas/hooks.h"
#include "atlas/js_writers.h"
#include "atlas/import_dispatch.h"
#include "atlas/maps.h"
#include "atlas/portrait.h"
#include "atlas/system_types.h"
#include "atlas/web_windows.h"
#include "atlas/word_document.h"
#include "atlas/archive_writer.h"
#include "tree/record_lists.h"
#include "tree/subtree_scan.h"

namespace {
std::unique_ptr<TK_Tokenizer> g_qzTokenizer;
bool g_init1Done = false;
}  // namespace

void K_AQzInit1() {
  // Set even when no hook is there yet, so that K_AQzWindowPhase knows it has to register the
  // editors later.
  g_init1Done = true;
  if (const auto& registerEditors = K_AQzInit1Hooks().RegisterEditors) registerEditors();
}

bool K_AQzInit1Done() { return g_init1Done; }

void K_AQzWindowPhase() {
  if (!g_init1Done) return;
  if (const auto& registerEditors = K_AQzInit1Hooks().RegisterEditors) registerEditors();
}

TK_Tokenizer& K_QzTokenizer() {
  // Made on first use, so callers before K_AQzInit0 get it too. They all receive the same object
  // and share its state.
  if (!g_qzTokenizer) {
    g_qzTokenizer = std::make_unique<TK_Tokenizer>(std::string_view(), " \n\r\t],", "\"\"''[]");
    g_qzTokenizer->SetBrackets("\"\"''[]", 5);
  }
  return *g_qzTokenizer;
}

void K_AQzInit0() {
  // the tagged table import reads its sections and vectors as record-array lists
  if (!K_UDClassRefs[K_UDRAListCI]) K_RegisterRAListClasses();
  K_RegisterQzDataClasses();
  K_RegisterQzWindowClasses();
  K_RegisterQzMapClasses();
  K_RegisterQzCorPictClass();
  K_InstallQzSysTypes();
  K_QzTokenizer();
  K_InstallQzAtlasArchiveWriter();
  // The installed hooks are copied, one is changed and the set is put back; a fresh structure
  // would wipe the others.
  TK_QzCartWinHooks cartWins = K_QzCartWinHooks();
  cartWins.FromMapDescr = &K_CartWinFromMapDescr;
  K_SetQzCartWinHooks(cartWins);
  K_InstallWebSiteHooks();
  K_InstallMSDocHooks();
  K_InstallQzImportTab();
  // Setting the pointer to nil after the delete lets a repeated call delete nothing.
  delete K_QzUDFilter;
  K_QzUDFilter = nullptr;
}
