// Path tokens, path walks from an object, cached paths, path cursors and
// reference nodes. All walks share K_UDPathTokenizer; a walk nested in
// another (resolving a reference node met on the way) keeps the outer one's
// tokenizer state.
#include "tree/paths.h"

#include "base/capacity.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "platform/scope_exit.h"
#include "platform/word_hash.h"
#include "tree/hooks.h"
#include "tree/name_index.h"
#include "tree/subtree_scan.h"

TN_UDBase* K_MainRootObj = nullptr;
TN_UDBase* K_ArchsRootObj = nullptr;
TN_UDBase* K_CurArchive = nullptr;
TK_Tokenizer* K_UDPathTokenizer = nullptr;
std::map<std::string, TK_UDCursor*, TK_CursorNameLess> K_UDCursorList;
TK_UDCursor* K_UDCursorDefault = nullptr;
TK_UDCursor* K_UDGlobalCursor = nullptr;

namespace {
// The environment frees the cursors at its end (K_UDFreeCursors); one made
// where no environment ends (a tool, a test, an archive loaded on its own)
// goes with the list, which the process owns. Defined after the list, so
// it runs while the list still stands.
struct TK_CursorListOwner {
  ~TK_CursorListOwner() { K_UDFreeCursors(); }
} g_cursorListOwner;
}  // namespace

const TN_UDClassRef TK_UDRef::ClassRef = {"TK_UDRef", &TK_UDRef::NewInstance};

namespace {
int g_exclOff = 0;


bool ParseInt(std::string_view s, int32_t& v) {
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && p == s.data() + s.size();
}

enum StepKind { skEnd, skToken, skField };

// Reads a quoted step whose opening quote the tokenizer has just passed and
// puts the tokenizer after its closing quote. Inside the quotes "" stands for
// a quote, a backslash doubled before a quote for one backslash (so a name
// may end in backslashes or hold one before a quote), \" for a quote as the
// tokenizer reads it; any other character stands for itself.
void ReadQuotedStep(TK_Tokenizer& t, std::string& token) {
  token.clear();
  const std::string& x = t.Text;
  const size_t end = size_t(std::max(t.TextLength, 0));
  size_t i = size_t(t.CPos - 1);  // 0-based: first character inside
  while (i < end) {
    char c = x[i];
    if (c == '"') {
      if (i + 1 < end && x[i + 1] == '"') {
        token += '"';
        i += 2;
        continue;
      }
      break;  // the closing quote
    }
    if (c == '\\' && i + 1 < end && x[i + 1] == '\\' && i + 2 < end && x[i + 2] == '"') {
      token += '\\';
      i += 2;  // the quote is read next
      continue;
    }
    if (c == '\\' && i + 1 < end && x[i + 1] == '"' && i + 2 < end) {
      token += '"';
      i += 2;
      continue;
    }
    token += c;
    ++i;
  }
  t.BracketPending = false;
  t.FieldDelimPending = false;
  t.CPos = int32_t(std::min(i, end) + 2);  // after the closing quote
}

// Next step of a path. skField: a "!" came first; excl is its position and
// the tokenizer stands after it. start: where the step's token begins.
// quoted: the step was written in quotes (a name taken as it stands).
StepKind NextStep(TK_Tokenizer& t, std::string& token, int& start, int& excl, bool& quoted, std::string& sel) {
  quoted = false;
  sel.clear();
  int p0 = t.CPos;
  bool more = t.HasMoreTokens();
  excl = 0;
  if (g_exclOff == 0)
    for (int p = p0; p < t.CPos && p <= t.TextLength; ++p)
      if (t.Text[size_t(p - 1)] == '!') { excl = p; break; }
  if (excl) {
    t.SetPos(excl + 1);
    start = excl + 1;
    return skField;
  }
  if (!more) return skEnd;
  start = t.BracketPending ? t.CPos - 1 : t.CPos;
  if (t.BracketPending && t.CPos >= 2 && t.Text[size_t(t.CPos - 2)] == '"') {
    quoted = true;
    ReadQuotedStep(t, token);
    // a selector may follow a quoted name ("name"|entry, "name"#code, "name"&tag)
    if (t.CPos <= t.TextLength && std::string_view("|#&").find(t.Text[size_t(t.CPos - 1)]) != std::string_view::npos)
      t.NextToken(false, sel);
    else
      return skToken;
  } else {
    t.NextToken(false, token);
  }
  // a "!" that ended the token is seen again by the next step
  if (g_exclOff == 0 && t.CPos - 1 <= t.TextLength && t.GetDelimiterChar() == '!' &&
      t.Text[size_t(t.CPos - 2)] == '!')
    t.SetPos(t.CPos - 1);
  return skToken;
}

// The entry of a step: a quoted step is a name as it stands, a bare one a token.
bool StepEntry(TN_UDBase* cur, const std::string& token, bool quoted, const std::string& sel, TN_DirEntryPar& e,
               int nameMode) {
  if (!quoted) return cur->GetDEByToken(token, e, nameMode);
  int idx = cur->IndexOfChildObjName(token, nameMode);
  if (!sel.empty() && sel.size() > 1) {
    // the entry of that name whose entry name, code or class the selector names
    const char kind = sel[0];
    const std::string_view what = std::string_view(sel).substr(1);
    int ci = -1;
    int32_t code = 0;
    if (kind == '&' && (ci = K_GetUDClassIndByTag(what)) < 0) return false;
    if (kind == '#' && !ParseInt(what, code)) return false;
    for (; idx >= 0; idx = cur->IndexOfChildObjName(token, nameMode, idx + 1)) {
      bool match = kind == '|' ? cur->GetDEName(idx) == what
                 : kind == '#' ? cur->GetDEField(idx, K_DEFieldCode) == code
                               : TN_UDBase::CI(cur->DirChild(idx)) == ci;
      if (match) break;
    }
  } else if (sel == "&") {
    return false;
  }
  if (idx < 0) return false;
  e = cur->GetDirEntry(idx);
  e.Child = cur->DirChild(idx);
  return true;
}

// Guards climbs along owners against owner cycles.
struct ClimbGuard {
  std::unordered_set<const TN_UDBase*> seen;
  bool Seen(const TN_UDBase* o) { return !seen.insert(o).second; }
};
}  // namespace


