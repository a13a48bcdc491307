// The web-site build: folders, archive pages from the templates, packing,
// encodings, images, library pages and the start page; and the script
// routine CreateWebSite.
#include <algorithm>
#include <cstring>

#include "atlas/archive_layout.h"
#include "atlas/js_writers.h"
#include "atlas/system_types.h"
#include "atlas/web_windows.h"
#include "base/file_environment.h"
#include "base/file_ops.h"
#include "base/macro_processor.h"
#include "base/ini_values.h"
#include "base/progress.h"
#include "atlas/library_filter.h"
#include "base/text_encodings.h"
#include "base/text_packer.h"
#include "platform/exceptions.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "spl/context.h"
#include "spl/hooks.h"

namespace {

// Indexed by EncodeMode, which the constructor keeps within 0 to 3.
const char* const kCharsets[4] = {"windows-1251", "utf-8", "unicode", "koi8-r"};
// Stands in for a long macro value while the template around it is expanded,
// so that nothing inside the value is taken for a macro.
const char kSiteBodyMark[] = "\x01\x02" "BODY" "\x02\x01";

std::string SiteSlashes(std::string s) {
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}
std::string SiteDir(std::string_view envName) {
  std::string d = K_GetFileEnvPath(envName);
  // An empty result stays empty: a delimiter added to it would make an unset folder look like the
  // root of the drive.
  return d.empty() ? d : p3::IncludeTrailingPathDelimiter(d);
}
std::string SiteIni(const char* key) {
  std::string v;
  K_GetHTMIniValue(key, "", v);
  return v;
}
// A relative URL of a path as the browser asks for it: UTF-8, every byte
// but the unreserved characters and "/" as %XX. Plain ASCII in every page
// encoding (no character reference can stand for U+0098 in HTML).
std::string SiteURLPath(std::string_view cp1251) {
  static const char* hex = "0123456789ABCDEF";
  std::string r;
  for (unsigned char c : p3::Cp1251ToUtf8(cp1251)) {
    // The test of c comes before strchr, which would find a zero byte as the string's terminator
    // and let it through. A blank becomes %20; a Cyrillic letter gives two UTF-8 bytes and so two
    // %XX groups.
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || (c && std::strchr("-_.!~*()/", c))) {
      r += char(c);
    } else {
      r += '%';
      r += hex[c >> 4];
      r += hex[c & 15];
    }
  }
  return r;
}
// A script string's inside (no quotes).
std::string SiteJSInner(std::string_view s) {
  std::string q = K_JSQuote1(s);
  return q.substr(1, q.size() - 2);
}
void SiteLoad(p3::TStringList& l, const std::string& file) {
  l.Clear();
  std::string bytes;
  // The list was cleared first, so a file that cannot be read leaves it empty; BuildSite finds a
  // missing archive template by that.
  if (p3::TryReadFileBytes(file, bytes)) l.SetText(bytes);
}
// The lines joined by CR LF, without a final line break.
std::string SiteJoin(const p3::TStringList& lines) {
  size_t n = 0;
  for (int i = 0; i < lines.Count(); ++i) n += lines[i].size() + 2;
  std::string r;
  r.reserve(n);
  for (int i = 0; i < lines.Count(); ++i) {
    if (i) r += "\r\n";
    r += lines[i];
  }
  return r;
}
// A page from its template: the macros of every template line replaced
// (unknown ones by nothing), the lines joined by CR LF, and the body (its
// pieces joined by CR LF) put in untouched wherever the macro bodyName stood.
// The page is written once, into a buffer reserved for all of it.
std::string SitePage(const p3::TStringList& tmpl, p3::TStringList& macros, const std::string& bodyName,
                     const std::vector<std::string>& body) {
  // The body macro is lent to the caller's list for the expansion only. It goes in last and is
  // deleted again, so the positions of the other entries, which BuildSite relies on, do not shift.
  macros.Add(bodyName + "=" + kSiteBodyMark);
  const int bi = macros.Count() - 1;
  std::vector<std::string> lines(size_t(tmpl.Count()));
  size_t bodyBytes = 0, marks = 0, n = 0;
  for (const std::string& b : body) bodyBytes += b.size() + 2;
  for (int i = 0; i < tmpl.Count(); ++i) {
    std::string& r = lines[size_t(i)];
    r = K_MacroReplaceString(tmpl[i], &macros, 1);
    // The marks are counted to size the page, because a template may name the body more than once.
    // With one mark and pieces of 100 and 50 bytes, 154 bytes are added for a body of 152.
    for (size_t p = r.find(kSiteBodyMark); p != std::string::npos; p = r.find(kSiteBodyMark, p + 1)) ++marks;
    n += r.size() + 2;
  }
  macros.Delete(bi);
  std::string page;
  page.reserve(n + marks * bodyBytes);
  const size_t markLen = sizeof kSiteBodyMark - 1;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) page += "\r\n";
    std::string_view r(lines[i]);
    // Only the rest of the template line is searched, never the body just appended, so a body that
    // happens to hold the mark cannot be expanded again.
    for (size_t p = r.find(kSiteBodyMark); p != std::string_view::npos; p = r.find(kSiteBodyMark)) {
      page.append(r.substr(0, p));
      for (size_t k = 0; k < body.size(); ++k) {
        if (k) page += "\r\n";
        page += body[k];
      }
      r.remove_prefix(p + markLen);
    }
    page.append(r);
  }
  return page;
}

}  // namespace

