// The object writers of the web-site builder: every published object once,
// with a unique JavaScript name, into the archive of its group, listing the
// archives it needs.
#include "atlas/js_writers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "atlas/data_objects.h"
#include "atlas/maps.h"
#include "atlas/special_values.h"
#include "atlas/system_types.h"
#include "atlas/web_windows.h"
#include "base/class_breaks.h"
#include "base/file_environment.h"
#include "base/file_ops.h"
#include "base/macro_processor.h"
#include "base/picture_files.h"
#include "base/text_encodings.h"
#include "codes/data_spaces.h"
#include "codes/data_vectors.h"
#include "platform/exceptions.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/scope_exit.h"
#include "platform/text.h"
#include "tree/record_array.h"
#include "tree/record_object.h"
#include "tree/virtual_files.h"

namespace {

// ---- record fields ----
std::string JWArrStr(const TK_RArray* a, int32_t i) {
  // The pointer is computed first but read only once the index is known to lie inside the array,
  // so a caption array shorter than the list it describes gives "" for the rest. WriteTreeWin and
  // WriteDiagramWin rely on this when they index captions by child or vector position.
  const void* p = TK_RArray::ElemPtr(a, i);
  return p && i >= 0 && i < TK_RArray::ALength(a) ? K_QzGetStr(p) : std::string();
}
// The handle's object is cast without a check of its class, so the caller must know what the
// record field holds. Where that is not certain, a dynamic_cast follows, as WriteTVA does for the
// colour path.
TN_UDBase* JWHRefObj(p3::HRef r) { return static_cast<TN_UDBase*>(p3::HeapPtr(r)); }
TK_RArray* JWHRefArr(p3::HRef r) { return static_cast<TK_RArray*>(p3::HeapPtr(r)); }

// Used for the names in messages, so null is allowed and gives an empty name instead of a failure.
std::string JWAliasOrName(const TN_UDBase* o) {
  if (!o) return {};
  std::string a = o->ObjAliase.str();
  return a.empty() ? o->ObjName.str() : a;
}

// Items are joined exactly as they stand, so they must already be script text, such as
// string-table positions or name:value pairs. Plain names that need quoting and escaping go
// through JWQuoted.
std::string JWJoin(const std::vector<std::string>& items, const char* sep = ",") {
  std::string r;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) r += sep;
    r += items[i];
  }
  return r;
}
// Adds quotes but escapes nothing. It fits names built from K_JSIdent parts and archive names,
// which hold neither quotes nor backslashes; free text such as captions and window names needs
// K_JSQuote.
std::string JWQ(const std::string& name) { return "\"" + name + "\""; }
std::string JWQuoted(const std::vector<std::string>& names) {
  std::string r;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) r += ',';
    r += K_JSQuote(names[i]);
  }
  return r;
}

std::string JWColor(int32_t c) {
  // The two negative codes must be tested before the bytes are taken apart, or they would come out
  // as ordinary colours: -1 as "#FFFFFF" and -2 as "#FEFFFF".
  if (c == -1) return "none";
  if (c == -2) return "Current";
  static const char* hex = "0123456789ABCDEF";
  std::string r = "#";
  // The lowest byte is written first, so it is the red part of the web colour: 0x0000FF gives
  // "#FF0000" and 0x102030 gives "#302010".
  for (int k = 0; k < 3; ++k) {
    const int b = (c >> (8 * k)) & 0xFF;
    r += hex[b >> 4];
    r += hex[b & 15];
  }
  return r;
}

// Bytes are read as Windows-1251: 0xC0 and above are the Cyrillic letters, while 0xA8 and 0xB8 are
// the capital and small Ё, which lie outside that block. The argument is unsigned because the
// comparison with 0xC0 would fail for a negative char.
bool JWIsLetter(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0xC0 || c == 0xA8 || c == 0xB8;
}

// The layer form of a map layer file, and nothing else (it goes into the
// map archive as script): "{box:[<w>,<h>],paths:[" then path strings of
// letters, digits, blanks, ".", ",", "+" and "-", separated by commas, and
// "]}"; blanks and line breaks between the parts.
bool JWIsLayerForm(std::string_view t) {
  // One cursor moves through the text and never goes back: the first part that does not match
  // refuses the whole file. Blanks are skipped in front of a part but not inside one, so "box :["
  // does not match "box:[".
  size_t i = 0;
  auto ws = [&] {
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t' || t[i] == '\r' || t[i] == '\n')) ++i;
  };
  auto lit = [&](std::string_view w) {
    ws();
    if (t.substr(i, w.size()) != w) return false;
    i += w.size();
    return true;
  };
  // Takes an optional minus and a run of digits and dots. The last test refuses an empty run and a
  // minus with nothing after it.
  auto number = [&] {
    ws();
    const size_t b = i;
    if (i < t.size() && t[i] == '-') ++i;
    while (i < t.size() && ((t[i] >= '0' && t[i] <= '9') || t[i] == '.')) ++i;
    return i > b && t[i - 1] != '-';
  };
  if (!lit("{") || !lit("box:[") || !number() || !lit(",") || !number() || !lit("],") || !lit("paths:["))
    return false;
  ws();
  // The list may be empty, so "paths:[]" passes. Once a comma has been read the loop demands
  // another opening quote, which is why a comma after the last string is refused.
  if (i < t.size() && t[i] == '"') {
    for (;;) {
      if (!lit("\"")) return false;
      // The run stops at the closing quote or at the end of the text; in the second case the next
      // lit() fails, so an unclosed string is refused. Any character outside the list, a backslash
      // or a line break included, ends the check at once.
      while (i < t.size() && t[i] != '"') {
        const char c = t[i++];
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == ' ' || c == '.' ||
              c == ',' || c == '+' || c == '-'))
          return false;
      }
      if (!lit("\"")) return false;
      ws();
      if (i < t.size() && t[i] == ',') {
        ++i;
        continue;
      }
      break;
    }
  }
  if (!lit("]") || !lit("}")) return false;
  ws();
  // Only blanks may follow the closing brace. Without this test a valid form with more script
  // behind it would pass.
  return i == t.size();
}

// Tree item kinds by system type; 0 for a type the library does not show.
int JWItemKind(int type) {
  // WriteTreeWin leaves out a child that gets 0: it receives neither a tree item nor a table
  // entry. The number is also written into the item, so the values have to agree with what the
  // page library expects.
  switch (type) {
    case K_msdWebWinGroups: return 1;
    case K_msdWebHTMRefWins: case K_msdWebVHTMRefWins: return 2;
    case K_msdWebTableWins: return 3;
    case K_msdWebLDiagramWins: return 4;
    case K_msdWebCartGroupWins: return 5;
    case K_msdWebCartWins: return 6;
    default: return 0;
  }
}

}  // namespace

// ---- texts and numbers ----
static std::string JWEscape(std::string_view text, char quote) {
  // Builds the inside of a script string without its quotes. "<" is written as \x3C so that a text
  // holding "</script>" cannot end the script block of a page it is placed in.
  std::string r;
  r.reserve(text.size() + 2);
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '\\': r += "\\\\"; break;
      case '\r':
        r += "\\r";
        if (i + 1 < text.size() && text[i + 1] == '\n') {
          r += "\\n";
          ++i;
        }
        break;
      case '\n': r += "\\n"; break;
      case '\t': r += "\\t"; break;
      case '<': r += "\\x3C"; break;
      // a no-break space stays one (the page writer makes raw ones blanks)
      case '\xA0': r += "\\xA0"; break;
      case '\'': case '"':
        // Only the quote that encloses the literal is escaped. The text it's becomes "it's"
        // through K_JSQuote and 'it\'s' through K_JSQuote1, so the quote passed here must be the
        // one the caller puts around the result.
        if (c == quote) r += '\\';
        r += c;
        break;
      default:
        // control characters: C0, DEL and 0x98 (U+0098, which no packing
        // alphabet holds)
        if (static_cast<unsigned char>(c) < 0x20 || c == '\x7F' || c == '\x98') {
          // The mask after the shift matters where char is signed: byte 0x98 is then negative and
          // the shift keeps the sign, but & 15 still gives 9 and 8, hence "\x98".
          static const char* hex = "0123456789ABCDEF";
          r += "\\x";
          r += hex[(c >> 4) & 15];
          r += hex[c & 15];
        } else {
          r += c;
        }
    }
  }
  return r;
}

std::string K_JSQuote(std::string_view Text) { return "\"" + JWEscape(Text, '"') + "\""; }
std::string K_JSQuote1(std::string_view Text) { return "'" + JWEscape(Text, '\'') + "'"; }

std::string K_JSNumber(double V) {
  // NaN and the infinities are written by their script names, because to_chars would give "nan"
  // and "inf", which a script would read as undefined variables.
  if (std::isnan(V)) return "NaN";
  if (std::isinf(V)) return V > 0 ? "Infinity" : "-Infinity";
  char buf[64];
  // to_chars gives the shortest text that reads back as the same double and ignores the locale, so
  // 0.1 stays "0.1" and the decimal mark is always a point. The 64 bytes are more than that form
  // needs.
  auto res = std::to_chars(buf, buf + sizeof buf, V);
  return std::string(buf, res.ptr);
}

// Unfit characters are dropped rather than replaced, so different names can become equal and a
// name can become empty; UniqueName separates the equal ones later. A leading digit gets an
// underscore: "2010 a" becomes "2010a" and then "_2010a".
std::string K_JSIdent(std::string_view Name) {
  std::string r;
  for (unsigned char c : Name)
    if (JWIsLetter(c) || (c >= '0' && c <= '9') || c == '_' || c == '$') r += char(c);
  if (!r.empty() && r[0] >= '0' && r[0] <= '9') r.insert(r.begin(), '_');
  return r;
}

std::string K_SiteSizeText(int64_t Bytes) {
  // Bytes / 100 rounded half to even, then one decimal.
  int64_t q = Bytes / 100, rem = Bytes % 100;
  // 1250 bytes give q = 12 and rem = 50; 12 is even and stays, so the text is "1.2". 1350 bytes
  // give q = 13, which is odd and goes up to 14, so the text is "1.4".
  if (rem > 50 || (rem == 50 && (q & 1))) ++q;
  return std::to_string(q / 10) + "." + std::to_string(q % 10);
}

// ---- archive groups ----
int32_t TK_JSArchsGroup::NewArch() {
  // The number in the name is the archive's index, since it is taken before the new archive is
  // added. AddStrRef depends on this when it rebuilds a name as "AD" plus the index. The new
  // archive also becomes the current one, so a caller still writing to another must set Cur back.
  TK_JSArch a;
  a.Name = Prefix + std::to_string(Archs.size());
  Archs.push_back(std::move(a));
  Cur = int32_t(Archs.size()) - 1;
  return Cur;
}

// Makes an archive current again by its name. WriteTMap uses it when a map turns out to be written
// already. An unknown name is a program error and raises the assertion, with Cur left as it was.
void TK_JSArchsGroup::SelectArch(std::string_view name) {
  for (size_t i = 0; i < Archs.size(); ++i)
    if (Archs[i].Name == name) {
      Cur = int32_t(i);
      return;
    }
  const std::string msg = "K_QzSDB no archive named \"" + std::string(name) + "\"";
  P3_ASSERT(false, msg.c_str());
}

// ---- builder: table, names, texts ----
void TK_WebSiteBuilder1::ClearBuild() {
  // Markers are positions in Table, so they are zeroed on the tree objects together with the table
  // they point into. The name counters and used names restart as well, which lets a counting pass
  // and the build after it number their objects from the same start.
  for (TN_UDBase* o : marked_) o->SetMarker(0);
  marked_.clear();
  Table.clear();
  AD = {};
  AC = {};
  AM = {};
  AD.Prefix = "AD";
  AC.Prefix = "AC";
  AM.Prefix = "AM";
  StartArchs.clear();
  strTable_.clear();
  strArch_.clear();
  strIndex_.clear();
  usedNames_.clear();
  cntCS_ = cntCSS_ = cntSV_ = cntCC_ = cntSSV_ = cntMap_ = 0;
}