TK_Tokenizer& K_UDPathTok() {
  if (!K_UDPathTokenizer) {
    K_UDPathTokenizer = new TK_Tokenizer({}, g_exclOff ? "\\:" : "\\:!", "\"\"");
    K_UDPathTokenizer->DoubledQuotes = true;
  }
  return *K_UDPathTokenizer;
}

void K_UDPathExclMarkOff() {
  if (++g_exclOff == 1) K_UDPathTok().SetDelimiters("\\:");
}

void K_UDPathExclMarkOn() {
  if (g_exclOff > 0 && --g_exclOff == 0) K_UDPathTok().SetDelimiters("\\:!");
}

std::string K_QuotePathName(std::string_view name) {
  bool quote = name.empty() || name == "..";
  for (char c : name)
    if (static_cast<unsigned char>(c) <= ' ' || c == '"' || c == '\\' || c == ':' || c == '!' || c == '|' ||
        c == '#' || c == '&' || c == '%')
      quote = true;
  if (!quote) return std::string(name);
  std::string r = "\"";
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    r += c;
    if (c == '"') r += '"';
    // a backslash before a quote (the name's or the closing one) is doubled,
    // else the quote would read as escaped
    if (c == '\\' && (i + 1 == name.size() || name[i + 1] == '"')) r += '\\';
  }
  r += '"';
  return r;
}

// ---------------- tokens and walks from an object ----------------

namespace {
bool NeedsEntryQuote(std::string_view name) {
  if (name.empty()) return false;  // the entry's selector or index stands for it
  if (name == ".." || std::string_view("%|#&").find(name[0]) != std::string_view::npos) return true;
  for (char c : name)
    if (static_cast<unsigned char>(c) <= ' ' || c == '"' || c == '\\' || c == ':' || c == '!') return true;
  return false;
}

// Whether an entry name reads back as the selector after "|": a bare token
// ends at a path delimiter, splits at its last "|", "#" or "&" and takes a
// quote for the start of a quoted part.
bool SelectorReadsBack(std::string_view name) {
  for (char c : name)
    if (static_cast<unsigned char>(c) <= ' ' || std::string_view("\\:!\"|#&").find(c) != std::string_view::npos)
      return false;
  return true;
}
}  // namespace

std::string K_BuildEntryPathToken(const TN_DirEntryPar& e, int nameMode) {
  TN_UDBase* parent = e.Parent;
  uint32_t pf = parent ? parent->ObjFlags : 0;
  bool firstOnly = parent && (pf & K_fpObjPathFirstOnly);
  std::string tok;
  bool quoted = false;
  if (!(pf & K_fpObjPathNoName) && e.Child) {
    if (!firstOnly || parent->IndexOfChildObjName(e.Child->ObjName.view(), 0) == e.DirIndex) {
      tok = e.Child->GetUName(nameMode);
      // names the bare token would misread are quoted; a "|", "#" or "&"
      // inside keeps its bare form with an empty selector (below)
      quoted = NeedsEntryQuote(tok);
      if (quoted) tok = K_QuotePathName(tok);
    }
  }
  bool sel = false;
  if (!(pf & K_fpObjPathNoSelector)) {
    // an entry name the selector cannot carry is left out: the entry's code,
    // its name or its index stands for the entry instead
    if (!e.DEName.empty() && SelectorReadsBack(e.DEName)) {
      if (!firstOnly || parent->IndexOfDEField(std::string_view(e.DEName), K_DEFieldName, 0) == e.DirIndex) {
        tok += "|" + e.DEName;
        sel = true;
      }
    } else if (e.DECode != 0) {
      if (!firstOnly || parent->IndexOfDECode(e.DECode) == e.DirIndex) {
        tok += "#" + std::to_string(e.DECode);
        sel = true;
      }
    }
  }
  // without a selector, a name another entry before it holds too would lead
  // there: the index stands for the entry
  if (!sel && nameMode == 0 && parent && e.Child && !tok.empty() &&
      parent->IndexOfChildObjName(e.Child->ObjName.view(), 0) != e.DirIndex)
    tok.clear();
  // a name holding a selector character reads back as a name with an empty selector
  if (!sel && !quoted && tok.find_first_of("|#&") != std::string::npos) tok += "|";
  if (tok.empty()) tok = "%" + std::to_string(e.DirIndex);
  return tok;
}

