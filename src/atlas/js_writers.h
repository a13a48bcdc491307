// The web-site builder: turns a published atlas object and everything it
// reaches into JavaScript statements spread over numbered archive pages
// (data AD<n>, code AC<n>, map AM<n>), expands the page templates, packs the
// pages when asked, writes them in one of four encodings, copies images and
// HTML texts, prepares the library pages and writes the start page.
//
// js_writers.cpp: the object table, names, texts, dependencies and the
// writers of every object class; site_builder.cpp: the build itself and the
// script routine's hook.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/message_sink.h"
#include "platform/strings.h"
#include "tree/objects.h"

// Entries the object table holds; one more raises "Out of Site Generator
// Tables".
constexpr int32_t K_WSBMaxObjs = 15000;

struct TK_JSObj {
  std::string Name;      // JavaScript name ("" until written)
  std::string OwnArch;   // archive holding the statement
  std::string SecArch;   // archive holding the content, when different
  std::vector<std::string> StrArchs;         // data archives of its texts
  std::vector<std::pair<int32_t, int32_t>> Refs;  // (entry, slot) it needs
};

struct TK_QzJSObj {
  TN_UDBase* Obj = nullptr;
  std::string BaseName;
  bool Pending = false;
  TK_JSObj Slots[4];
};

struct TK_JSArch {
  std::string Name;
  std::vector<std::string> Lines;
  int64_t Size = -1;  // bytes of the written page
};

struct TK_JSArchsGroup {
  std::string Prefix;
  std::vector<TK_JSArch> Archs;
  int32_t Cur = -1;
  int32_t NewArch();                       // index of the new current archive
  void SelectArch(std::string_view name);  // asserts the archive exists
  std::vector<std::string>& Lines() { return Archs[size_t(Cur)].Lines; }
};

class TK_WebSiteBuilder1 {
public:
  // EncodeMode 0 Windows-1251, 1 UTF-8, 2 UTF-16LE, 3 KOI8-R.
  TK_WebSiteBuilder1(uint8_t EncodeMode, bool ShowProgress, bool CharsetFlag);

  // Number of errors and counted warnings (0 clean); -1 when the build could
  // not start. PackMode 0 none, 1 full, 2 optimal.
  int32_t BuildSite(std::string_view OutName, TN_UDBase* PubObj, TN_UDBase* ShownObj, TN_UDBase* VWLayout,
                    std::string_view VWinName, std::string_view PageName, int32_t PackMode);
  void AddMessage(const std::string& Text, int32_t Level, bool CountIt = false);

  TK_MessageSink OnMessage;
  bool RewriteLibs = false;
  // The source line under the atlas on screen and paper (the publication's
  // #SourceLine), "" for none.
  std::string SourceLine;
  uint8_t EncodeMode = 0;
  bool ShowProgress = false;
  bool CharsetFlag = true;

  // ---- the object writers (public for tests) ----
  // Error text; empty on success.
  std::string BuildJSArchives(TN_UDBase* PubObj, TN_UDBase* ShownObj, std::string_view VWinName);
  int32_t AddObject(TN_UDBase* Obj, int32_t Arch, TN_UDBase* ShownObj, const std::string& DefName);
  bool AddJSObj(TN_UDBase* Obj, const std::string& ArchName, bool Force, int32_t& Index);
  int32_t AddStrRef(const std::string& Text, int32_t ArchIndex, TK_JSObj& Slot);
  std::string GetDeps(const TK_JSObj& Slot) const;
  bool CheckVWinName(const std::string& Name, const std::string& Context);
  // Warns of two legend texts of a cartogram's scale that read the same.
  void WarnSameLegendTexts(TN_UDBase* vec, TN_UDBase* attrs);

  // Results of BuildJSArchives.
  TK_JSArchsGroup AD, AC, AM;
  std::vector<std::string> StartArchs;
  std::vector<TK_QzJSObj> Table;