// Registers an object and tells whether its script still has to be written. An object's marker is
// its table index plus one, and zero means not registered. False means another call has written it
// and Index is enough to refer to it. Writers clear Pending before they descend to other objects,
// so an object met again on the way down gets false and the recursion ends.
bool TK_WebSiteBuilder1::AddJSObj(TN_UDBase* Obj, const std::string& ArchName, bool Force, int32_t& Index) {
  const int32_t m = Obj->GetMarker();
  // The marker alone is not trusted: it must be in range and its entry must name this very object.
  // Force skips the search and adds a second entry for the same object, and the marker then points
  // to the newer one.
  if (!Force && m > 0 && m <= int32_t(Table.size()) && Table[size_t(m - 1)].Obj == Obj) {
    Index = m - 1;
    TK_QzJSObj& e = Table[size_t(Index)];
    // A pending entry was named by a tree but not written yet. Its archive is changed to the one
    // where it will now be written, so that the dependency lists of later references name the
    // right archive; its name stays.
    if (e.Pending) e.Slots[0].OwnArch = e.Slots[0].SecArch = ArchName;
    return e.Pending;
  }
  // The limit is not applied while counting, so that CountJSObjects can return a total above it
  // instead of stopping.
  if (!counting_) P3_ASSERT(int32_t(Table.size()) < K_WSBMaxObjs, "Out of Site Generator Tables");
  Table.emplace_back();
  Index = int32_t(Table.size()) - 1;
  TK_QzJSObj& e = Table.back();
  e.Obj = Obj;
  e.Slots[0].OwnArch = e.Slots[0].SecArch = ArchName;
  // An object is listed only at its first marking, so a forced second entry does not list it
  // twice. The list is what ClearBuild and BuildJSArchives go through to zero the markers.
  if (m == 0) marked_.push_back(Obj);
  Obj->SetMarker(Index + 1);
  return true;
}

// Each distinct text is stored once for the whole site and is referred to by its position. The
// archive that used it first owns it; any later user gets the same position and a dependency on
// that archive. For example, a text first used in AD0 and then by an object in AD3 adds "AD0" to
// that object's slot.
int32_t TK_WebSiteBuilder1::AddStrRef(const std::string& Text, int32_t ArchIndex, TK_JSObj& Slot) {
  auto it = strIndex_.find(Text);
  int32_t pos;
  if (it == strIndex_.end()) {
    pos = int32_t(strTable_.size());
    strTable_.push_back(Text);
    strArch_.push_back(ArchIndex);
    strIndex_.emplace(Text, pos);
  } else {
    pos = it->second;
  }
  std::string an = "AD" + std::to_string(strArch_[size_t(pos)]);
  if (std::find(Slot.StrArchs.begin(), Slot.StrArchs.end(), an) == Slot.StrArchs.end()) Slot.StrArchs.push_back(an);
  return pos;
}

std::string TK_WebSiteBuilder1::StrRef(const std::string& text, int32_t arch, TK_JSObj& slot) {
  return std::to_string(AddStrRef(text, arch, slot));
}

// A negative index means that the referenced writer produced nothing, and an empty slot name means
// that the map has no such view. Both are skipped here, so callers can pass results on without
// testing them.
void TK_WebSiteBuilder1::AddObjRef(TK_JSObj& slot, int32_t ind, int32_t refSlot) {
  if (ind < 0) return;
  if (!Table[size_t(ind)].Slots[refSlot].Name.empty()) slot.Refs.emplace_back(ind, refSlot);
}

// Call this only after all StrRef and AddObjRef calls for the slot, since it lists just what is
// recorded so far. For an object in AD0 with texts in AD0 and a reference into AC0 it gives
// ["AC0"], which the callers wrap into [["AC0"]]. With nothing to list it gives "", and the
// wrapped form is [].
std::string TK_WebSiteBuilder1::GetDeps(const TK_JSObj& Slot) const {
  std::vector<std::string> l;
  auto add = [&l](const std::string& n) {
    if (!n.empty() && std::find(l.begin(), l.end(), n) == l.end()) l.push_back(n);
  };
  add(Slot.OwnArch);
  add(Slot.SecArch);
  for (const std::string& s : Slot.StrArchs) add(s);
  for (auto& r : Slot.Refs) add(Table[size_t(r.first)].Slots[r.second].OwnArch);
  // The object's own archive is taken out at the end rather than kept out at each step, because it
  // can also arrive through SecArch, a text or a reference. An archive listing itself would wait
  // for its own loading.
  l.erase(std::remove(l.begin(), l.end(), Slot.OwnArch), l.end());
  if (l.empty()) return {};
  std::string r = "[";
  for (size_t i = 0; i < l.size(); ++i) {
    if (i) r += ',';
    r += JWQ(l[i]);
  }
  return r + "]";
}

// Without a layout there is nothing to compare with and the name passes. CountJSObjects clears
// layout_ for its pass, so these warnings come only from the real build. The window writers use
// the name even when the warning is sent.
bool TK_WebSiteBuilder1::CheckVWinName(const std::string& Name, const std::string& Context) {
  if (!layout_) return true;
  if (winNames2_.IndexOf(Name) >= 0) return true;
  AddMessage(p3::Ru("ПРЕДУПРЕЖДЕНИЕ: Отсутствует виртуальное окно \"") + Name + "\"" + Context, 1, true);
  return false;
}

// An object with an alias is named after its ObjName, not after the alias; one without an alias
// takes the default. Callers that build the default from a counter advance it in both cases, as
// the argument is evaluated before the choice.
std::string TK_WebSiteBuilder1::BaseNameOf(TN_UDBase* obj, const std::string& def) const {
  std::string r;
  if (obj && !obj->ObjAliase.str().empty()) {
    for (char c : obj->ObjName.str())
      if (!std::strchr(" ~-()*#?/", c)) r += c;
  } else {
    r = def;
  }
  return K_JSIdent(r);
}

// Names are compared in upper case, so two that differ only by letter case count as equal. After
// "TVT_a", the candidate "TVT_A" becomes "TVT_AL0", and the next equal one ends in "L1".
std::string TK_WebSiteBuilder1::UniqueName(const std::string& candidate) {
  std::string up = p3::AnsiUpperCase(candidate);
  if (usedNames_.insert(up).second) return candidate;
  for (int i = 0;; ++i) {
    std::string c = candidate + "L" + std::to_string(i);
    if (usedNames_.insert(p3::AnsiUpperCase(c)).second) return c;
  }
}

// A name given earlier is kept. Trees name their items before these are written, and references to
// that name may already stand in the script.
void TK_WebSiteBuilder1::NameEntry(int32_t ind, const std::string& prefix) {
  TK_QzJSObj& e = Table[size_t(ind)];
  if (e.Slots[0].Name.empty()) e.Slots[0].Name = UniqueName(prefix + e.BaseName);
}

// ---- legend texts ----
std::string TK_WebSiteBuilder1::LegendExpr(const std::string& format) const {
  // Builds a single-quoted script expression from a legend format. Plain text is escaped for that
  // quote, while the value of a known "(#name#)" goes in as it stands, inside the quote that is
  // open at that point. WriteTVA then quotes the whole result once more, because the page receives
  // the expression as a string.
  std::string r = "'";
  size_t i = 0;
  std::string lit;
  auto flush = [&] {
    r += JWEscape(lit, '\'');
    lit.clear();
  };
  while (i < format.size()) {
    size_t b = format.find("(#", i);
    if (b == std::string::npos) {
      lit += format.substr(i);
      break;
    }
    size_t e = format.find("#)", b + 2);
    // A "(#" with no closing mark is ordinary text, and so is the rest of the format after it.
    if (e == std::string::npos) {
      lit += format.substr(i);
      break;
    }
    lit += format.substr(i, b - i);
    std::string name = format.substr(b + 2, e - b - 2);
    int k = legendTempl_.IndexOfName(name);
    if (k >= 0) {
      // The text collected so far must be written out before the value is added, or the two would
      // change places.
      flush();
      r += legendTempl_.ValueFromIndex(k);
    } else {
      // An unknown name stays as text without its marks: "a (#zz#) b" gives 'a zz b' when
      // legendTempl_ has no zz.
      lit += name;
    }
    i = e + 2;
  }
  flush();
  return r + "'";
}

// ---- referenced objects ----
int32_t TK_WebSiteBuilder1::WriteTCS(TN_UDBase* space, bool aliases) {
  // No space gives -1, which name lookups turn into an empty name and AddObjRef ignores. Spaces,
  // subspaces and projections go to the current archive of AC, whereas windows and their data go
  // to AD.
  if (!space) return -1;
  if (AC.Cur < 0) AC.NewArch();
  int32_t ind;
  if (!AddJSObj(space, AC.Archs[size_t(AC.Cur)].Name, false, ind)) return ind;
  TK_QzJSObj& e = Table[size_t(ind)];
  e.Pending = false;
  e.BaseName = BaseNameOf(space, "CS_" + std::to_string(cntCS_++));
  NameEntry(ind, "");
  const std::string& name = e.Slots[0].Name;
  auto* sp = dynamic_cast<TK_UDDCSpace*>(space);
  const int32_t n = sp ? sp->ItemsCount() : 0;
  auto& L = AC.Lines();
  L.push_back("TUC(TCS," + JWQ(name) + "," + std::to_string(n) + ");");
  if (aliases && sp && n > 0) {
    std::vector<std::string> al;
    TN_UDBase* dir = sp->GetAliasesDir();
    auto* v = dir ? dynamic_cast<TK_UDVector*>(dir->DirChild(0)) : nullptr;
    // The alias vector is used only when it holds strings and has exactly one for each item.
    // Otherwise the captions come from the space's own array, with "" where that is short, so the
    // list has n entries either way and al.back() below is valid.
    if (v && v->VLength() == n && TK_RArray::ElemType(v->Values()).TypeCode == K_isString) {
      for (int32_t i = 0; i < n; ++i) al.push_back(K_QzGetStr(v->PElem(i)));
    } else {
      TK_RArray* names = sp->ItemsArray(1);
      for (int32_t i = 0; i < n; ++i) al.push_back(JWArrStr(names, i));
    }
    L.push_back("AU." + name + ".AddAliase(\"0\",[");
    for (int32_t i = 0; i + 1 < n; ++i) L.push_back(K_JSQuote1(al[size_t(i)]) + ",");
    L.push_back(K_JSQuote1(al.back()) + "]);");
  }
  return ind;
}

int32_t TK_WebSiteBuilder1::WriteTCSS(TN_UDBase* cssObj, bool aliases) {
  auto* css = dynamic_cast<TK_UDDCSSpace*>(cssObj);
  if (!css) return -1;
  // The space is written before its subspace is registered: the subspace's line needs the space's
  // name, its default name is built from it, and the space should come first when both land in the
  // same archive.
  const int32_t sInd = WriteTCS(css->GetDCSpace(), aliases);
  if (AC.Cur < 0) AC.NewArch();
  int32_t ind;
  if (!AddJSObj(css, AC.Archs[size_t(AC.Cur)].Name, false, ind)) return ind;
  const std::string spName = sInd >= 0 ? Table[size_t(sInd)].Slots[0].Name : std::string();
  {
    TK_QzJSObj& e = Table[size_t(ind)];
    e.Pending = false;
    e.BaseName = BaseNameOf(css, spName + "_" + std::to_string(cntCSS_++));
    NameEntry(ind, "CSS_");
  }
  TK_JSObj& s = Table[size_t(ind)].Slots[0];
  // The entry is fetched again by index instead of keeping a reference over calls that can add to
  // Table. The same pattern, a short block and then a new lookup, runs through the other writers.
  AddObjRef(s, sInd);
  std::string inds;
  const int32_t* p = css->Inds();
  for (int32_t i = 0, n = css->Count(); i < n; ++i) {
    if (i) inds += ',';
    inds += std::to_string(p[i]);
  }
  AC.Lines().push_back("TUC(TCSS," + JWQ(s.Name) + "," + JWQ(spName) + ",[" + GetDeps(s) + "],[" + inds +
                       "]).Notify();");
  return ind;
}

