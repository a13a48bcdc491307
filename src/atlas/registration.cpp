// Registration of the atlas classes and the shared tokenizer.
#include "atlas/k_qzinit.h"

#include <memory>

#include "atlas/k_qzarchive.h"
#include "atlas/k_qzdata.h"
#include "atlas/k_qzjswriters.h"
#include "atlas/k_qzimport.h"
#include "atlas/k_qzmaps.h"
#include "atlas/k_qzportrait.h"
#include "atlas/k_qzsystypes.h"
#include "atlas/k_qzwindows.h"
#include "atlas/k_qzwriter.h"
#include "tree/k_ralist.h"
#include "tree/k_udscan.h"

namespace {
std::unique_ptr<TK_Tokenizer> g_qzTokenizer;
}

TK_Tokenizer& K_QzTokenizer() {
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
  K_SetQzCartWinFromMapHook(&K_CartWinFromMapDescr);
  K_InstallWebSiteHooks();
  K_InstallQzImportTab();
}