bool TN_UDBase::GetDEByToken(std::string_view token, TN_DirEntryPar& entry, int nameMode) {
  int idx = -1;
  if (nameMode != 0) {
    idx = IndexOfChildObjName(token, nameMode);
  } else if (!token.empty() && token[0] == '%') {
    int32_t i;
    if (ParseInt(token.substr(1), i) && i >= 0 && i <= DirHigh()) idx = i;
  } else if (!token.empty() && token[0] == '|') {
    idx = IndexOfDEField(token.substr(1), K_DEFieldName, 0);
  } else if (!token.empty() && token[0] == '#') {
    int32_t c;
    if (ParseInt(token.substr(1), c)) idx = IndexOfDEField(c, K_DEFieldCode, 0);
  } else if (!token.empty() && token[0] == '&') {
    int ci = K_GetUDClassIndByTag(token.substr(1));
    if (ci >= 0) idx = IndexOfChildType(ci);
  } else {
    size_t p = token.find_last_of("|#&");
    if (p == std::string_view::npos) {
      idx = IndexOfChildObjName(token, 0);
    } else {
      std::string_view name = token.substr(0, p), sel = token.substr(p + 1);
      char kind = token[p];
      if (sel.empty()) {
        if (kind == '&') return false;
        idx = IndexOfChildObjName(name, 0);
      } else {
        int ci = -1;
        int32_t code = 0;
        if (kind == '&' && (ci = K_GetUDClassIndByTag(sel)) < 0) return false;
        if (kind == '#' && !ParseInt(sel, code)) return false;
        for (int i = IndexOfChildObjName(name, 0); i >= 0; i = IndexOfChildObjName(name, 0, i + 1)) {
          bool match = kind == '|' ? GetDEName(i) == sel
                     : kind == '#' ? GetDEField(i, K_DEFieldCode) == code
                                   : CI(DirChild(i)) == ci;
          if (match) { idx = i; break; }
        }
      }
    }
  }
  if (idx < 0) return false;
  entry = GetDirEntry(idx);
  entry.Child = DirChild(idx);
  return true;
}

int TN_UDBase::GetDEByPath(std::string_view path, TN_DirEntryPar& entry, bool cont, int count, int nameMode) {
  TK_Tokenizer& t = K_UDPathTok();
  if (!cont) {
    t.SetSource(path);
    K_ClearDirEntry(entry);
    entry.Child = this;
  }
  std::string token;
  int start = 0, excl = 0;
  bool quoted = false;
  std::string sel;
  for (int steps = 0; count <= 0 || steps < count; ++steps) {
    StepKind k = NextStep(t, token, start, excl, quoted, sel);
    if (k == skEnd) break;
    if (k == skField) return excl;
    TN_UDBase* cur = entry.Child;
    if (!cur) {
      t.SetPos(start);
      return -start;
    }
    if (!quoted && token == "..") {
      entry.Child = cur->Owner;
      continue;
    }
    TN_DirEntryPar e;
    if (!StepEntry(cur, token, quoted, sel, e, nameMode)) {
      t.SetPos(start);
      return -start;
    }
    entry = std::move(e);
  }
  return std::min(t.CPos, t.TextLength + 1);
}

TN_UDBase* TN_UDBase::GetObjByPath(std::string_view path, int nameMode) {
  TN_DirEntryPar e;
  return GetDEByPath(path, e, false, 0, nameMode) < 0 ? nullptr : e.Child;
}

std::string TN_UDBase::SearchPathToObj(TN_UDBase* target, int nameMode) {
  if (!K_UDVisitedListActive()) {
    K_UDStartVisitedList();
    std::string r = SearchPathToObj(target, nameMode);
    K_UDFreeVisitedList();
    return r;
  }
  if (ClassFlags & K_MarkScanNodeBit) return {};
  K_UDAddVisited(this);
  const int n = DirLength();
  for (int i = 0; i < n; ++i) {
    if (target && GetDEChild(i) == target) {
      return K_QuotePathName(target->GetUName(nameMode));
    }
  }
  for (int i = 0; i < n; ++i) {
    TN_UDBase* c = GetDEChild(i);
    if (!c || (c->ClassFlags & K_MarkScanNodeBit)) continue;
    std::string r = c->SearchPathToObj(target, nameMode);
    if (r.empty()) continue;
    return K_QuotePathName(c->GetUName(nameMode)) + (r[0] == '!' ? "" : "\\") + r;
  }
  return {};
}