int32_t TK_WebSiteBuilder1::WriteProjection(TN_UDBase* projObj) {
  auto* proj = dynamic_cast<TK_UDVector*>(projObj);
  if (!proj) return -1;
  // Both spaces are written first, since the projection's name and its line are made of their
  // names. With spaces A and B the name is "A.S.A_B", unless that is taken and UniqueName adds a
  // suffix.
  const int32_t own = WriteTCS(K_GetOwnerDCSpace(proj), false);
  TK_UDDCSSpace* dcss = proj->GetDCSSpace();
  const int32_t dst = WriteTCS(dcss ? dcss->GetDCSpace() : nullptr, false);
  if (AC.Cur < 0) AC.NewArch();
  int32_t ind;
  if (!AddJSObj(proj, AC.Archs[size_t(AC.Cur)].Name, false, ind)) return ind;
  const std::string ownName = own >= 0 ? Table[size_t(own)].Slots[0].Name : std::string();
  const std::string dstName = dst >= 0 ? Table[size_t(dst)].Slots[0].Name : std::string();
  TK_QzJSObj& e = Table[size_t(ind)];
  e.Pending = false;
  e.BaseName = ownName + "_" + dstName;
  if (e.Slots[0].Name.empty()) e.Slots[0].Name = UniqueName(ownName + ".S." + ownName + "_" + dstName);
  std::string vals;
  TK_RArray* a = proj->Values();
  const bool isInt = TK_RArray::ElemType(a).TypeCode == K_isInteger;
  // Values of another type than integer are not converted: the loop does not run and the script
  // gets an empty list.
  for (int32_t i = 0, n = TK_RArray::ALength(a); i < n && isInt; ++i) {
    int32_t v;
    std::memcpy(&v, a->ElemPtr(i), 4);
    if (i) vals += ',';
    vals += std::to_string(v);
  }
  auto& L = AC.Lines();
  L.push_back("TUC(TVS," + JWQ(e.Slots[0].Name) + "," + JWQ(dstName + ".$") + ",[]).Set([");
  L.push_back(vals + "]).Notify();");
  return ind;
}

int32_t TK_WebSiteBuilder1::WriteColorPath(TN_UDBase* cp) {
  int32_t ind;
  // The archive is whatever AD.Cur says at the time of the call, and this also holds for
  // WriteSpecVals, WriteTVD and WriteTVA. Callers therefore set AD.Cur to their own archive before
  // each such call, because writing another object may have moved it.
  if (!AddJSObj(cp, AD.Archs[size_t(AD.Cur)].Name, false, ind)) return ind;
  TK_QzJSObj& e = Table[size_t(ind)];
  e.Pending = false;
  e.BaseName = BaseNameOf(cp, "CC_" + std::to_string(cntCC_++));
  NameEntry(ind, "ASC.");
  auto* ra = dynamic_cast<TK_UDRArray*>(cp);
  TK_RArray* a = ra ? ra->R.get() : nullptr;
  std::string cols;
  if (a && a->ElemSize >= 4) {
    for (int32_t i = 0, n = a->ALength(); i < n; ++i) {
      int32_t c;
      std::memcpy(&c, a->ElemPtr(i), 4);
      if (i) cols += ',';
      cols += "'" + JWColor(c) + "'";
    }
  }
  auto& L = AD.Lines();
  L.push_back(e.Slots[0].Name + "=[");
  L.push_back(cols + "];");
  return ind;
}

int32_t TK_WebSiteBuilder1::WriteSpecVals(TN_UDBase* sv) {
  int32_t ind;
  const int32_t arch = AD.Cur;
  if (!AddJSObj(sv, AD.Archs[size_t(arch)].Name, false, ind)) return ind;
  {
    TK_QzJSObj& e = Table[size_t(ind)];
    e.Pending = false;
    e.BaseName = BaseNameOf(sv, "TSVA_" + std::to_string(cntSV_++));
    NameEntry(ind, "");
  }
  auto* ra = dynamic_cast<TK_UDRArray*>(sv);
  TK_RArray* a = ra ? ra->R.get() : nullptr;
  std::string items;
  // The readers of the record need at least 29 bytes for an element. With a shorter element or no
  // array the object is still written with an empty list, so that references to its name stay
  // valid.
  const bool ok = a && a->ElemSize >= 29;
  for (int32_t i = 0, n = ok ? a->ALength() : 0; i < n; ++i) {
    const void* r = a->ElemPtr(i);
    if (i) items += ',';
    items += "[" + K_JSNumber(K_SpecValValue(r)) + "," + K_JSQuote(K_SpecValCaption(r)) + ",\"" +
             JWColor(K_SpecValColor(r)) + "\"," + std::to_string(K_SpecValCode(r)) + "," +
             std::to_string(K_SpecValLegendFlags(r)) + "]";
  }
  TK_JSObj& s = Table[size_t(ind)].Slots[0];
  AD.Lines().push_back("TUC(TSVA," + JWQ(s.Name) + "," + K_JSNumber(K_SVLowerBound) + "," +
                       K_JSNumber(K_SVUpperBound) + ",[" + items + "]);");
  return ind;
}

int32_t TK_WebSiteBuilder1::WriteTVD(TN_UDBase* vecObj, const std::string& def) {
  auto* vec = dynamic_cast<TK_UDVector*>(vecObj);
  if (!vec) return -1;
  int32_t ind;
  const int32_t arch = AD.Cur;
  if (!AddJSObj(vec, AD.Archs[size_t(arch)].Name, false, ind)) return ind;
  {
    TK_QzJSObj& e = Table[size_t(ind)];
    e.Pending = false;
    e.BaseName = BaseNameOf(vec, def);
    NameEntry(ind, "TVD_");
  }
  // The subspace is written after the vector is registered but before its line is composed, so
  // that its name and archive are known to GetDeps. Aliases are asked for here, unlike in the
  // writers of projections and maps.
  const int32_t cssInd = WriteTCSS(vec->GetDCSSpace(), true);
  TK_JSObj& s = Table[size_t(ind)].Slots[0];
  AddObjRef(s, cssInd);
  // Three texts become positions in the site's string table. They are looked up before GetDeps is
  // called below, as each may add the archive owning the text to the dependencies.
  const std::string sc = StrRef(K_QzGetStrField(vec, 8), arch, s), c = StrRef(K_QzGetStrField(vec, 12), arch, s),
                    u = StrRef(K_QzGetStrField(vec, 16), arch, s);
  std::string vals;
  TK_RArray* a = vec->Values();
  if (TK_RArray::ElemType(a).TypeCode == K_isDouble) {
    const int32_t n = a->ALength();
    // A vector can be long, so the numbers are formatted straight into one reserved string rather
    // than through a temporary for each. The values that to_chars would spell differently from a
    // script go through K_JSNumber.
    vals.reserve(size_t(n) * 8);
    char buf[64];
    for (int32_t i = 0; i < n; ++i) {
      double v;
      std::memcpy(&v, a->ElemPtr(i), 8);
      if (i) vals += ',';
      if (std::isfinite(v)) {
        auto res = std::to_chars(buf, buf + sizeof buf, v);
        vals.append(buf, res.ptr);
      } else {
        vals += K_JSNumber(v);
      }
    }
  }
  const std::string cssName = cssInd >= 0 ? Table[size_t(cssInd)].Slots[0].Name : std::string();
  auto& L = AD.Archs[size_t(arch)].Lines;
  L.push_back("TUC(TVD," + JWQ(s.Name) + "," + JWQ(cssName) + ",[" + GetDeps(s) + "]).Set([");
  vals.reserve(vals.size() + sc.size() + c.size() + u.size() + 8);
  // Closes the list opened by "Set([" and appends the three text positions to the same line.
  // Values 1 and 2.5 with positions 4, 5 and 6 give "1,2.5],4,5,6);".
  for (std::string_view t : {std::string_view("],"), std::string_view(sc), std::string_view(","),
                             std::string_view(c), std::string_view(","), std::string_view(u), std::string_view(");")})
    vals += t;
  L.push_back(std::move(vals));
  return ind;
}

int32_t TK_WebSiteBuilder1::WriteTVA(TN_UDBase* attrs, const std::string& def) {
  TK_QzVAttrs* r = attrs ? K_VAttrsRecord(attrs) : nullptr;
  if (!r) return -1;
  int32_t ind;
  const int32_t arch = AD.Cur;
  if (!AddJSObj(attrs, AD.Archs[size_t(arch)].Name, false, ind)) return ind;
  {
    TK_QzJSObj& e = Table[size_t(ind)];
    e.Pending = false;
    e.BaseName = BaseNameOf(attrs, def);
    NameEntry(ind, "TVA_");
  }
  // The subspace, the special values and the colour path are all optional; each absent one leaves
  // -1 and later an empty name in the script. They are written before the slot is fetched, since
  // each of them can add table entries.
  const int32_t cssInd = r->DispCSS ? WriteTCSS(JWHRefObj(r->DispCSS), true) : -1;
  const int32_t svInd = r->SpecVals ? WriteSpecVals(JWHRefObj(r->SpecVals)) : -1;
  int32_t ccInd = -1;
  TN_UDBase* cp = r->ColorPath ? JWHRefObj(r->ColorPath) : nullptr;
  if (cp && dynamic_cast<TK_UDRArray*>(cp)) {
    ccInd = WriteColorPath(cp);
  } else {
    // A colour path that is empty or not an array of records costs only a warning. The attributes
    // are written all the same, with an empty name in its place.
    AddMessage(p3::Ru("Цветовая траектория атрибутов ") + attrs->GetUName() + p3::Ru(" не ссылка на объект"), 1,
               true);
  }
  TK_JSObj& s = Table[size_t(ind)].Slots[0];
  AddObjRef(s, svInd);
  AddObjRef(s, ccInd);
  AddObjRef(s, cssInd);
  auto nm = [this](int32_t i) { return i >= 0 ? Table[size_t(i)].Slots[0].Name : std::string(); };
  // Lists the numbers of a record's array, and gives an empty list for an array whose elements are
  // not doubles.
  auto nums = [](TK_RArray* a) {
    std::string t;
    if (TK_RArray::ElemType(a).TypeCode != K_isDouble) return t;
    for (int32_t i = 0, n = a->ALength(); i < n; ++i) {
      double v;
      std::memcpy(&v, a->ElemPtr(i), 8);
      if (i) t += ',';
      t += K_JSNumber(v);
    }
    return t;
  };
  std::string formats;
  TK_RArray* acf = JWHRefArr(r->AutoCaptsFormat);
  // The page gets exactly three formats. One that the array lacks is an empty format, for which
  // LegendExpr gives '' and K_JSQuote gives "''", that is, an expression for an empty text.
  for (int k = 0; k < 3; ++k) {
    if (k) formats += ',';
    formats += K_JSQuote(LegendExpr(JWArrStr(acf, k)));
  }
  std::string scaleTexts;
  if (r->AutoRangeCapts) {
    TK_RArray* rc = JWHRefArr(r->RangeCaptions);
    for (int32_t i = 0, n = TK_RArray::ALength(rc); i < n; ++i) {
      if (i) scaleTexts += ',';
      scaleTexts += K_JSQuote1(JWArrStr(rc, i));
    }
  }
  auto& L = AD.Archs[size_t(arch)].Lines;
  // When the scale's values are given, the type is written as -1 and the values follow in the next
  // line; otherwise the type is written and that list stays empty. WarnSameLegendTexts makes the
  // same choice, so a change here has to be made there too.
  L.push_back("TUC(TVA," + JWQ(s.Name) + "," + JWQ(nm(svInd)) + "," + JWQ(nm(ccInd)) + "," + JWQ(nm(cssInd)) +
              ",[" + GetDeps(s) + "]).Set(" + std::to_string(r->AbsDataInd) + "," + std::to_string(r->ValueType) +
              "," + std::to_string(r->AutoRangeVals ? -1 : r->AutoRangeType) + "," + std::to_string(r->RangeCount) +
              "," + std::to_string(r->RangePrec) + ",");
  L.push_back("[" + (r->AutoRangeVals ? nums(JWHRefArr(r->RangeValues)) : std::string()) + "],");
  L.push_back("[" + formats + "],");
  L.push_back("[" + scaleTexts + "],");
  L.push_back(std::to_string(r->UseColorsType) + "," + std::to_string(r->ColorsOrder) + "," +
              std::to_string(r->ValuePrec) + ",");
  L.push_back(std::to_string(r->PureValPatType) + ",");
  // The pattern's own text is written only for type 7. For the other types an empty string keeps
  // the argument in its place.
  L.push_back(K_JSQuote(r->PureValPatType == 7 ? r->PureValToTextPat.str() : std::string()) + ",");
  L.push_back(std::to_string(r->NamedValPatType) + ",");
  L.push_back(K_JSQuote(r->NamedValPatType == 7 ? r->NamedValToTextPat.str() : std::string()) + ",");
  L.push_back(std::to_string(r->AutoMinMax) + "," + K_JSNumber(r->VMin) + "," + K_JSNumber(r->VMax) + ",");
  L.push_back("[" + nums(JWHRefArr(r->DiagCoefs)) + "]," + K_JSNumber(r->VBase) + ");");
  return ind;
}