  // Folders of the site (set by BuildSite; tests may set them).
  std::string TextsDir;  // texts folder, system path with "\"
  std::string ImgDir;

private:
  friend struct TK_WSBAccess;
  int32_t errCount_ = 0;
  TN_UDBase* layout_ = nullptr;
  p3::TStringList winNames_;   // windows and the top frame set of each frame
  p3::TStringList winNames2_;  // windows and the frames themselves
  std::string appWinName_ = "MC";
  std::string vtreeVWin_;
  std::string sightTextsDir_, sightImgDir_, sightAtlasDir_, sightDataDir_;
  std::string jsPat_, jsLib_, jsImg_, maps_;
  p3::TStringList legendTempl_;
  p3::TStringList pageMacros_;
  p3::TStringList archMacros_;
  std::vector<std::string> strTable_;
  std::vector<int32_t> strArch_;
  std::unordered_map<std::string, int32_t> strIndex_;
  std::unordered_set<std::string> usedNames_;  // upper-cased JavaScript names
  std::vector<TN_UDBase*> marked_;
  int32_t cntCS_ = 0, cntCSS_ = 0, cntSV_ = 0, cntCC_ = 0, cntSSV_ = 0, cntMap_ = 0;
  // A counting pass: the table grows past its limit, nothing is read from
  // or written to files and no message is given.
  bool counting_ = false;
  // The number of table entries the objects would take (a counting pass).
  int32_t CountJSObjects(TN_UDBase* PubObj, TN_UDBase* ShownObj, std::string_view VWinName);

  void ClearBuild();
  std::string BaseNameOf(TN_UDBase* obj, const std::string& def) const;
  std::string UniqueName(const std::string& candidate);
  void NameEntry(int32_t ind, const std::string& prefix);
  void AddObjRef(TK_JSObj& slot, int32_t ind, int32_t refSlot = 0);
  std::string StrRef(const std::string& text, int32_t arch, TK_JSObj& slot);
  void WriteLayoutScript();
  void WriteStringTable();

  int32_t WriteDiagramWin(TN_UDBase* win, int32_t arch, const std::string& def, bool table);
  int32_t WriteWinGroup(TN_UDBase* grp, int32_t arch, TN_UDBase* shown, const std::string& def);
  int32_t WriteTreeWin(TN_UDBase* tree, int32_t arch, TN_UDBase* shown, const std::string& def, bool published);
  int32_t WriteHTMRefWin(TN_UDBase* win, int32_t arch, const std::string& def);
  int32_t WriteVHTMRefWin(TN_UDBase* win, int32_t arch, const std::string& def);
  int32_t WriteCartWin(TN_UDBase* win, int32_t arch, const std::string& def);
  int32_t WriteCartGroup(TN_UDBase* grp, int32_t arch, const std::string& def);
  int32_t WriteTMap(TN_UDBase* map);
  int32_t WriteSubspaceVector(TN_UDBase* vec, bool force);
  int32_t WriteTVD(TN_UDBase* vec, const std::string& def);
  int32_t WriteTVA(TN_UDBase* attrs, const std::string& def);
  int32_t WriteTCS(TN_UDBase* space, bool aliases);
  int32_t WriteTCSS(TN_UDBase* css, bool aliases);
  int32_t WriteProjection(TN_UDBase* proj);
  int32_t WriteColorPath(TN_UDBase* cp);
  int32_t WriteSpecVals(TN_UDBase* sv);
  void CopyHTMFile(const std::string& source, const std::string& shortName);
  std::string ShortHTMName(const std::string& fileName) const;
  std::string LegendExpr(const std::string& format) const;

  // builder steps (site_builder.cpp)
  int32_t packMode_ = 0;
  void WriteHTMFile(p3::TStringList& Lines, const std::string& FileName, int32_t PackMode, bool macros);
  void WriteHTMText(std::string Text, const std::string& FileName, int32_t PackMode);
  void PrepareLibs(const std::string& root);
  void CopyDirFiles(const std::string& src, const std::string& dst);
};

// ---- texts and numbers as the archives write them ----
// A double-quoted script literal: backslash, quotes, CR LF / CR / LF and "<"
// escaped, so no text ends the literal or the script element; control
// characters (C0, DEL, 0x98) as \xHH and a no-break space as \xA0, so that
// every text packs and survives the page writer.
std::string K_JSQuote(std::string_view Text);
// The same with single quotes.
std::string K_JSQuote1(std::string_view Text);
// Shortest form that reads back; NaN, Infinity, -Infinity.
std::string K_JSNumber(double V);
// Only letters, digits, "_" and "$"; "_" in front of a leading digit.
std::string K_JSIdent(std::string_view Name);
// Kilobytes of 1000 bytes with one decimal, halves to even ("0.1", "0.2").
std::string K_SiteSizeText(int64_t Bytes);

// Installs CreateWebSite and IsWebSite into the script routines' atlas hooks.
void K_InstallWebSiteHooks();