std::string TN_UDBase::GetPathFromRoot(TN_UDBase* root, int nameMode, int flags) {
  if (root && (flags & 1)) {
    uint16_t& sf = K_UDScanFlags;
    if (!(flags & 2)) sf &= uint16_t(~K_udsfDefault);
    if ((flags & 2) && (flags & 4)) sf |= K_udsfPathSearch;
    K_UDStartVisitedList();
    std::string r = root->SearchPathToObj(this, nameMode);
    K_UDFreeVisitedList();
    sf |= K_udsfDefault;
    sf &= uint16_t(~K_udsfPathSearch);
    return r;
  }
  std::vector<std::string> names;  // from this object upwards
  std::string prefix;
  bool error = false;
  ClimbGuard guard;
  TN_UDBase* cur = this;
  while (cur != root) {
    if (!root && !cur->RefPath.empty()) {
      prefix = cur->RefPath.str();
      break;
    }
    if (root && cur == K_MainRootObj && !cur->RefPath.empty()) {
      if (flags & 0x10) {
        K_UDStartVisitedList();
        std::string r = root->SearchPathToObj(this, nameMode);
        K_UDFreeVisitedList();
        if (!r.empty()) return r;
      }
      if (flags & 8) return {};
      prefix = cur->RefPath.str();
      break;
    }
    names.push_back(cur->GetUName(nameMode));
    if (!cur->Owner || guard.Seen(cur)) {
      error = true;
      break;
    }
    cur = cur->Owner;
  }
  std::string joined;
  for (size_t k = names.size(); k-- > 0;) {
    joined += K_QuotePathName(names[k]);
    if (k) joined += '\\';
  }
  std::string r;
  if (prefix.empty() || joined.empty()) r = prefix + joined;
  else if (prefix.back() == ':' || prefix.back() == '\\') r = prefix + joined;
  else r = prefix + "\\" + joined;
  if (error) {
    std::string where = K_MainRootObj ? K_MainRootObj->SearchPathToObj(cur, 0) : std::string();
    const std::string text = "Absent owner found to object " + where;
    if (const auto& show = K_UDErrorHooks().ShowError) show(text);
    else std::fprintf(stderr, "%s\n", text.c_str());
    return r;
  }
  if (!r.empty() && r.back() == '\\') p3::RaiseAssertion(("Trailing path delimiter is found -> " + r).c_str(), __FILE__, __LINE__);
  return r;
}

std::string TN_UDBase::BuildRefPath() {
  if (!RefPath.empty()) return RefPath.str();
  // climb to the first owner with a cached path, then build downwards
  std::vector<TN_UDBase*> chain;
  ClimbGuard guard;
  TN_UDBase* top = this;
  while (top->RefPath.empty() && top->Owner && top->Owner->IndexOfChild(top) >= 0 && !guard.Seen(top)) {
    chain.push_back(top);
    top = top->Owner;
  }
  if (top->RefPath.empty()) {
    TK_UDCursor* g = K_UDGlobalCursor ? K_UDGlobalCursor : K_UDCursorGet("@:");
    top->RefPath = p3::HString(g ? g->GetCursorPath(K_UDCursorGetRootPath(g, top)) : std::string("@:"));
  }
  for (size_t k = chain.size(); k-- > 0;) {
    TN_UDBase* o = chain[k];
    TN_UDBase* own = o->Owner;
    o->RefPath = p3::HString(own->RefPath.str() + "\\" + K_BuildEntryPathToken(own->GetDirEntry(own->IndexOfChild(o)), 0));
  }
  return RefPath.str();
}

void K_ClearRefPathUp(TN_UDBase* obj, TN_UDBase* stop) {
  if (!obj) return;
  if (obj != K_MainRootObj) obj->RefPath = p3::HString();
  TN_UDBase* o = obj->Owner;
  while (o && o != stop && !o->RefPath.empty() && o != K_MainRootObj) {
    o->RefPath = p3::HString();
    o = o->Owner;
  }
}

// ---------------- reference nodes ----------------

TK_UDRef::TK_UDRef() {
  ClassFlags = (ClassFlags & ~K_UDClassCodeMask) | K_UDRefCI;
  ImgInd = 49;
}

void TK_UDRef::CopyFields(const TN_UDBase* src) {
  CopyBaseFields(src);
  if (src) RefPath = src->RefPath;
}

TK_UDRef* K_MakeRefNode(TN_UDBase* obj) {
  auto* r = new TK_UDRef;
  if (!obj) return r;
  r->RefPath = obj->RefPath;
  r->ObjName = obj->ObjName;
  r->ObjAliase = obj->ObjAliase;
  r->RefInd = obj->RefInd;
  r->ObjInfo = obj->ObjInfo;
  if (K_UDOperateFlag(7)) r->Marker = obj->Marker;
  if (K_UDOperateFlag(5)) r->ObjAliase = r->RefPath;
  return r;
}