// ---- windows ----
int32_t TK_WebSiteBuilder1::AddObject(TN_UDBase* Obj, int32_t Arch, TN_UDBase* ShownObj, const std::string& DefName) {
  // Chooses the writer by the object's system type. An unknown type or null gives -1, and a group
  // then leaves the child out. A tree reached through here is not the published one, so it opens
  // an archive of its own.
  if (!Obj) return -1;
  switch (K_GetTIBLOSysType(Obj)) {
    case K_msdWebLDiagramWins: return WriteDiagramWin(Obj, Arch, DefName, false);
    case K_msdWebTableWins: return WriteDiagramWin(Obj, Arch, DefName, true);
    case K_msdWebWinGroups: return WriteWinGroup(Obj, Arch, ShownObj, DefName);
    case K_msdWebVTreeWins: return WriteTreeWin(Obj, Arch, ShownObj, DefName, false);
    case K_msdWebHTMRefWins: return WriteHTMRefWin(Obj, Arch, DefName);
    case K_msdWebVHTMRefWins: return WriteVHTMRefWin(Obj, Arch, DefName);
    case K_msdWebCartWins: return WriteCartWin(Obj, Arch, DefName);
    case K_msdWebCartGroupWins: return WriteCartGroup(Obj, Arch, DefName);
    default: return -1;
  }
}

int32_t TK_WebSiteBuilder1::WriteDiagramWin(TN_UDBase* win, int32_t arch, const std::string& def, bool isTable) {
  // The table is checked before the window is registered, so a window without one adds no entry to
  // Table.
  auto* table = dynamic_cast<TK_UDQzTable*>(win->DirChild(0));
  if (!table) return -1;
  int32_t ind;
  if (!AddJSObj(win, AD.Archs[size_t(arch)].Name, false, ind)) return ind;
  {
    TK_QzJSObj& e = Table[size_t(ind)];
    // When a tree has registered the window beforehand, its name and base name are already set and
    // the default passed here is ignored. The base name is kept because the vectors and attributes
    // below take their default names from it.
    if (e.Slots[0].Name.empty()) {
      e.BaseName = BaseNameOf(win, def);
      NameEntry(ind, isTable ? "TVT_" : "TVH_");
    }
    e.Pending = false;
  }
  const std::string base = Table[size_t(ind)].BaseName;
  TK_RArray* sects = K_QzGetArrayField(win, 40, TK_QzFieldKind::RecArray);
  const void* sect0 = TK_RArray::ALength(sects) > 0 ? sects->ElemPtr(0) : nullptr;
  // Which text serves as a column caption is set by the first section when there is one, and by
  // the window's own byte otherwise. Value 0 takes the vector's text at offset 8, value 1 the text
  // at 12, and anything else the section's caption at the same position.
  const uint8_t kind = sect0 ? static_cast<const uint8_t*>(sect0)[4] : K_QzGetByteField(win, 32);
  TK_RArray* elemCapts = sect0 ? K_GetRArrayAt(static_cast<const char*>(sect0) + 8) : nullptr;
  std::vector<std::string> vecNames, attrNames, captRefs;
  std::vector<int32_t> refs;
  TK_UDVector* firstVec = nullptr;
  const int32_t n = table->Vectors() ? table->Vectors()->DirLength() : 0;
  for (int32_t i = 0; i < n; ++i) {
    TK_UDQzVector* v = K_GetTableVector(table, i);
    // An empty position is skipped, but i still counts it, so default names and section captions
    // keep following the position in the table.
    if (!v) continue;
    if (!firstVec) firstVec = v;
    AD.Cur = arch;
    const int32_t vi = WriteTVD(v, base + std::to_string(i));
    // Results are collected with the -1 ones among them and are turned into references only after
    // all the writers have run, when the window's slot can be held by reference.
    refs.push_back(vi);
    if (vi >= 0) vecNames.push_back(Table[size_t(vi)].Slots[0].Name);
    std::string capt = kind == 0 ? K_QzGetStrField(v, 8) : kind == 1 ? K_QzGetStrField(v, 12) : JWArrStr(elemCapts, i);
    captRefs.push_back(StrRef(capt, arch, Table[size_t(ind)].Slots[0]));
    AD.Cur = arch;
    const int32_t ai = WriteTVA(K_GetTableVAttrs(table, i), base + std::to_string(i));
    refs.push_back(ai);
    if (ai >= 0) attrNames.push_back(Table[size_t(ai)].Slots[0].Name);
  }
  AD.Cur = arch;
  std::string extraName;  // projection of a diagram, subspace of a table
  std::vector<std::string> projNames;
  if (!isTable) {
    if (TN_UDBase* proj = K_QzGetRefField(win, 24)) {
      const int32_t pi = WriteProjection(proj);
      refs.push_back(pi);
      if (pi >= 0) extraName = Table[size_t(pi)].Slots[0].Name;
    }
  } else {
    if (TN_UDBase* css = K_QzGetRefField(win, 28)) {
      const int32_t ci = WriteTCSS(css, true);
      refs.push_back(ci);
      if (ci >= 0) extraName = Table[size_t(ci)].Slots[0].Name;
    }
    TK_RArray* projs = K_QzGetArrayField(win, 56, TK_QzFieldKind::RecArray);
    // The array is asked for as records first and then as strings, as its field can be found under
    // either kind. The elements are read as object references in both cases.
    if (!projs) projs = K_QzGetArrayField(win, 56, TK_QzFieldKind::StrArray);
    for (int32_t i = 0, m = TK_RArray::ALength(projs); i < m; ++i) {
      const int32_t pi = WriteProjection(K_GetUDRefAt(projs->ElemPtr(i)));
      refs.push_back(pi);
      if (pi >= 0) projNames.push_back(Table[size_t(pi)].Slots[0].Name);
    }
  }
  TK_JSObj& s = Table[size_t(ind)].Slots[0];
  for (int32_t r : refs) AddObjRef(s, r);
  const uint8_t captMode = K_QzGetByteField(win, 33);
  std::string wcapt = captMode == 0 ? K_QzGetStrField(table, 0) : captMode == 1 ? K_QzGetStrField(table, 4)
                                                                      : (sect0 ? K_QzGetStr(sect0) : std::string());
  const std::string captRef = StrRef(wcapt, arch, s);
  const std::string headerRef = isTable ? StrRef(K_QzGetStrField(win, 52), arch, s) : std::string();
  // The table's side-head caption goes into the slot after the header (the
  // library shows it in the corner cell); an empty one stays "".
  const std::string sideHead = isTable ? K_QzGetStrField(win, 48) : std::string();
  const std::string sideRef = sideHead.empty() ? std::string("\"\"") : StrRef(sideHead, arch, s);
  const std::string winId = K_QzGetStrField(win, 16);
  CheckVWinName(winId, p3::Ru(" для объекта ") + JWAliasOrName(win));
  const int32_t extra = K_QzGetIntField(win, 36);
  // Zero is left out together with its comma, so the argument is present in the script only when
  // it has a value.
  const std::string extraText = extra ? "," + std::to_string(extra) : std::string();
  auto& L = AD.Archs[size_t(arch)].Lines;
  L.push_back(std::string(isTable ? "TUC(TVT," : "TUC(TVH,") + JWQ(s.Name) + ",");
  L.push_back(captRef + ",");
  L.push_back(K_JSQuote(winId) + ",");
  L.push_back("[" + JWQuoted(vecNames) + "],");
  L.push_back("[" + JWQuoted(attrNames) + "],");
  if (!isTable) {
    L.push_back("[" + JWJoin(captRefs) + "],\"\",[" + GetDeps(s) + "]," + JWQ(extraName) + ",");
    std::string pos;
    auto* ecss = dynamic_cast<TK_UDDCSSpace*>(K_QzGetRefField(win, 44));
    TK_UDDCSSpace* vcss = firstVec ? firstVec->GetDCSSpace() : nullptr;
    if (ecss) {
      const int32_t* ei = ecss->Inds();
      const int32_t* vi = vcss ? vcss->Inds() : nullptr;
      const int32_t vn = vcss ? vcss->Count() : 0;
      // For each index of the element subspace, writes its position in the first vector's
      // subspace, or -1 when the vector lacks it. With vector indexes 4, 7, 9 and element indexes
      // 9, 5 the list is "2,-1". Without a vector each position is -1.
      for (int32_t k = 0, m = ecss->Count(); k < m; ++k) {
        int32_t p = -1;
        for (int32_t j = 0; j < vn; ++j)
          if (vi[j] == ei[k]) {
            p = j;
            break;
          }
        if (k) pos += ',';
        pos += std::to_string(p);
      }
    }
    L.push_back("[" + pos + "]" + extraText + ");");
  } else {
    L.push_back("[" + JWJoin(captRefs) + "]," + headerRef + "," + sideRef + ",[" + GetDeps(s) + "]," + JWQ(extraName) +
                ",[" + JWQuoted(projNames) + "]" + extraText + ");");
  }
  return ind;
}

int32_t TK_WebSiteBuilder1::WriteWinGroup(TN_UDBase* grp, int32_t arch, TN_UDBase* shown, const std::string& def) {
  int32_t ind;
  if (!AddJSObj(grp, AD.Archs[size_t(arch)].Name, false, ind)) return ind;
  {
    TK_QzJSObj& e = Table[size_t(ind)];
    if (e.Slots[0].Name.empty()) {
      e.BaseName = BaseNameOf(grp, def);
      NameEntry(ind, "TVG_");
    }
    e.Pending = false;
  }
  const std::string base = Table[size_t(ind)].BaseName;
  const std::string gname = JWAliasOrName(grp);
  // The group's own line goes to the archive given, its contents to a new one. Naming that one as
  // the second archive puts it among the group's dependencies: a group in AD0 with contents in AD1
  // lists "AD1".
  const int32_t content = AD.NewArch();
  Table[size_t(ind)].Slots[0].SecArch = AD.Archs[size_t(content)].Name;
  std::vector<std::string> pairs;
  const std::string hdr = K_QzGetStrField(grp, 12);
  if (!hdr.empty()) {
    CheckVWinName(hdr, p3::Ru(" заголовка ") + p3::Ru(" группы ") + gname);
    const std::string capName = "TVC_" + base;
    // The caption object has no table entry, so its name is only reserved here; a window named
    // later cannot take it.
    usedNames_.insert(p3::AnsiUpperCase(capName));
    const std::string dref = StrRef(K_QzGetStrField(grp, 8), content, Table[size_t(ind)].Slots[0]);
    AD.Archs[size_t(content)].Lines.push_back("TUC(TVC," + JWQ(capName) + "," + dref + ");");
    pairs.push_back(capName + ":" + K_JSQuote(hdr));
  }
  TK_RArray* elems = K_QzGetArrayField(grp, 16, TK_QzFieldKind::RecArray);
  for (int i = 0, n = grp->DirLength(); i < n; ++i) {
    TN_UDBase* child = grp->DirChild(i);
    // Set again for each child, since a nested group or tree written before it leaves AD.Cur on
    // its own archive.
    AD.Cur = content;
    const int32_t ci = AddObject(child, content, shown, base + std::to_string(i));
    // A child of an unhandled type is left out of the pairs. The element record below is still
    // taken by i, the child's position, so the later children keep their own window names.
    if (ci < 0) continue;
    const void* el = TK_RArray::ElemPtr(elems, i);
    const std::string wid = el && i < TK_RArray::ALength(elems) ? K_QzGetStr(static_cast<const char*>(el) + 4)
                                                                : std::string();
    CheckVWinName(wid, p3::Ru(" для объекта ") + JWAliasOrName(child) + p3::Ru(" группы ") + gname);
    pairs.push_back(Table[size_t(ci)].Slots[0].Name + ":" + K_JSQuote(wid));
    AddObjRef(Table[size_t(ind)].Slots[0], ci);
  }
  TK_JSObj& s = Table[size_t(ind)].Slots[0];
  auto& L = AD.Archs[size_t(arch)].Lines;
  L.push_back("TUC(TVGroup," + JWQ(s.Name) + ",-1,\"\",[" + GetDeps(s) + "],{");
  L.push_back(JWJoin(pairs) + "});");
  return ind;
}