TK_WebSiteBuilder1::TK_WebSiteBuilder1(uint8_t EncodeMode_, bool ShowProgress_, bool CharsetFlag_)
    : EncodeMode(EncodeMode_ > 3 ? 0 : EncodeMode_), ShowProgress(ShowProgress_), CharsetFlag(CharsetFlag_) {
  Table.reserve(size_t(K_WSBMaxObjs));
  jsPat_ = SiteDir("JSPat");
  jsLib_ = SiteDir("JSLib");
  jsImg_ = SiteDir("JSImg");
  maps_ = SiteDir("Maps");
  sightTextsDir_ = SiteIni("SightTextsDir");
  sightImgDir_ = SiteIni("SightImgDir");
  sightAtlasDir_ = SiteIni("SightAtlasDir");
  sightDataDir_ = SiteIni("SightDataDir");
  vtreeVWin_ = SiteIni("VTreeVWin");
  // Each text closes a single-quoted script string, joins a variable and opens the string again,
  // so it fits only inside such quotes. CLimit and PLimit take their values from Range and RangeP.
  for (const char* l : {"Name='+Name+'", "Value='+Value+'", "Units='+Units+'", "Range='+Range+'",
                        "RangeP='+RangeP+'", "CLimit='+Range+'", "PLimit='+RangeP+'"})
    legendTempl_.Add(l);
}

void TK_WebSiteBuilder1::AddMessage(const std::string& Text, int32_t Level, bool CountIt) {
  // While counting_ is set, messages are neither shown nor counted.
  if (Text.empty() || counting_) return;
  std::string t = Level == 2 ? p3::Ru("ОШИБКА: ") + Text : Text;
  if (OnMessage) OnMessage(t, Level);
  // Errors count whatever CountIt says, warnings only when it is set, and both count without a
  // message handler.
  if (Level == 2 || (Level == 1 && CountIt)) ++errCount_;
}

void TK_WebSiteBuilder1::WriteHTMFile(p3::TStringList& Lines, const std::string& FileName, int32_t PackMode,
                                      bool macros) {
  for (int i = 0; i < Lines.Count(); ++i) {
    // No-break spaces become blanks in the caller's own list; lines without one are not copied.
    if (Lines[i].find('\xA0') == std::string::npos) continue;
    std::string s = Lines[i];
    std::replace(s.begin(), s.end(), '\xA0', ' ');
    Lines.Put(i, std::move(s));
  }
  // A library page's own macros are expanded before packing, so that its
  // packed and unpacked forms hold the same text.
  if (macros) {
    for (int i = 0; i < Lines.Count(); ++i) Lines.Put(i, K_MacroReplaceString(Lines[i], &archMacros_, 1));
  }
  WriteHTMText(SiteJoin(Lines), FileName, PackMode);
}