TN_UDBase* K_ResolveRefByPath(TN_UDBase* node) {
  if (!node) return nullptr;
  TN_UDBase* obj = K_UDCursorGetObjNoResolve(node->RefPath.view());
  if (obj && obj != node) {
    TN_UDBase::ReleaseRef(node, nullptr);
    return obj;
  }
  node->RefInd = 0;
  return node;
}

TN_UDBase* TN_UDBase::ResolveChildRef(int index) {
  TN_UDBase* c = GetDEChild(index);
  if (!c) return nullptr;
  if (c->CI() == K_UDRefCI && !K_UDOperateFlag(0)) {
    TN_UDBase* obj = K_UDCursorGetObjNoResolve(c->RefPath.view());
    if (obj && obj != c) {
      // the cell takes the object (counted, its owner kept) and lets the node go
      TN_UDBusy busy(this);
      TN_UDBase* own = obj->Owner;
      PutDEChild(index, obj);
      obj->Owner = own;
      ReleaseRef(c, this);
      return obj;
    }
    c->RefInd = 0;
    return c;
  }
  if (!c->Owner && !(ObjFlags & K_fpObjNoOwnerAdopt)) c->Owner = this;
  return c;
}

// ---------------- cursors ----------------

TK_UDCursor::TK_UDCursor(std::string_view name, int nameMode, TN_UDBase* root) : NameMode(nameMode) {
  std::string nm(name);
  if (K_UDCursorList.count(nm))
    for (int k = 0;; ++k) {
      std::string cand = nm + std::to_string(k);
      if (!K_UDCursorList.count(cand)) { nm = cand; break; }
    }
  name_ = nm;
  K_UDCursorList[nm] = this;
  PathStack.reserve(5);
  K_UDCursorSetRootObj(this, root);
  if (name_ == "@" && !K_UDGlobalCursor) K_UDGlobalCursor = this;
}

TK_UDCursor::~TK_UDCursor() {
  auto it = K_UDCursorList.find(name_);
  if (it != K_UDCursorList.end() && it->second == this) K_UDCursorList.erase(it);
  if (K_UDGlobalCursor == this) K_UDGlobalCursor = nullptr;
  if (K_UDCursorDefault == this) K_UDCursorDefault = nullptr;
}

TN_UDBase* TK_UDCursor::LevelObj(int level) const {
  if (level < 0) return RootObj;
  return size_t(level) < PathStack.size() ? PathStack[size_t(level)].Child : nullptr;
}

TN_DirEntryPar TK_UDCursor::LevelEntry(int level) const {
  if (level >= 0 && size_t(level) < PathStack.size()) return PathStack[size_t(level)];
  TN_DirEntryPar e;
  e.Child = RootObj;
  e.DirIndex = -1;
  return e;
}

bool TK_UDCursor::Walk(bool fromText, std::string_view path) {
  TK_Tokenizer& t = K_UDPathTok();
  if (!fromText) t.SetSource(path);
  Moved = false;
  Rest.clear();
  FailedLevel = -1;
  FailedObj = nullptr;
  int cl = CurLevel;
  if (t.CPos <= t.TextLength && t.Text[size_t(t.CPos - 1)] == '\\') {
    cl = BaseLevel < 0 ? -1 : BaseLevel;
    Moved = true;
  }
  std::string token;
  int start = 0, excl = 0;
  bool ok = true, quoted = false;
  std::string sel;
  for (;;) {
    StepKind k = NextStep(t, token, start, excl, quoted, sel);
    if (k == skEnd) break;
    if (k == skField) {
      Rest = t.Text.substr(size_t(excl));
      break;
    }
    TokenPos = start;
    if (!quoted && token == "..") {
      Moved = true;
      if (cl - 1 < BaseLevel) {
        ok = false;
        FailedLevel = cl;
        t.SetPos(start);
        Rest = t.Text.substr(size_t(start - 1));
        break;
      }
      --cl;
      continue;
    }
    TN_UDBase* cur = LevelObj(cl);
    TN_DirEntryPar e;
    if (!cur || !StepEntry(cur, token, quoted, sel, e, NameMode)) {
      ok = false;
      FailedLevel = cl + 1;
      FailedObj = cur;
      t.SetPos(start);
      Rest = t.Text.substr(size_t(start - 1));
      break;
    }
    ++cl;
    if (PathStack.size() <= size_t(cl)) {
      int cap = int(PathStack.capacity());
      if (K_NewCapacity(cl + 1, cap)) PathStack.reserve(size_t(cap));
      PathStack.resize(size_t(cl) + 1);
    }
    PathStack[size_t(cl)] = std::move(e);
  }
  CurLevel = cl;
  return ok;
}

bool TK_UDCursor::SetPath(std::string_view path) { return Walk(false, path); }
bool TK_UDCursor::SetPathCont() { return Walk(true, {}); }