namespace {
// Folders from the root to the object (root first); false when not below.
bool JWPathTo(TN_UDBase* folder, TN_UDBase* target, std::vector<TN_UDBase*>& path, int depth) {
  // A depth-first search in which path serves as the stack: a folder is added on entry and removed
  // when nothing is found below it. On success the chain stays, without the target itself. The
  // depth limit stops a folder structure that leads back into itself.
  if (!folder || depth > 64) return false;
  path.push_back(folder);
  for (int i = 0, n = folder->DirLength(); i < n; ++i) {
    TN_UDBase* c = folder->DirChild(i);
    if (!c) continue;
    if (c == target) return true;
    if (TN_UDBase::CI(c) == K_UDQzWFolderCI && JWPathTo(c, target, path, depth + 1)) return true;
  }
  path.pop_back();
  return false;
}
}  // namespace

int32_t TK_WebSiteBuilder1::WriteTreeWin(TN_UDBase* tree, int32_t arch, TN_UDBase* shown, const std::string& def,
                                         bool published) {
  int32_t ind;
  const int32_t m0 = tree->GetMarker();
  if (m0 > 0 && m0 <= int32_t(Table.size()) && Table[size_t(m0 - 1)].Obj == tree && !Table[size_t(m0 - 1)].Pending)
    return m0 - 1;  // written already: no new archive
  // The published tree is written into the archive given, which BuildJSArchives makes archive 0;
  // any other tree starts a new one.
  if (!published) arch = AD.NewArch();
  if (!AddJSObj(tree, AD.Archs[size_t(arch)].Name, false, ind)) return ind;
  {
    TK_QzJSObj& e = Table[size_t(ind)];
    if (e.Slots[0].Name.empty()) {
      e.BaseName = BaseNameOf(tree, def);
      NameEntry(ind, "TVTree_");
    }
    e.Pending = false;
  }
  // The object to be shown takes precedence over the tree's own selected item. The folders leading
  // to it are collected now, because walk marks them open while it writes them.
  TN_UDBase* selected = shown ? shown : K_QzGetRefField(tree, 32);
  TN_UDBase* root = tree->DirChild(0);
  std::vector<TN_UDBase*> open;
  if (selected && TN_UDBase::CI(root) == K_UDQzWFolderCI) JWPathTo(root, selected, open, 0);
  std::string winId = K_QzGetStrField(tree, 16);
  if (winId.empty()) winId = vtreeVWin_;
  CheckVWinName(winId, p3::Ru(" для объекта ") + JWAliasOrName(tree));
  // Entries from here up to lastReg are those that the walk adds. They are written after the
  // tree's own line, and the range is fixed by lastReg because writing them adds more entries
  // behind it.
  const int32_t firstReg = int32_t(Table.size());
  std::vector<std::string> items;
  const std::string archName = AD.Archs[size_t(arch)].Name;
  // Goes through the folders in order, adds the script of the items and registers each window
  // without writing it. A nested folder calls this again between its opening and closing pieces,
  // so the pieces in items come out properly nested.
  std::function<void(TN_UDBase*, const std::string&, int)> walk = [&](TN_UDBase* folder, const std::string& fbase,
                                                                      int depth) {
    const int32_t mode = K_QzGetIntField(folder, 8);
    TK_RArray* capts = K_QzGetArrayField(folder, 12, TK_QzFieldKind::StrArray);
    // A comma is put before every item but the first one written. The index cannot decide this,
    // since children that are null or of an unhandled type are skipped.
    bool first = true;
    for (int i = 0, n = folder->DirLength(); i < n; ++i) {
      TN_UDBase* c = folder->DirChild(i);
      if (!c) continue;
      const int type = K_GetTIBLOSysType(c);
      const bool vhtm = type == K_msdWebVHTMWins || type == K_msdWebVHTMRefWins;
      std::string capt = mode == 0   ? K_QzGetStrField(c, vhtm ? 8 : 0)
                         : mode == 1 ? K_QzGetStrField(c, vhtm ? 12 : 4)
                                     : JWArrStr(capts, i);
      const std::string sep = first ? "" : ",";
      if (TN_UDBase::CI(c) == K_UDQzWFolderCI) {
        // The depth test comes before first is cleared, so a folder refused for its depth leaves
        // no stray comma.
        if (depth > 64) continue;
        first = false;
        items.push_back(sep + "[[");
        walk(c, fbase + std::to_string(i), depth + 1);
        const bool isOpen = std::find(open.begin(), open.end(), c) != open.end();
        // Closes the folder opened above. An open folder whose caption stands at position 5 ends
        // as ],5,0,"",1] and a closed one as ],5,0,""].
        items.push_back("]," + StrRef(capt, arch, Table[size_t(ind)].Slots[0]) + ",0,\"\"" + (isOpen ? ",1" : "") +
                        "]");
        continue;
      }
      const int kind = JWItemKind(type);
      if (!kind) continue;
      first = false;
      int32_t ci;
      if (AddJSObj(c, archName, false, ci)) {
        TK_QzJSObj& e = Table[size_t(ci)];
        // An entry with no name is a new one. It is named at once, because the tree item needs the
        // name, and is left pending for the loops below. An entry with a name is used as it is.
        if (e.Slots[0].Name.empty()) {
          e.Pending = true;
          e.BaseName = BaseNameOf(c, fbase + std::to_string(i));
          // These prefixes must match those the window writers pass to NameEntry. The writers keep
          // the name given here, so a difference would make a window's name depend on whether a
          // tree met it first.
          const char* pre = type == K_msdWebTableWins ? "TVT_" : type == K_msdWebLDiagramWins ? "TVH_"
                            : type == K_msdWebWinGroups ? "TVG_" : type == K_msdWebVHTMRefWins ? "TVHTM_"
                            : type == K_msdWebCartWins ? "TVM_" : type == K_msdWebCartGroupWins ? "TVGM_" : "";
          NameEntry(ci, pre);
        }
      }
      const std::string cref = StrRef(capt, arch, Table[size_t(ind)].Slots[0]);
      AddObjRef(Table[size_t(ind)].Slots[0], ci);
      items.push_back(sep + "[[]," + cref + "," + std::to_string(kind) + "," + JWQ(Table[size_t(ci)].Slots[0].Name) +
                      (c == selected ? ",0,1,1" : "") + "]");
    }
  };
  const std::string base = Table[size_t(ind)].BaseName;
  if (TN_UDBase::CI(root) == K_UDQzWFolderCI) walk(root, base, 0);
  const int32_t lastReg = int32_t(Table.size());
  {
    TK_JSObj& s = Table[size_t(ind)].Slots[0];
    auto& L = AD.Archs[size_t(arch)].Lines;
    L.push_back("TUC(TVTree," + JWQ(s.Name) + ",-1," + K_JSQuote(winId) + ",[" + GetDeps(s) + "]).Set([");
    for (auto& it : items) L.push_back(std::move(it));
    L.push_back("]);");
  }
  // The selected object is written first, with the base name the walk gave it or, when it is not
  // registered, with the tree's. The loop below then finds it no longer pending and passes over
  // it.
  if (selected) {
    AD.Cur = arch;
    const int32_t m = selected->GetMarker();
    const std::string sdef = m > 0 && m <= int32_t(Table.size()) ? Table[size_t(m - 1)].BaseName : base;
    AddObject(selected, arch, shown, sdef);
  }
  for (int32_t k = firstReg; k < lastReg; ++k) {
    // A pending object may have been written meanwhile as part of another, for instance as a
    // member of a group, which clears its flag. The test keeps it from being handled twice.
    if (!Table[size_t(k)].Pending) continue;
    AD.Cur = arch;
    AddObject(Table[size_t(k)].Obj, arch, shown, Table[size_t(k)].BaseName);
  }
  return ind;
}

std::string TK_WebSiteBuilder1::ShortHTMName(const std::string& fileName) const {
  std::string f = K_ExpandFileName(fileName);
  // An address is kept whole, a full path is cut to its file name, and a relative path keeps its
  // folders, so relative pages keep their arrangement under TextsDir.
  if (K_IsURL(fileName)) return fileName;
  if (K_IsFullPath(f)) return p3::ExtractFileName(f);
  return f;
}

void TK_WebSiteBuilder1::CopyHTMFile(const std::string& source, const std::string& shortName) {
  // A page at an address needs no copy, and a counting pass must leave the disk alone.
  if (K_IsURL(source) || counting_) return;
  std::string src = K_ExpandFileNameByDirPath("UserHTM", source);
  bool fromTexts = false;
  // The page is looked for in the user's folder first and then, by its short name, in the texts
  // folder. If neither has it, src stays at the first path and the copy's result 3 becomes the
  // warning.
  if (!p3::FileExists(src)) {
    std::string alt = K_ExpandFileNameByDirPath("HTMSTextsDir", shortName);
    if (p3::FileExists(alt)) {
      src = alt;
      fromTexts = true;
    }
  }
  std::string dst = TextsDir + shortName;
  std::replace(dst.begin(), dst.end(), '/', '\\');
  const int32_t r = K_CopyFileEx(src, dst, K_cfeCopyAlways);
  std::string err;
  if (r == 3) err = p3::Ru("Отсутствует файл ") + src;
  else if (r == 5) err = p3::Ru("Невозможно создать путь для ") + src;
  else if (r != 0) err = p3::Ru("Невозможно переписать ") + src + p3::Ru(" в ") + dst;
  if (!err.empty()) {
    AddMessage(p3::Ru("ПРЕДУПРЕЖДЕНИЕ: ") + err, 1, true);
    // Without the page there is no reason to copy the files it links to, so the work ends here.
    // The build itself goes on.
    return;
  }
  // Only pages from the texts folder have their macros replaced and their encoding changed. This
  // is done on the copy in dst, so the source file stays as it was.
  if (fromTexts) {
    p3::TStringList lines;
    lines.LoadFromFile(dst);
    p3::TStringList empty;
    for (int i = 0; i < lines.Count(); ++i)
      lines.Put(i, K_EscapeForEncoding(K_MacroReplaceString(lines[i], &empty, 1), EncodeMode, true));
    K_SaveStringsToTextFile(dst, lines, EncodeMode);
  }
  try {
    // Links are resolved from the source page and the files are put beside the copied one. Each
    // refused link gives its own warning, and an exception becomes a warning as well, so one bad
    // page does not end the build.
    std::vector<std::string> refused;
    K_VFCopyHTMLLinkedFiles(src, p3::ExtractFilePath(dst), 0, &refused);
    for (const std::string& r : refused)
      AddMessage(p3::Ru("ПРЕДУПРЕЖДЕНИЕ: Ссылка вне папки страницы не скопирована: ") + r, 1, true);
  } catch (const p3::Exception& e) {
    AddMessage(p3::Ru("ПРЕДУПРЕЖДЕНИЕ: ") + e.Message(), 1, true);
  }
}