void TK_WebSiteBuilder1::WriteHTMText(std::string Text, const std::string& FileName, int32_t PackMode) {
  // Characters the encoding cannot hold as script escapes (the start page's
  // HTML texts are given as character references already).
  if (EncodeMode == K_tfmKOI8R) Text = K_EscapeForEncoding(Text, EncodeMode, false);
  if (PackMode != 0) {
    // Backslashes doubled and line breaks as backslash + "r": the unpacker
    // tells the two apart again.
    const std::string esc = K_EscapeJSString(Text, true, false, true);
    std::string res;
    try {
      K_PackText(esc, " file " + FileName, res);
      // Mode 1 takes the packed form whatever its size, other modes only when it is shorter. With
      // 1000 bytes of text and 1200 packed, mode 2 keeps the plain page. The wrapper template's
      // own size is not part of the comparison.
      if (PackMode == 1 || res.size() < Text.size()) {
        p3::TStringList pl;
        SiteLoad(pl, jsPat_ + "PackedArchPat.htm");
        std::vector<std::string> body;  // moved in: the page is the only copy written
        body.push_back(std::move(res));
        Text = SitePage(pl, archMacros_, "PackedBody", body);
      }
    } catch (const TK_PackJSTextError& e) {
      // Text is replaced only after packing has succeeded, so here it still holds the plain page;
      // that is saved below and the failure counts as a warning.
      AddMessage(e.Message(), 1, true);
    }
  }
  K_SaveTextToTextFile(FileName, Text, EncodeMode);
}

// Names are appended directly to both paths, so each must end in a delimiter; the recursive call
// adds it. A file that cannot be copied is reported and the rest go on.
void TK_WebSiteBuilder1::CopyDirFiles(const std::string& src, const std::string& dst) {
  if (src.empty() || !p3::DirectoryExists(src)) return;
  for (const p3::TSearchRec& r : p3::FindFiles(src, "*", p3::faAnyFile & ~p3::faHidden)) {
    if (r.Attr & p3::faDirectory) {
      p3::ForceDirectories(dst + r.Name);
      CopyDirFiles(src + r.Name + "\\", dst + r.Name + "\\");
    } else {
      const int32_t c = K_CopyFileEx(src + r.Name, dst + r.Name, K_cfeCopyAlways);
      if (c != 0)
        AddMessage(p3::Ru("ПРЕДУПРЕЖДЕНИЕ: Невозможно переписать ") + src + r.Name + p3::Ru(" в ") + dst + r.Name,
                   1, true);
    }
  }
}

void TK_WebSiteBuilder1::PrepareLibs(const std::string& root) {
  if (jsLib_.empty() || !p3::DirectoryExists(jsLib_)) return;
  p3::TStringList exact, prefixes, blocks;
  exact.Add("");
  exact.Add("//");
  prefixes.Add("// ");
  prefixes.Add("N_AMP2(");
  // The block marks are listed in pairs, start then end.
  for (const char* b : {"/*", "*/", "//##Begin", "//##End"}) blocks.Add(b);
  for (const p3::TSearchRec& r : p3::FindFiles(jsLib_, "*")) {
    const std::string src = jsLib_ + r.Name, dst = root + r.Name;
    const int32_t age = K_CompareFileAge(src, dst);
    // With RewriteLibs set the age result is ignored and each library file is written again.
    if (!RewriteLibs && (age == 2 || age == 3)) continue;
    p3::TStringList in, out;
    SiteLoad(in, src);
    K_FilterStringsByMasks(out, in, &exact, &prefixes, &blocks);
    // Entry 0 must exist already: BuildSite adds it before it calls this method.
    archMacros_.Put(0, "");
    WriteHTMFile(out, dst, packMode_, true);
  }
}