namespace {
// The cursor's position across a walk that must not move it. Keepers in
// force are listed so that an object destroyed during the walk (a reference
// node let go) is taken out of the kept levels too.
struct CursorKeeper;
std::vector<CursorKeeper*> g_keepers;

// First stack element that names obj (as child or parent), or -1.
int FirstLevelNaming(const TK_DEArray& stack, const TN_UDBase* obj) {
  for (size_t k = 0; k < stack.size(); ++k)
    if (stack[k].Child == obj || stack[k].Parent == obj) return int(k);
  return -1;
}

struct CursorKeeper {
  TK_UDCursor* c;
  int level;
  bool copied;
  TK_DEArray stack;
  CursorKeeper(TK_UDCursor* cur, std::string_view text) : c(cur), level(cur->CurLevel) {
    // only a walk through the base or back along ".." can overwrite kept levels
    copied = (!text.empty() && text[0] == '\\') || text.find("..") != std::string_view::npos;
    if (copied) stack = cur->PathStack;
    g_keepers.push_back(this);
  }
  ~CursorKeeper() {
    g_keepers.erase(std::find(g_keepers.begin(), g_keepers.end(), this));
    if (copied) c->PathStack = std::move(stack);
    // never back onto a level the stack lost meanwhile
    c->CurLevel = std::max(c->BaseLevel, std::min(level, int(c->PathStack.size()) - 1));
  }
  CursorKeeper(const CursorKeeper&) = delete;
  CursorKeeper& operator=(const CursorKeeper&) = delete;
};

bool IsBaseText(std::string_view s) { return s.empty() || s == "\\"; }
}  // namespace

bool TK_UDCursor::GetDE(TN_DirEntryPar& entry, std::string_view path, bool keep) {
  if (keep && CurLevel >= 0) {
    entry = PathStack[size_t(CurLevel)];
    return true;
  }
  if (IsBaseText(path)) {
    entry = LevelEntry(BaseLevel);
    return true;
  }
  CursorKeeper kept(this, path);
  bool ok = Walk(false, path);
  if (ok) entry = LevelEntry(CurLevel);
  return ok;
}

bool TK_UDCursor::GetDECont(TN_DirEntryPar& entry) {
  TK_Tokenizer& t = K_UDPathTok();
  std::string_view rest;
  if (t.CPos >= 1 && t.CPos <= t.TextLength) rest = std::string_view(t.Text).substr(size_t(t.CPos - 1));
  if (IsBaseText(rest)) {
    entry = LevelEntry(BaseLevel);
    Rest.clear();
    return true;
  }
  CursorKeeper kept(this, rest);
  bool ok = Walk(true, {});
  if (ok) entry = LevelEntry(CurLevel);
  return ok;
}

TN_UDBase* TK_UDCursor::GetObj(std::string_view path, bool keep) {
  TN_DirEntryPar e;
  return GetDE(e, path, keep) ? e.Child : nullptr;
}

std::string TK_UDCursor::GetPath(int from, int to) const {
  if (from <= 0) from += CurLevel;
  if (to <= 0) to += CurLevel;
  from = std::max(std::min(from, CurLevel), BaseLevel);
  to = std::max(std::min(to, CurLevel), BaseLevel);
  std::string r;
  if (from <= BaseLevel) {
    r = "\\";
    from = BaseLevel + 1;
  }
  for (int l = from; l <= to; ++l) r += K_BuildEntryPathToken(PathStack[size_t(l)], NameMode) + "\\";
  return r;
}

std::string TK_UDCursor::GetFullPath() const {
  std::string r = "\\";
  for (int l = 0; l <= BaseLevel && size_t(l) < PathStack.size(); ++l)
    r += K_BuildEntryPathToken(PathStack[size_t(l)], NameMode) + "\\";
  return r;
}

void K_UDCursorsForgetObj(const TN_UDBase* obj) {
  if (!obj) return;
  for (auto& [name, c] : K_UDCursorList) {
    int k = c->RootObj == obj ? -1 : FirstLevelNaming(c->PathStack, obj);
    if (c->RootObj != obj && k < 0) continue;
    if (k <= c->BaseLevel) {
      // the root or the base is gone: the cursor names nothing until it is
      // put on a root again; one that stood on a global root takes that
      // root's successor when it is next named
      TN_UDBase** follow = c->RootObj == obj ? c->FollowRoot : nullptr;
      K_UDCursorSetRootObj(c, nullptr);
      c->FollowRoot = follow;
      for (CursorKeeper* kp : g_keepers)
        if (kp->c == c) {
          kp->stack.clear();
          kp->level = -1;
        }
      continue;
    }
    c->PathStack.resize(size_t(k));
    c->CurLevel = std::min(c->CurLevel, k - 1);
  }
  for (CursorKeeper* kp : g_keepers) {
    if (!kp->copied) continue;
    int k = FirstLevelNaming(kp->stack, obj);
    if (k < 0) continue;
    kp->stack.resize(size_t(k));
    kp->level = std::min(kp->level, k - 1);
  }
  for (TN_UDBase** g : {&K_MainRootObj, &K_ArchsRootObj, &K_CurArchive})
    if (*g == obj) *g = nullptr;
}