int32_t TK_WebSiteBuilder1::WriteHTMRefWin(TN_UDBase* win, int32_t arch, const std::string& def) {
  int32_t ind;
  if (!AddJSObj(win, AD.Archs[size_t(arch)].Name, false, ind)) return ind;
  {
    TK_QzJSObj& e = Table[size_t(ind)];
    if (e.Slots[0].Name.empty()) {
      e.BaseName = BaseNameOf(win, def);
      NameEntry(ind, "");
    }
    e.Pending = false;
  }
  TK_JSObj& s = Table[size_t(ind)].Slots[0];
  const std::string title = K_QzGetStrField(win, 8);
  // An empty title is written as -1 instead of taking a position in the string table; the other
  // window writers do the same with their optional titles.
  const std::string tref = title.empty() ? "-1" : StrRef(title, arch, s);
  const std::string winId = K_QzGetStrField(win, 16);
  CheckVWinName(winId, p3::Ru(" для объекта ") + JWAliasOrName(win));
  const std::string file = K_QzGetStrField(win, 24);
  std::string shortName = ShortHTMName(file);
  // The script gets the name with forward slashes, as web addresses need them, while the copy uses
  // the unchanged name and makes its own backslashes.
  std::string slashed = shortName;
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  AD.Archs[size_t(arch)].Lines.push_back("TUC(TVHTM," + JWQ(s.Name) + "," + tref + "," + K_JSQuote(winId) + "," +
                                         K_JSQuote(slashed) + ",\"\",[" + GetDeps(s) + "]);");
  if (!file.empty()) CopyHTMFile(file, shortName);
  return ind;
}

int32_t TK_WebSiteBuilder1::WriteVHTMRefWin(TN_UDBase* win, int32_t arch, const std::string& def) {
  auto* vec = dynamic_cast<TK_UDVector*>(win);
  if (!vec) return -1;
  int32_t ind;
  if (!AddJSObj(win, AD.Archs[size_t(arch)].Name, false, ind)) return ind;
  {
    TK_QzJSObj& e = Table[size_t(ind)];
    if (e.Slots[0].Name.empty()) {
      e.BaseName = BaseNameOf(win, def);
      NameEntry(ind, "TVHTM_");
    }
    e.Pending = false;
  }
  const int32_t ci = WriteTCSS(vec->GetDCSSpace(), false);
  TK_JSObj& s = Table[size_t(ind)].Slots[0];
  AddObjRef(s, ci);
  const std::string title = K_QzGetStrField(win, 16);
  const std::string tref = title.empty() ? "-1" : StrRef(title, arch, s);
  const std::string winId = K_QzGetStrField(win, 24);
  CheckVWinName(winId, p3::Ru(" для объекта ") + JWAliasOrName(win));
  std::string names;
  TK_RArray* a = vec->Values();
  const bool strs = TK_RArray::ElemType(a).TypeCode == K_isString;
  for (int32_t i = 0, n = strs ? a->ALength() : 0; i < n; ++i) {
    const std::string file = K_QzGetStr(a->ElemPtr(i));
    std::string sn = ShortHTMName(file);
    std::string slashed = sn;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    // An empty file name still gives '' in the list. Each name belongs to the subspace element at
    // its position, so leaving one out would shift all that follow.
    if (i) names += ',';
    names += K_JSQuote1(slashed);
    if (!file.empty()) CopyHTMFile(file, sn);
  }
  const std::string cssName = ci >= 0 ? Table[size_t(ci)].Slots[0].Name : std::string();
  AD.Archs[size_t(arch)].Lines.push_back("TUC(TVHTMV," + JWQ(s.Name) + "," + tref + "," + K_JSQuote(winId) + ",[" +
                                         names + "]," + JWQ(cssName) + ",\"\",[" + GetDeps(s) + "]," +
                                         std::to_string(K_QzGetIntField(win, 32)) + ");");
  return ind;
}

// ---- maps and cartograms ----
int32_t TK_WebSiteBuilder1::WriteSubspaceVector(TN_UDBase* vecObj, bool force) {
  auto* vec = dynamic_cast<TK_UDVector*>(vecObj);
  if (!vec) return -1;
  const int32_t ci = WriteTCSS(vec->GetDCSSpace(), false);
  if (AC.Cur < 0) AC.NewArch();
  int32_t ind;
  // With force the same vector gets one more entry and one more line; UniqueName then keeps the
  // two apart when their base names are equal. WriteTMap needs this for the two vectors that a map
  // view refers to.
  if (!AddJSObj(vec, AC.Archs[size_t(AC.Cur)].Name, force, ind)) return ind;
  const std::string cssName = ci >= 0 ? Table[size_t(ci)].Slots[0].Name : std::string();
  {
    TK_QzJSObj& e = Table[size_t(ind)];
    e.Pending = false;
    e.BaseName = BaseNameOf(vec, cssName + "_" + std::to_string(cntSSV_++));
    NameEntry(ind, "");
  }
  TK_JSObj& s = Table[size_t(ind)].Slots[0];
  AddObjRef(s, ci);
  AC.Lines().push_back("TUC(TVS," + JWQ(s.Name) + "," + JWQ(cssName) + ",[" + GetDeps(s) + "]).Notify();");
  return ind;
}

namespace {
// Four (unit, value) pairs from a view record at the offset.
std::string JWPairs(const char* rec, int32_t off) {
  std::string r;
  for (int k = 0; k < 4; ++k) {
    int32_t u;
    double v;
    // A pair takes 12 bytes, an integer and then a double right behind it, so the double need not
    // be aligned and is copied by memcpy. From offset 64 the second unit is at 76 and its value at
    // 80.
    std::memcpy(&u, rec + off + 12 * k, 4);
    std::memcpy(&v, rec + off + 12 * k + 4, 8);
    r += (k ? "," : "") + std::to_string(u) + "," + K_JSNumber(v);
  }
  // The closing bracket belongs to the "[" that the caller writes in front of the text preceding
  // the pairs.
  return r + "]";
}
// The last field read from a view is at offset 176, so WriteTMap does not go through records
// shorter than this.
constexpr int32_t kMapViewSize = 180;
}  // namespace

int32_t TK_WebSiteBuilder1::WriteTMap(TN_UDBase* map) {
  if (!map) return -1;
  const int32_t m = map->GetMarker();
  if (m > 0 && m <= int32_t(Table.size()) && Table[size_t(m - 1)].Obj == map) {
    TK_QzJSObj& e = Table[size_t(m - 1)];
    // For a map written earlier, its code and data archives are made current again, as they were
    // when it was written.
    AC.SelectArch(e.Slots[0].OwnArch);
    if (!e.Slots[0].SecArch.empty() && e.Slots[0].SecArch != e.Slots[0].OwnArch) AM.SelectArch(e.Slots[0].SecArch);
    return m - 1;
  }
  const int32_t codeArch = AC.NewArch();
  int32_t ind;
  AddJSObj(map, AC.Archs[size_t(codeArch)].Name, true, ind);
  {
    TK_QzJSObj& e = Table[size_t(ind)];
    e.BaseName = "TMAP_" + BaseNameOf(map, std::to_string(cntMap_++));
    // The data archive is set for each view in the loop below. Until then it is empty, so a map
    // without views adds no archive to the dependencies.
    e.Slots[0].SecArch.clear();
  }
  TN_UDBase* ld = map->DirChild(0);
  TN_UDBase* colors = ld ? K_QzGetRefField(ld, 24) : nullptr;
  int32_t ca = -1, cb = -1;
  if (colors) {
    const int32_t before = colors->GetMarker();
    ca = WriteSubspaceVector(colors, false);
    cb = before == 0 ? WriteSubspaceVector(colors, true) : (ca + 1 < int32_t(Table.size()) ? ca + 1 : ca);
  }
  AC.Cur = codeArch;
  auto nm = [this](int32_t i) { return i >= 0 ? Table[size_t(i)].Slots[0].Name : std::string(); };
  TK_RArray* views = K_QzGetArrayField(map, 20, TK_QzFieldKind::RecArray);
  const int32_t nv = TK_RArray::ALength(views);
  const bool viewsOk = views && views->ElemSize >= kMapViewSize;
  int slot = 0;
  // Goes from the last view back to the first and takes at most four, so slot 0 is the last view.
  // With six views, numbers 5, 4, 3 and 2 fill slots 0 to 3.
  for (int32_t v = nv - 1; v >= 0 && slot < 4 && viewsOk; --v, ++slot) {
    const char* rec = static_cast<const char*>(views->ElemPtr(v));
    const std::string viewName = UniqueName(Table[size_t(ind)].BaseName + std::to_string(slot));
    // Each view gets a data archive of its own, while the line creating it goes to the map's code
    // archive. Through SecArch that line names the data archive as a dependency.
    const int32_t ma = AM.NewArch();
    const std::string maName = AM.Archs[size_t(ma)].Name;
    {
      TK_JSObj& s = Table[size_t(ind)].Slots[slot];
      s.Name = viewName;
      s.OwnArch = AC.Archs[size_t(codeArch)].Name;
      s.SecArch = maName;
      AddObjRef(s, ca);
      AddObjRef(s, cb);
    }
    auto& M = AM.Archs[size_t(ma)].Lines;
    M.push_back("var lgs=new TLGS();");
    p3::TStringList params;
    params.StrictDelimiter = true;
    params.SetDelimitedText(K_QzGetStr(rec + 176));
    for (int i = 0; i < params.Count(); ++i) {
      // The name becomes a property of lgs in the script, so it is reduced to an identifier and
      // dropped when nothing is left. The value is quoted as text.
      const std::string name = K_JSIdent(params.Names(i));
      if (!name.empty()) M.push_back("lgs." + name + "=" + K_JSQuote(params.ValueFromIndex(i)) + ";");
    }
    int32_t w, h;
    std::memcpy(&w, rec, 4);
    std::memcpy(&h, rec + 4, 4);
    const std::string groupText = K_QzGetStr(rec + 116);
    M.push_back("AU." + viewName + ".Set(");
    M.push_back(std::to_string(w) + "," + std::to_string(h));
    M.push_back(",new TPGL([");
    M.push_back("[" + K_JSQuote(K_QzGetStr(rec + 8)) + ",");
    M.push_back(JWPairs(rec, 12));
    M.push_back(",[" + K_JSQuote(K_QzGetStr(rec + 60)) + ",");
    M.push_back(JWPairs(rec, 64));
    M.push_back(",[" + K_JSQuote(groupText) + ",");
    M.push_back(JWPairs(rec, 120));
    M.push_back("]),[[TMLP," + K_JSQuote(K_QzGetStr(rec + 112)) + ",");
    const std::string layerFile = K_QzGetStr(rec + 168);
    if (!layerFile.empty() && !counting_) {
      // Inside the Maps folder, and in the layer form only: its lines are
      // script of the page.
      p3::TStringList lf;
      std::string bytes;
      const std::string fn = K_ExpandFileNameByDirPath("Maps", layerFile);
      // The tests run in order and the first that fails sends its one warning. The name is judged
      // with its environment macros expanded, and before the file is opened. The map is written in
      // each case, only without the layer's lines.
      if (!K_IsNameInsideFolder(K_ExpandFileEnvMacros(layerFile))) {
        AddMessage(p3::Ru("ПРЕДУПРЕЖДЕНИЕ: Файл слоя вне папки карт не принят: ") + layerFile, 1, true);
      } else if (!p3::TryReadFileBytes(fn, bytes)) {
        AddMessage(p3::Ru("ПРЕДУПРЕЖДЕНИЕ: Отсутствует файл ") + fn, 1, true);
      } else if (!JWIsLayerForm(bytes)) {
        AddMessage(p3::Ru("ПРЕДУПРЕЖДЕНИЕ: Файл слоя ") + fn +
                       p3::Ru(" содержит не только рамку и строки контуров, не принят"),
                   1, true);
      } else {
        lf.SetText(bytes);
        for (int i = 0; i < lf.Count(); ++i) M.push_back(lf[i]);
      }
    }
    const std::string image = K_QzGetStr(rec + 172);
    const bool imageInside = !image.empty() && K_IsNameInsideFolder(K_ExpandFileEnvMacros(image));
    // A refused image leaves an empty name in the script, so the argument keeps its place and the
    // view is written without a picture.
    std::string imageShort = imageInside ? p3::ExtractFileName(K_ExpandFileName(image)) : std::string();
    M.push_back("," + K_JSQuote(imageShort) + "," + JWQ(nm(ca)) + ",lgs," + K_JSQuote(groupText) + "," +
                JWQ(nm(cb)) + "]]);");
    TK_JSObj& s = Table[size_t(ind)].Slots[slot];
    AC.Archs[size_t(codeArch)].Lines.push_back("TUC(TMap," + JWQ(viewName) + ",[" + GetDeps(s) + "]);");
    if (!image.empty() && !imageInside && !counting_) {
      AddMessage(p3::Ru("ПРЕДУПРЕЖДЕНИЕ: Изображение вне папки карт не принято: ") + image, 1, true);
    } else if (imageInside && !ImgDir.empty() && !counting_) {
      // copied only when it is a picture
      const std::string src = K_ExpandFileNameByDirPath("Maps", image);
      std::string bytes;
      if (p3::TryReadFileBytes(src, bytes) &&
          !N_IsPictureData(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size()))) {
        AddMessage(p3::Ru("ПРЕДУПРЕЖДЕНИЕ: Файл ") + src + p3::Ru(" не изображение, не скопирован"), 1, true);
      } else {
        // A file that could not be read also comes here, since the test above refuses only data
        // that was read and is no picture. The copy's result code then tells what went wrong.
        const int32_t c = K_CopyFileEx(src, ImgDir + imageShort, 0);
        if (c == 3 || c == 4 || c == 5)
          AddMessage(p3::Ru("ПРЕДУПРЕЖДЕНИЕ: Невозможно переписать ") + src + p3::Ru(" в ") + ImgDir + imageShort, 1,
                     true);
      }
    }
  }
  AC.Cur = codeArch;
  return ind;
}