int32_t TK_WebSiteBuilder1::BuildSite(std::string_view OutName, TN_UDBase* PubObj, TN_UDBase* ShownObj,
                                      TN_UDBase* VWLayout, std::string_view VWinName, std::string_view PageName,
                                      int32_t PackMode) {
  // -1 means that the build has not started. It becomes 0 only when the folders exist, so each
  // earlier exit returns -1.
  errCount_ = -1;
  std::string err;
  packMode_ = PackMode;
  // A build that never started answers -1 even after its error is counted.
  auto finish = [&]() {
    // Read before AddMessage, which would raise -1 to 0 and make a failed start look like a build
    // without errors. An empty err adds no message, so the same exit serves success.
    const bool started = errCount_ >= 0;
    AddMessage(err, 2);
    if (N_PBCaller) N_PBCaller->Finish();
    return started ? errCount_ : -1;
  };
  if (!PubObj) {
    err = p3::Ru("Не задан публикуемый объект");
    return finish();
  }
  // The object table's limit, checked before anything is written.
  if (const int32_t need = CountJSObjects(PubObj, ShownObj, VWinName); need > K_WSBMaxObjs)
    throw p3::EAssertionFailed("Out of Site Generator Tables: the atlas needs " + std::to_string(need) +
                               " objects, the site builder holds at most " + std::to_string(K_WSBMaxObjs));
  // 2. page or folder mode
  const std::string out = K_ExpandFileName(OutName);
  std::string ext = p3::ExtractFileExt(out);
  std::string outDir, page, rootName;
  if (ext.size() >= 4 && p3::AnsiSameText(ext.substr(0, 4), ".htm")) {
    page = p3::ExtractFileName(out);
    outDir = p3::ExtractFilePath(out);
    rootName = p3::ChangeFileExt(page, ".files") + "\\";
    AddMessage(p3::Ru("Начато создание WEB-страницы ") + page, 0);
  } else {
    page = "index.htm";
    // Here the whole output path is a folder, and the data folder's name comes from the ini value.
    outDir = p3::IncludeTrailingPathDelimiter(out);
    rootName = sightAtlasDir_;
    AddMessage(p3::Ru("Начато создание WEB-сайта в каталоге ") + p3::ShownPath(outDir), 0);
  }
  // 3. folders
  if (!p3::DirectoryExists(outDir)) {
    const std::string q = p3::Ru("Путь ") + p3::ShownPath(outDir) + p3::Ru(" не найден. Создать?");
    // Refusal and a failed creation end the same way, before anything is counted.
    if (p3::MessageDlg(q, p3::mtWarning, p3::mbOKCancel, p3::mrOk) != p3::mrOk || !K_ForceDirPath(outDir)) {
      err = p3::Ru("Не удалоь создать ") + p3::ShownPath(outDir);
      return finish();
    }
  }
  // The parts are joined without a separator, and so are the file names later, so the ini folder
  // names have to bring their own trailing delimiter.
  const std::string root = outDir + rootName;
  ImgDir = root + sightImgDir_;
  TextsDir = root + sightTextsDir_;
  for (const std::string& d : {root, ImgDir, TextsDir}) {
    if (!p3::DirectoryExists(d) && !p3::ForceDirectories(d)) {
      err = p3::Ru("Не удалоь создать ") + d;
      return finish();
    }
  }
  // 4, 5
  errCount_ = 0;
  pageMacros_.Clear();
  archMacros_.Clear();
  winNames_.Clear();
  winNames2_.Clear();
  layout_ = VWLayout;
  // This name stays when there is no layout or the layout names no window.
  appWinName_ = "MC";
  if (layout_) {
    K_GetLayoutWinNames(layout_, winNames_, true);
    K_GetLayoutWinNames(layout_, winNames2_, false);
    if (winNames_.Count() > 0) appWinName_ = winNames_[0];
  }
  // 6
  err = BuildJSArchives(PubObj, ShownObj, VWinName);
  // From here on an error exit returns the count, this error included, and no longer -1.
  if (!err.empty()) return finish();
  // 7, 8
  K_SelectPackAlphabet(EncodeMode != 3);
  // HTML escaping goes first. In the other order the "&" of the character references made for the
  // encoding would itself be escaped and the page would show their codes.
  pageMacros_.Add("PageName=" + K_EscapeForEncoding(K_EscapeHTMLText(PageName), EncodeMode, true));
  pageMacros_.Add("PageSource=" + K_EscapeForEncoding(K_EscapeHTMLText(SourceLine), EncodeMode, true));
  pageMacros_.Add("ImgPath=" + SiteJSInner(SiteSlashes(sightImgDir_)));
  pageMacros_.Add("HTMPath=" + SiteJSInner(SiteSlashes(sightTextsDir_)));
  const std::string charset = std::string("charset=") + kCharsets[EncodeMode];
  if (CharsetFlag) pageMacros_.Add("CharsetInfo=" + charset);
  // 9
  const std::string dataDir = root + sightDataDir_;
  if (!p3::DirectoryExists(dataDir) && !p3::ForceDirectories(dataDir)) {
    err = p3::Ru("Не удалоь создать ") + dataDir;
    return finish();
  }
  // Two places addressed by number: entry 1 carries the ArchName of the page being packed, entry 0
  // is blanked by PrepareLibs. They must be added before any named macro, or Put would overwrite
  // that one.
  archMacros_.Add("");
  archMacros_.Add("");
  if (CharsetFlag) archMacros_.Add("CharsetInfo=" + charset);
  p3::TStringList archPat, sArchPat;
  SiteLoad(archPat, jsPat_ + "ArchPat.htm");
  if (archPat.Count() == 0) {
    err = p3::Ru("Отсутствует шаблон архива ") + jsPat_ + "ArchPat.htm";
    return finish();
  }
  SiteLoad(sArchPat, jsPat_ + "SArchPat.htm");
  // 10
  std::vector<TK_JSArch*> archs;
  // This order decides which archive is number 0, and that one is treated apart below. The
  // pointers are used until the descriptions are written, so the groups must not change meanwhile.
  for (TK_JSArchsGroup* g : {&AD, &AC, &AM})
    for (TK_JSArch& a : g->Archs) archs.push_back(&a);
  if (N_PBCaller) N_PBCaller->Start(double(archs.size()));
  for (size_t k = 0; k < archs.size(); ++k) {
    if (N_PBCaller) N_PBCaller->Update(double(k));
    TK_JSArch& a = *archs[k];
    // SetValue replaces the previous archive's name; a further Add would leave the old entry in
    // the list.
    pageMacros_.SetValue("ArchName", a.Name);
    // Only the first archive of a build without a layout uses the second template.
    std::string text = SitePage(k == 0 && !layout_ ? sArchPat : archPat, pageMacros_, "ArchBody", a.Lines);
    // The page now holds the text, so the archive's lines are released at once and the whole atlas
    // is not kept in memory twice.
    a.Lines.clear();
    a.Lines.shrink_to_fit();
    // WriteHTMText does not replace no-break spaces as WriteHTMFile does, so it is done here.
    std::replace(text.begin(), text.end(), '\xA0', ' ');
    // The packed page is built from archMacros_, not pageMacros_, so the name has to be given to
    // both lists.
    archMacros_.Put(1, "ArchName=" + a.Name);
    WriteHTMText(std::move(text), dataDir + a.Name + ".htm", PackMode);
  }
  int ai = pageMacros_.IndexOfName("ArchName");
  // Without this the start page would still see the last archive's name.
  if (ai >= 0) pageMacros_.Delete(ai);
  // 11
  if (!p3::DirectoryExists(ImgDir) && !p3::ForceDirectories(ImgDir)) {
    err = p3::Ru("Не удалоь создать ") + ImgDir;
    return finish();
  }
  CopyDirFiles(jsImg_, ImgDir);
  // 12
  if (PackMode != 0) {
    p3::TStringList u, m;
    SiteLoad(u, jsPat_ + "u.js");
    // The unpacker gets the alphabet and literals chosen above through a list of its own, so no
    // page macro can touch the script. It is saved unpacked, since it is what unpacks the pages.
    m.Add("CharNumString=" + K_GetPackAlphabet());
    m.Add("ValidCharString=" + K_GetPackLiteralsJS());
    for (int i = 0; i < u.Count(); ++i) u.Put(i, K_MacroReplaceString(u[i], &m, 1));
    K_SaveStringsToTextFile(root + "u.js", u, EncodeMode);
  }
  // 13
  archMacros_.Put(1, "");
  PrepareLibs(root);
  // 14
  const std::string rootPrefix = SiteSlashes(rootName);
  if (PackMode != 0)
    pageMacros_.Add("LinkUnpack=<script language=\"javaScript\" src=\"" + SiteURLPath(rootPrefix + "u.js") +
                    "\"></script>");
  pageMacros_.Add("BasePath=" + SiteJSInner(rootPrefix));
  pageMacros_.Add("AppWinName=" + SiteJSInner(appWinName_));
  pageMacros_.Add(std::string("ShowProgress=") + (ShowProgress ? "-1" : "0"));
  // 15
  for (const p3::TSearchRec& r : p3::FindFiles(dataDir, "*")) {
    if (r.Name.size() < 4) continue;
    const std::string n = r.Name.substr(0, r.Name.size() - 4);
    for (TK_JSArch* a : archs)
      if (a->Name == n) a->Size = r.Size;
  }
  // 16
  std::vector<std::string> libEntries, libLines;
  // Numbering starts at 2 because K_ALib1.htm is passed over below and only its size is used. The
  // first other library page becomes AL2, the next AL3.
  int libN = 2;
  for (const p3::TSearchRec& r : p3::FindFiles(root, "*.htm")) {
    if (p3::AnsiSameText(r.Name, "K_ALib1.htm")) {
      pageMacros_.Add("StartLibSize=" + K_SiteSizeText(r.Size));
      continue;
    }
    const std::string an = "AL" + std::to_string(libN++);
    libEntries.push_back("'" + an + "'");
    libLines.push_back(an + ":[" + K_JSQuote(SiteSlashes(r.Name)) + ",[]," + K_SiteSizeText(r.Size) + "],");
  }
  // 17
  std::string start;
  // Each library name ends in a comma because the start archives follow; only the last of those
  // has none. AL2, AL3 and one archive X give 'AL2', 'AL3', 'X' on three lines.
  for (const std::string& e : libEntries) start += e + ",\r\n";
  for (size_t i = 0; i < StartArchs.size(); ++i)
    start += "'" + StartArchs[i] + "'" + (i + 1 < StartArchs.size() ? ",\r\n" : "");
  pageMacros_.Add("StartArchsList=" + start);
  // 18
  const std::string dataPrefix = SiteSlashes(sightDataDir_);
  std::vector<std::string> desc;
  for (size_t k = 0; k < archs.size(); ++k) {
    std::string deps;
    // Only the first archive lists the library pages as what it depends on; the others get an
    // empty list.
    if (k == 0 && !libEntries.empty()) {
      deps = "[";
      for (size_t i = 0; i < libEntries.size(); ++i) deps += (i ? ",\r\n" : "") + libEntries[i];
      deps += "]";
    }
    // A negative size is written as 0.
    desc.push_back(archs[k]->Name + ":[" + K_JSQuote(dataPrefix + archs[k]->Name + ".htm") + ",[" + deps + "]," +
                   K_SiteSizeText(std::max<int64_t>(archs[k]->Size, 0)) + "],");
  }
  for (auto& l : libLines) desc.push_back(l);
  // Each entry ends in "],", and the comma of the last one is dropped so that the list closes
  // cleanly.
  if (!desc.empty()) desc.back().pop_back();
  std::string descText;
  for (size_t i = 0; i < desc.size(); ++i) descText += (i ? "\r\n" : "") + desc[i];
  pageMacros_.Add("ArchsDescriptions=" + descText);
  // 19
  p3::TStringList index;
  SiteLoad(index, jsPat_ + "index.htm");
  // The start page comes last because its macros hold sizes and lists known only now. They are in
  // pageMacros_, so they are expanded here and WriteHTMFile is told not to expand with
  // archMacros_. Pack mode 0 keeps the page readable before the unpacker is loaded.
  for (int i = 0; i < index.Count(); ++i) index.Put(i, K_MacroReplaceString(index[i], &pageMacros_, 1));
  WriteHTMFile(index, outDir + page, 0, false);
  AddMessage(p3::Ru("Создание сайта завершено"), 0);
  return finish();
}