void K_UDCursorSetRootObj(TK_UDCursor* c, TN_UDBase* root) {
  if (!c) return;
  c->RootObj = root;
  c->FollowRoot = !root ? nullptr : root == K_MainRootObj ? &K_MainRootObj : root == K_ArchsRootObj ? &K_ArchsRootObj : nullptr;
  c->PathStack.clear();
  c->CurLevel = c->BaseLevel = -1;
  c->Moved = true;
}

TN_UDBase* K_UDCursorRootObj(const TK_UDCursor* c) { return c ? c->LevelObj(c->BaseLevel) : nullptr; }

namespace {
bool SetBase(TK_UDCursor* c, bool fromText, std::string_view path) {
  if (!c) return false;
  c->BaseLevel = -1;
  bool ok = fromText ? c->SetPathCont() : c->SetPath(path);
  if (ok) c->BaseLevel = c->CurLevel;
  return ok;
}
}  // namespace

bool K_UDCursorSetBase(TK_UDCursor* c, std::string_view path) { return SetBase(c, false, path); }

std::string K_UDCursorGetRootPath(const TK_UDCursor* c, TN_UDBase* obj) {
  if (!c || !obj || c->CurLevel < 0) return {};
  return obj->GetPathFromRoot(c->LevelObj(c->CurLevel), c->NameMode, 8 | 0x10);
}

namespace {
// A cursor whose global root was destroyed goes onto the root that took its place.
TK_UDCursor* FollowGlobalRoot(TK_UDCursor* c) {
  if (c && !c->RootObj && c->FollowRoot && *c->FollowRoot) K_UDCursorSetRootObj(c, *c->FollowRoot);
  return c;
}

bool IsSystemCursorName(std::string_view name) {
  for (const char* n : {"@", "L@", "CA", "URoot", "%%%"})
    if (p3::CompareText(name, n) == 0) return true;
  return false;
}
}  // namespace

TK_UDCursor* K_UDCursorGet(std::string_view path) {
  TK_Tokenizer& t = K_UDPathTok();
  t.SetSource(path);
  std::string tok = t.NextToken();
  if (tok == "*") return nullptr;
  if (!tok.empty() && t.GetDelimiterChar() == ':') {
    auto it = K_UDCursorList.find(tok);
    if (it != K_UDCursorList.end()) return FollowGlobalRoot(it->second);
    // a text naming ever new prefixes must not grow the list without end;
    // the cursors the tree itself uses are always made
    if (K_UDCursorList.size() >= K_UDCursorListMax && !IsSystemCursorName(tok)) return nullptr;
    return new TK_UDCursor(tok, 0, K_MainRootObj);
  }
  t.SetPos(1);
  return K_UDCursorGetDefault();
}

TK_UDCursor* K_UDCursorGetDefault() {
  if (!K_UDCursorDefault) K_UDCursorDefault = new TK_UDCursor("URoot", 0, K_ArchsRootObj);
  return FollowGlobalRoot(K_UDCursorDefault);
}

void K_UDCursorSetDefault(std::string_view path) {
  if (TK_UDCursor* c = K_UDCursorGet(path)) K_UDCursorDefault = c;
}

bool K_UDCursorSetRoot(std::string_view path) { return SetBase(K_UDCursorGet(path), true, {}); }

bool K_UDCursorSetPath(std::string_view path) {
  TK_UDCursor* c = K_UDCursorGet(path);
  return c && c->SetPathCont();
}

TN_UDBase* K_UDCursorGetObj(std::string_view path, int nameMode) {
  TK_UDCursor* c = K_UDCursorGet(path);
  if (!c) return nullptr;
  int saved = c->NameMode;
  c->NameMode = nameMode;
  TN_DirEntryPar e;
  bool ok = c->GetDECont(e);
  c->NameMode = saved;
  return ok ? e.Child : nullptr;
}

namespace {

// The paths answered while a TK_UDLoadPathsScope stands.
// Looked up by the path's view: most paths are asked again and again. The
// hash takes every byte: a hash of a path's ends alone would let an archive
// whose many paths differ only in their beginnings fill one bucket, and its
// load would then take time growing with the square of its paths.
// Eight bytes a step (a path is some 50 bytes: a quarter of the general
// string hash's work).
struct TK_PathHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const {
    const uint64_t h = p3::WordMix(s);
    return size_t(h ^ (h >> 29));
  }
};
struct TK_UDLoadPaths {
  TN_UDBase* Root = nullptr;
  std::unordered_map<std::string, TN_UDBase*, TK_PathHash, std::equal_to<>> Found;
  // The entry answered last: a routine's items name the same type one after
  // another, and the comparison is cheaper than the hash.
  const std::pair<const std::string, TN_UDBase*>* Last = nullptr;
};
TK_UDLoadPaths* g_loadPaths = nullptr;

// A step the walk takes by the child's name alone.
bool PlainStep(std::string_view step) {
  if (step.empty() || step == "." || step == "..") return false;
  for (const char ch : step)
    if (ch == '"' || ch == ':' || ch == '!' || ch == '|' || ch == '#' || ch == '&' || ch == '%' || ch == ' ' ||
        ch == '\t')
      return false;
  return true;
}