// A legend text whose two limits read the same ("2 - 2": the scale's
// precision is too low for its bounds), or two legend texts alike, mislead
// the reader: a warning of the build (not counted as an error) names the
// indicator and the precision. A scale that leaves all of an indicator's
// values in one class (equal intervals over a group's common range, say)
// shows a one-colour map: warned of too. Both read the scale the page
// builds: bounds from the values as the library computes them (the given
// ones when the scale's values are given), texts at the decimals the page
// writes (those the bounds have after a quantile or natural-breaks step).
void TK_WebSiteBuilder1::WarnSameLegendTexts(TN_UDBase* vec, TN_UDBase* attrs) {
  TK_QzVAttrs* r = attrs ? K_VAttrsRecord(attrs) : nullptr;
  // Only attributes with ValueType 0 are examined. The function sends messages and changes
  // nothing, so its result does not affect the script.
  if (!r || r->ValueType) return;
  const std::string name = vec ? JWAliasOrName(vec) : JWAliasOrName(attrs);
  auto* vv = dynamic_cast<TK_UDVector*>(vec);
  TK_RArray* values = vv ? vv->Values() : nullptr;
  TN_DArray kept;
  if (values && TK_RArray::ElemType(values).TypeCode == K_isDouble)
    K_OrdinaryValues(static_cast<const double*>(values->FirstElemPtr()), values->ALength(), kept);
  const int32_t nk = kept.Length();
  // the scale's bounds as the page has them
  TN_DArray bounds;
  TK_RArray* given = JWHRefArr(r->RangeValues);
  auto stored = [&] {
    if (!given || TK_RArray::ElemType(given).TypeCode != K_isDouble) return;
    bounds.SetLength(given->ALength());
    for (int32_t i = 0; i < given->ALength(); ++i) std::memcpy(&bounds.data()[i], given->ElemPtr(i), 8);
  };
  const int32_t type = r->AutoRangeVals ? -1 : r->AutoRangeType;
  if (type == 0) {
    K_EqualCountBreaks(kept, r->RangeCount, r->RangePrec, bounds);
  } else if (type == 1) {
    // The breaks are computed on a copy, because kept is read again below for the smallest and
    // largest value.
    TN_DArray work;
    work.SetLength(nk);
    if (nk) std::memcpy(work.data(), kept.data(), size_t(nk) * 8);
    K_BuildNaturalBreaks(work, r->RangeCount, r->RangePrec, bounds);
  } else if (type == 2 && r->RangeCount > 0) {
    double vmin = r->VMin, vmax = r->VMax;
    if (nk > 0) {
      const auto [mn, mx] = std::minmax_element(kept.data(), kept.data() + nk);
      // Limits from the record count only when AutoMinMax is set and they differ; otherwise both
      // come from the data. A limit equal to K_SVLowerBound stands for "not given" and is taken
      // from the data alone. With only the upper limit given as 100 and values from 3 to 80, the
      // range is 3 to 100.
      if (!(r->AutoMinMax && vmin != vmax)) {
        vmin = *mn;
        vmax = *mx;
      } else {
        if (vmin == K_SVLowerBound) vmin = *mn;
        if (vmax == K_SVLowerBound) vmax = *mx;
      }
    }
    K_SplitRangeByCount(r->RangeCount, r->RangePrec, bounds, vmin, vmax);
  } else {
    stored();
  }
  const int32_t nb = bounds.Length();
  const double* b = bounds.data();
  // all the values in one class of several
  if (nb > 0 && nk > 1) {
    const auto [mn, mx] = std::minmax_element(kept.data(), kept.data() + nk);
    // The class number is the count of bounds not above the value, so a value equal to a bound
    // belongs to the class above it. With bounds 10 and 20, values from 12 to 18 both give 1 and
    // the warning is sent. Equal values are left out by *mn < *mx, as no scale could separate
    // them.
    const int32_t k = int32_t(std::upper_bound(b, b + nb, *mn) - b);
    if (*mn < *mx && k == int32_t(std::upper_bound(b, b + nb, *mx) - b))
      AddMessage(p3::Ru("ПРЕДУПРЕЖДЕНИЕ: шкала показателя ") + name +
                     p3::Ru(" относит все его значения к одному классу: границы ") + p3::Format("%g", b[0]) +
                     p3::Ru(" .. ") + p3::Format("%g", b[nb - 1]) + p3::Ru(", значения ") + p3::Format("%g", *mn) +
                     p3::Ru(" .. ") + p3::Format("%g", *mx),
                 1);
  }
  const int32_t decimals = type == 0 || type == 1 ? K_BoundDecimals(b, nb, r->RangePrec) : std::max(r->RangePrec, 0);
  // A format given in the record takes precedence over the computed number of decimals.
  const std::string fmt = r->RangeFormat.empty() ? "%." + std::to_string(decimals) + "f" : r->RangeFormat.str();
  // the limits in legend order, as the texts "< b0", "b0 - b1", ... show them
  std::vector<std::string> limits;
  for (int32_t i = 0; i < nb; ++i) limits.push_back(p3::Format(fmt, b[i]));
  std::string same;
  // Neighbours are enough to compare, since the limits follow each other in order. Bounds 1.6 and
  // 2.4 at no decimals both read "2", which gives "2 - 2".
  for (size_t i = 1; i < limits.size() && same.empty(); ++i)
    if (limits[i] == limits[i - 1]) same = limits[i - 1] + " - " + limits[i];
  // texts of the record stand on the page only when they are given
  TK_RArray* texts = r->AutoRangeCapts ? JWHRefArr(r->RangeCaptions) : nullptr;
  // Given captions are compared pair by pair, because equal ones need not stand next to each
  // other. This is done only when the limits themselves have shown no repeat.
  if (same.empty() && texts && TK_RArray::ElemType(texts).TypeCode == K_isString)
    for (int32_t i = 0, n = texts->ALength(); i < n && same.empty(); ++i)
      for (int32_t j = i + 1; j < n && same.empty(); ++j)
        if (JWArrStr(texts, i) == JWArrStr(texts, j)) same = JWArrStr(texts, i);
  if (same.empty()) return;
  AddMessage(p3::Ru("ПРЕДУПРЕЖДЕНИЕ: в легенде показателя ") + name + p3::Ru(" одинаковые границы \"") + same +
                 p3::Ru("\": точность шкалы (#ScalePrecision) ") + std::to_string(r->RangePrec) +
                 p3::Ru(" мала для её границ"),
             1);
}

int32_t TK_WebSiteBuilder1::WriteCartWin(TN_UDBase* win, int32_t arch, const std::string& def) {
  TN_UDBase* layer = win->DirChild(0);
  if (!layer || TN_UDBase::CI(layer) != K_UDQzWCartLayerCI) return -1;
  int32_t ind;
  if (!AddJSObj(win, AD.Archs[size_t(arch)].Name, false, ind)) return ind;
  {
    TK_QzJSObj& e = Table[size_t(ind)];
    if (e.Slots[0].Name.empty()) {
      e.BaseName = BaseNameOf(win, def);
      NameEntry(ind, "TVM_");
    }
    e.Pending = false;
  }
  const std::string base = Table[size_t(ind)].BaseName;
  AD.Cur = arch;
  // The vector and its attributes share one default base name; the prefixes TVD_ and TVA_ keep the
  // final names apart.
  const int32_t vi = WriteTVD(K_QzGetRefField(layer, 24), base + "0");
  AD.Cur = arch;
  const int32_t ai = WriteTVA(K_QzGetRefField(layer, 28), base + "0");
  AD.Cur = arch;
  WarnSameLegendTexts(K_QzGetRefField(layer, 24), K_QzGetRefField(layer, 28));
  const int32_t mi = WriteTMap(K_QzGetRefField(win, 28));
  TN_UDBase* corr = K_QzGetRefField(layer, 4);
  const int32_t pi = corr ? WriteProjection(corr) : -1;
  AD.Cur = arch;
  TK_JSObj& s = Table[size_t(ind)].Slots[0];
  AddObjRef(s, vi);
  AddObjRef(s, ai);
  // The window refers to the map's first two views. When the map has only one, slot 1 has no name:
  // AddObjRef passes over it and the script gets an empty string in its place.
  AddObjRef(s, mi, 0);
  AddObjRef(s, mi, 1);
  AddObjRef(s, pi);
  auto nm = [this](int32_t i, int sl = 0) { return i >= 0 ? Table[size_t(i)].Slots[sl].Name : std::string(); };
  const std::string winId = K_QzGetStrField(win, 16);
  CheckVWinName(winId, p3::Ru(" для объекта ") + JWAliasOrName(win));
  const std::string h1 = K_QzGetStrField(layer, 8), h2 = K_QzGetStrField(layer, 12);
  const std::string psRef = StrRef(K_QzGetStrField(win, 32), arch, s);
  const std::string h1Ref = h1.empty() ? "-1" : StrRef(h1, arch, s);
  const std::string h2Ref = h2.empty() ? "-1" : StrRef(h2, arch, s);
  auto& L = AD.Archs[size_t(arch)].Lines;
  // Each cartogram window creates its own tvms just before the call that uses it. The lines up to
  // that call must stay together, as several windows can share an archive and each sets the same
  // variable anew. All other objects have been written by now, so nothing comes between.
  L.push_back("var tvms = new TVMS();");
  // The column and row numbers matter only when there is a first heading, and a zero is left out
  // so that the library keeps its own value. Without the heading the legend part is hidden.
  if (!h1.empty()) {
    if (const int32_t n = K_QzGetIntField(layer, 16)) L.push_back("tvms.LEColNum=" + std::to_string(n));
    if (const int32_t n = K_QzGetIntField(layer, 20)) L.push_back("tvms.LERowNum=" + std::to_string(n));
  } else {
    L.push_back("tvms.LEHide=true;");
  }
  L.push_back("TUC(TVM1," + JWQ(s.Name) + ",-1,");
  L.push_back(K_JSQuote(winId) + ",");
  L.push_back(psRef + ",");
  L.push_back(h1Ref + ",");
  L.push_back(h2Ref + ",");
  L.push_back(JWQ(nm(vi)) + "," + JWQ(nm(ai)) + ",");
  L.push_back("\"\",[" + JWQ(nm(mi, 0)) + "," + JWQ(nm(mi, 1)) + "],");
  L.push_back(JWQ(nm(pi)) + ",");
  L.push_back("[" + GetDeps(s) + "],tvms);");
  return ind;
}