// ---- the script routine ----
namespace {
int32_t SiteCreateWebSite(TK_CSPLCont& C, TN_UDBase* site, const std::string& path, uint8_t opt1, uint8_t opt2) {
  // opt1 is the encoding mode and opt2, passed below, the pack mode. A script build shows no
  // progress on the page and always states the charset.
  TK_WebSiteBuilder1 b(opt1, false, true);
  b.RewriteLibs = true;
  b.SourceLine = K_QzGetStrField(site, 36);
  // The handler keeps a reference to C, which is sound because the builder ends with this call.
  b.OnMessage = [&C](const std::string& text, int32_t level) {
    if (C.ShowInfoProc) C.ShowInfoProc(text, level);
  };
  return b.BuildSite(path, site->DirChild(0), K_QzGetRefField(site, 4), K_QzGetRefField(site, 0),
                     K_QzGetStrField(site, 32), K_QzGetStrField(site, 24), opt2);
}
bool SiteIsWebSite(TN_UDBase* obj) { return TN_UDBase::CI(obj) == K_UDQzWSiteCI; }
bool SiteIsWebFolder(TN_UDBase* obj) { return TN_UDBase::CI(obj) == K_UDQzWFolderCI; }
}  // namespace

void K_InstallWebSiteHooks() {
  // Works on a copy of the installed hooks so that the others survive. CreateWebSite is always
  // replaced, while the two class tests are set only where none is installed.
  TK_SPLAtlasHooks h = K_SPLAtlasHooks();
  h.CreateWebSite = &SiteCreateWebSite;
  if (!h.IsWebSite) h.IsWebSite = &SiteIsWebSite;
  if (!h.IsWebFolder) h.IsWebFolder = &SiteIsWebFolder;
  K_SetSPLAtlasHooks(h);
}