// "L@:\a\b" from the scope's root by name, or null when a step is not
// plain, names nothing or passes a reference node (the walk decides then).
TN_UDBase* PlainLoadPath(TN_UDBase* root, std::string_view path) {
  constexpr std::string_view prefix = "L@:\\";
  if (!root || path.size() <= prefix.size() || path.substr(0, prefix.size()) != prefix) return nullptr;
  TN_UDBase* obj = root;
  size_t pos = prefix.size();
  while (pos <= path.size()) {
    size_t end = path.find('\\', pos);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view step = path.substr(pos, end - pos);
    if (!PlainStep(step) || obj->CI() == K_UDRefCI) return nullptr;
    const int i = obj->IndexOfChildObjName(step, 0);
    if (i < 0) return nullptr;
    obj = obj->GetDEChild(i);
    if (!obj) return nullptr;
    pos = end + 1;
  }
  return obj;
}

}  // namespace

TK_UDLoadPathsScope::TK_UDLoadPathsScope(TN_UDBase* root) {
  P3_ASSERT(!g_loadPaths, "Nested load paths scope");
  g_loadPaths = new TK_UDLoadPaths{root, {}};
}

TK_UDLoadPathsScope::~TK_UDLoadPathsScope() {
  delete g_loadPaths;
  g_loadPaths = nullptr;
}

TN_UDBase* K_UDCursorGetObjNoResolve(std::string_view path) {
  if (path.empty()) return nullptr;  // else the cursor's base: a stored path is never empty
  if (g_loadPaths) {
    if (const auto* last = g_loadPaths->Last; last && last->first == path) return last->second;
    if (auto it = g_loadPaths->Found.find(path); it != g_loadPaths->Found.end()) {
      g_loadPaths->Last = &*it;
      return it->second;
    }
    TN_UDBase* obj = PlainLoadPath(g_loadPaths->Root, path);
    if (!obj) {
      // the walk's answer; a path that names nothing now may name an object later
      TK_UDLoadPaths* keep = g_loadPaths;
      g_loadPaths = nullptr;
      const p3::ScopeExit back([keep] { g_loadPaths = keep; });
      obj = K_UDCursorGetObjNoResolve(path);
      if (!obj) return nullptr;
    }
    g_loadPaths->Last = &*g_loadPaths->Found.emplace(std::string(path), obj).first;
    return obj;
  }
  p3::ValueRestorer keepTokenizer(K_UDPathTok());
  TK_UDOperateFlagScope noResolve(0);
  try {
    return K_UDCursorGetObj(path, 0);
  } catch (const p3::EAssertionFailed&) {
    throw;
  } catch (const p3::Exception&) {
    return nullptr;
  }
}

void K_UDCursorSetRootByPath(TN_UDBase* obj, std::string_view path) {
  std::string p(path);
  if (p.empty() || p.back() != ':') p += ':';
  K_UDCursorSetRootObj(K_UDCursorGet(p), obj);
  if (obj) obj->RefPath = p3::HString(p);
}

TN_UDBase* K_UDCursorForceObj(std::string_view path, bool aliasMode) {
  std::string p(path);
  if (!p.empty() && p.back() == '\\') p.pop_back();
  TK_UDCursor* c = K_UDCursorGet(p);
  if (!c) return nullptr;
  TN_DirEntryPar e;
  if (c->GetDECont(e)) return e.Child;
  TN_UDBase* parent = c->FailedObj;
  if (!parent) return nullptr;
  TK_Tokenizer tail(c->Rest, g_exclOff ? "\\:" : "\\:!", "\"\"");
  tail.DoubledQuotes = true;
  // the same views are switched on and off again
  const auto updateMode = K_UDTreeObserverHooks().TreeViewsUpdateMode;
  if (updateMode) updateMode(true);
  TN_UDBase* last = nullptr;
  while (tail.HasMoreTokens()) {
    std::string tok = tail.NextToken();
    std::string name = tok;
    int ci = 1;
    size_t amp = tok.rfind('&');
    if (amp != std::string::npos) {
      int k = K_GetUDClassIndByTag(std::string_view(tok).substr(amp + 1));
      if (k >= 0) ci = k;
      name = tok.substr(0, amp);
    }
    TN_UDBase* obj = K_CreateUDByClassCode(ci);
    if (!obj) obj = new TN_UDBase;
    obj->ObjName = name;
    obj->CorrectObjName();
    parent->AddOneChildV(obj);
    parent->SetUniqChildName(obj, 0);
    if (aliasMode) {
      obj->ObjAliase = p3::HString(tok);
      parent->SetUniqChildName(obj, 1);
    }
    TN_UDBase::RebuildVNodes(obj, 1);
    parent = last = obj;
  }
  if (updateMode) updateMode(false);
  if (last) last->ClassFlags |= K_ChangedSubTreeBit;
  return last;
}

void K_UDFreeCursors() {
  while (!K_UDCursorList.empty()) delete K_UDCursorList.begin()->second;
  K_UDCursorDefault = nullptr;
  K_UDGlobalCursor = nullptr;
}