int32_t TK_WebSiteBuilder1::WriteCartGroup(TN_UDBase* grp, int32_t arch, const std::string& def) {
  int32_t ind;
  if (!AddJSObj(grp, AD.Archs[size_t(arch)].Name, false, ind)) return ind;
  {
    TK_QzJSObj& e = Table[size_t(ind)];
    if (e.Slots[0].Name.empty()) {
      e.BaseName = BaseNameOf(grp, def);
      NameEntry(ind, "TVGM_");
    }
    e.Pending = false;
  }
  const std::string base = Table[size_t(ind)].BaseName;
  TN_UDBase* from = grp;
  // The cartograms may lie directly under the group or one level lower. If the first child is not
  // a cartogram window, it is taken as the container whose children are searched.
  if (grp->DirLength() > 0 && K_GetTIBLOSysType(grp->DirChild(0)) != K_msdWebCartWins) from = grp->DirChild(0);
  std::vector<std::string> names;
  for (int i = 0, n = from ? from->DirLength() : 0; i < n; ++i) {
    TN_UDBase* c = from->DirChild(i);
    if (K_GetTIBLOSysType(c) != K_msdWebCartWins) continue;
    // The windows are written into the group's own archive and before its line, which lists their
    // names. One that cannot be written is left out of that list.
    const int32_t ci = WriteCartWin(c, arch, base + std::to_string(i));
    if (ci < 0) continue;
    names.push_back(Table[size_t(ci)].Slots[0].Name);
    AddObjRef(Table[size_t(ind)].Slots[0], ci);
  }
  AD.Cur = arch;
  const std::string winId = K_QzGetStrField(grp, 16);
  CheckVWinName(winId, p3::Ru(" для объекта ") + JWAliasOrName(grp));
  TK_JSObj& s = Table[size_t(ind)].Slots[0];
  AD.Archs[size_t(arch)].Lines.push_back("TUC(TVGM," + JWQ(s.Name) + ",-1," + K_JSQuote(winId) + ",[" +
                                         JWQuoted(names) + "]," + K_JSQuote(K_QzGetStrField(grp, 28)) + ",[" +
                                         GetDeps(s) + "]);");
  return ind;
}

// ---- layout script ----
void TK_WebSiteBuilder1::WriteLayoutScript() {
  // The list is read in order: a window, then the frames that belong to it. Frames of one frame
  // set are collected, and close() writes them as one cluster when the next window, another frame
  // set or the end is reached. Archive 0 must exist by then.
  auto& L = AD.Archs[0].Lines;
  L.push_back("GTVWM = new TVWLayout();");
  std::string lastWin, clusterName;
  TN_UDBase* clusterSet = nullptr;
  TN_UDBase* lastWinObj = nullptr;
  std::vector<std::string> frames;
  auto close = [&] {
    if (!clusterSet) return;
    L.push_back("TUC(TWClaster," + JWQ(clusterName) + ",-1,[" + JWQuoted(frames) + "]).MDoc=");
    L.push_back("function(UW){");
    std::string capt = lastWinObj ? JWAliasOrName(lastWinObj) : std::string();
    L.push_back("return '<html><title>" + JWEscape(capt, '\'') +
                "</title>'+\"<script>\"+GetSyncUWFuncs+GetGWScript+\"</script>\"+");
    p3::TStringList html;
    if (auto* fs = dynamic_cast<TK_UDQzVWFrameSet*>(clusterSet)) fs->AddFrameHTML(html, false);
    for (int i = 0; i < html.Count(); ++i) {
      // The page is written as a sum of string literals. All lines but the last are in single
      // quotes; the last is in double quotes and also ends the page and the function. The quote
      // given to JWEscape has to follow the same choice.
      std::string line = html[i];
      const bool last = i == html.Count() - 1;
      if (i == 0) {
        // The last character of the first line, its ">", is removed and added again behind the
        // event attributes. A line ending in "rows=1>" is written as 'rows=1
        // '+TVObjBodyEvents+'>'.
        if (!line.empty()) line.pop_back();
        line = JWEscape(line, last ? '"' : '\'') + " '+TVObjBodyEvents+'>";
      } else {
        line = JWEscape(line, last ? '"' : '\'');
      }
      if (!last) L.push_back("'" + line + "'+");
      else L.push_back("\"" + line + "</html>\"}");
    }
    clusterSet = nullptr;
    frames.clear();
  };
  for (int i = 0; i < winNames_.Count(); ++i) {
    TN_UDBase* o = static_cast<TN_UDBase*>(winNames_.Objects(i));
    const std::string name = winNames_[i];
    if (TN_UDBase::CI(o) == K_UDQzVWindowCI) {
      // The cluster must be written before lastWinObj changes, because its page title is the name
      // of the window it belongs to.
      close();
      lastWin = name;
      lastWinObj = o;
      int flags = 0;
      const uint8_t o1 = K_QzGetByteField(o, 20), o2 = K_QzGetByteField(o, 21), o3 = K_QzGetByteField(o, 22);
      // Three bytes are packed into one number: six bits from the first, two from the second at
      // bit 8 and one from the third at bit 12. Bytes 5, 2 and 1 give 0x1205.
      flags |= o1 & 0x3F;
      flags |= (o2 & 3) << 8;
      flags |= (o3 & 1) << 12;
      auto num = [&](int32_t off) {
        // When the field is not found by its kind, the float is read from the record at the
        // offset, provided the record is long enough. If that fails too, the value stays 0 and is
        // written as "0.00".
        void* p = K_QzRecField(o, off, TK_QzFieldKind::Int);
        float f = 0;
        if (p) std::memcpy(&f, p, 4);
        if (!p) {
          if (auto* ra = dynamic_cast<TK_UDRArray*>(o); ra && ra->R && ra->R->ElemSize >= off + 4)
            std::memcpy(&f, static_cast<char*>(ra->R->ElemPtr(0)) + off, 4);
        }
        return std::isfinite(f) ? p3::Format("%.2f", double(f)) : K_JSNumber(double(f));
      };
      static const char* hex = "0123456789abcdef";
      std::string hx;
      // The second condition makes the loop run once for zero, so the script gets 0x0 rather than
      // a bare prefix.
      for (int v = flags; v || hx.empty(); v >>= 4) hx.insert(hx.begin(), hex[v & 15]);
      L.push_back("GTVWM.AddVWindow(0," + K_JSQuote(name) + "," + num(4) + "," + num(8) + "," + num(12) + "," +
                  num(16) + ",0x" + hx + ");");
      continue;
    }
    // The two lists run in parallel: for a frame, winNames_ holds its frame set and winNames2_ the
    // frame itself at the same index.
    TN_UDBase* frame = i < winNames2_.Count() ? static_cast<TN_UDBase*>(winNames2_.Objects(i)) : nullptr;
    if (clusterSet && clusterSet != o) close();
    if (!clusterSet) {
      clusterSet = o;
      std::string on = o ? o->ObjName.str() : std::string();
      // The first three characters of the frame set's name are replaced by "WC", so "abcMain"
      // gives "WCMain". A name of three characters or fewer gives just "WC".
      clusterName = "WC" + (on.size() > 3 ? on.substr(3) : std::string());
    }
    frames.push_back(name);
    const bool def = frame && TN_UDBase::CI(frame) == K_UDQzVWFrameCI && (K_QzGetByteField(frame, 12) & 4);
    L.push_back("GTVWM.AddVFrame(0," + K_JSQuote(name) + "," + K_JSQuote(lastWin) + "," + K_JSQuote(clusterName) +
                (def ? ",1" : "") + ");");
  }
  close();
}

void TK_WebSiteBuilder1::WriteStringTable() {
  // Neighbouring positions with the same owner are written as one block starting at its first
  // position. Owners 0, 0, 1, 0 give blocks at 0 and 3 for AD0 and at 2 for AD1. The blocks go to
  // the front of each archive, so the texts are there before the objects that use them. This must
  // run after the last StrRef call.
  std::vector<std::vector<std::string>> pre(AD.Archs.size());
  size_t i = 0;
  while (i < strTable_.size()) {
    const int32_t k = strArch_[i];
    size_t j = i;
    while (j < strTable_.size() && strArch_[j] == k) ++j;
    auto& p = pre[size_t(k)];
    p.push_back("AddToCA(" + std::to_string(i) + ",");
    for (size_t t = i; t < j; ++t) p.push_back(K_JSQuote1(strTable_[t]) + (t + 1 < j ? "," : ""));
    p.push_back(");");
    i = j;
  }
  for (size_t k = 0; k < AD.Archs.size(); ++k)
    if (!pre[k].empty()) AD.Archs[k].Lines.insert(AD.Archs[k].Lines.begin(), pre[k].begin(), pre[k].end());
}

int32_t TK_WebSiteBuilder1::CountJSObjects(TN_UDBase* PubObj, TN_UDBase* ShownObj, std::string_view VWinName) {
  TN_UDBase* const layout = layout_;
  // Counting is a complete build whose result is thrown away. counting_ lifts the table limit and
  // keeps files from being read or copied, and the empty layout leaves out the layout script and
  // the window-name warnings. The guard puts both back even when the build raises an exception.
  counting_ = true;
  layout_ = nullptr;
  p3::ScopeExit restore([&] {
    counting_ = false;
    layout_ = layout;
  });
  BuildJSArchives(PubObj, ShownObj, VWinName);
  // The count is taken before ClearBuild empties the table.
  const int32_t n = int32_t(Table.size());
  ClearBuild();
  return n;
}

std::string TK_WebSiteBuilder1::BuildJSArchives(TN_UDBase* PubObj, TN_UDBase* ShownObj, std::string_view VWinName) {
  ClearBuild();
  // Markers go back to zero on every way out, exceptions included, so the tree keeps no trace of
  // the build. Table and the archives stay for the caller.
  p3::ScopeExit unmark([this] {
    for (TN_UDBase* o : marked_) o->SetMarker(0);
    marked_.clear();
  });
  // Archive 0 of AD has to come first, because the layout script, the published object and the
  // closing Show lines all write to index 0. In the same way AC gets its first archive before any
  // window asks for a space.
  AD.NewArch();
  if (layout_) WriteLayoutScript();
  AC.NewArch();
  const bool isTree = K_GetTIBLOSysType(PubObj) == K_msdWebVTreeWins;
  // A published tree is written directly, not through AddObject, which would put it into a new
  // archive instead of archive 0.
  const int32_t r = isTree ? WriteTreeWin(PubObj, 0, ShownObj, std::string(), true)
                           : AddObject(PubObj, 0, ShownObj, std::string());
  if (r < 0) return p3::Ru("Не удалось опубликовать объект \"") + JWAliasOrName(PubObj) + "\"";
  const bool isGroup = dynamic_cast<TK_UDQzWWinGroup*>(PubObj) != nullptr;
  auto show = [&](int32_t i, bool group) {
    AD.Archs[0].Lines.push_back("AU." + Table[size_t(i)].Slots[0].Name + ".Show(GTVWM" +
                                (group ? std::string() : "," + K_JSQuote(VWinName)) + ")");
  };
  show(r, isGroup);
  // The shown object gets a Show line only if this build has written it: it must be registered, no
  // longer pending, and named. One that lies outside the published object is passed over silently.
  if (ShownObj && ShownObj != PubObj) {
    const int32_t m = ShownObj->GetMarker();
    if (m > 0 && m <= int32_t(Table.size()) && !Table[size_t(m - 1)].Pending &&
        !Table[size_t(m - 1)].Slots[0].Name.empty())
      show(m - 1, dynamic_cast<TK_UDQzWWinGroup*>(ShownObj) != nullptr);
  }
  // Runs last among the writers, when the texts and their owners are final.
  WriteStringTable();
  StartArchs = {"AD0", "AC0"};
  if (AC.Archs.size() > 2) StartArchs.push_back("AC1");
  if (AM.Archs.size() > 1) StartArchs.push_back("AM0");
  if (AM.Archs.size() > 2) StartArchs.push_back("AM1");
  return {};
}
