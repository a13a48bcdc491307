// The macro-template processor: expansion loop, the name=value look-up and
// the statement language, and the list-based operations on K_MRProcessor.
#include "base/macro_processor.h"

#include <cstring>

#include "base/capacity.h"
#include "base/tokenizer.h"
#include "base/text_scan.h"
#include "platform/scope_exit.h"
#include "platform/text.h"

// Expands macros by walking the source once from left to right: plain text and macro values go
// alternately into the caller's buffer, and a value is not scanned again for macros. Each name
// goes to the callback, or to the name=value look-up when none is set, and the result byte decides
// whether the following text is kept. The statement language is such a callback; its variables and
// if states live in the processor between macros, so they need ClearVars before a fresh text. The
// free functions at the end set up the one shared processor for each call, so a setting they leave
// alone, such as Flags, carries over.
TK_MRProcess* K_MRProcessor = nullptr;

namespace {
constexpr size_t npos = std::string_view::npos;
constexpr size_t kUnknown = npos - 1;

// Positions of the next occurrence of a marker found by an earlier search;
// searches only move forward, so a miss stays a miss.
struct MarkerCache {
  // kUnknown means not searched yet, npos means no further occurrence. One cache serves one source
  // and one marker, with a start position that does not go back.
  size_t pos = kUnknown;
  size_t Find(std::string_view src, std::string_view marker, size_t from) {
    // A hit at or beyond from is reused, so a distant marker or a missing one does not cause a new
    // scan for each macro.
    if (pos == kUnknown || (pos != npos && pos < from)) pos = src.find(marker, from);
    return pos;
  }
};

// The output cursor over the caller's Work buffer.
struct Output {
  std::string& work;
  int32_t n = 0;
  void Put(std::string_view s) {
    if (s.empty()) return;
    if (s.size() > size_t(INT32_MAX)) throw p3::EIntOverflow();
    // The sum is checked because positions and the returned length are 32-bit. Growing the buffer
    // may move it, so the text put here must not be a view into Work.
    int32_t need = p3::CheckedAdd32(n, int32_t(s.size()));
    int32_t cap = int32_t(work.size() > size_t(INT32_MAX) ? INT32_MAX : work.size());
    if (K_NewCapacity(need, cap)) work.resize(size_t(cap));
    std::memcpy(work.data() + n, s.data(), s.size());
    n = need;
  }
};

bool ReadDecimal(std::string_view s, int64_t& v) {
  // At most ten digits are taken, so the value stays within 9999999999 and cannot overflow 64
  // bits.
  if (s.empty() || s.size() > 10) return false;
  v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  return true;
}
}  // namespace

TK_MRProcess::TK_MRProcess(std::string_view StartMarker, std::string_view EndMarker, TK_MRValueProc ACallback) {
  InitMacroParams(StartMarker, EndMarker, std::move(ACallback));
}

TK_MRProcess::~TK_MRProcess() = default;

void TK_MRProcess::InitMacroParams(std::string_view StartMarker, std::string_view EndMarker,
                                   TK_MRValueProc ACallback) {
  if (ACallback) Callback = std::move(ACallback);
  ClearVars(nullptr);
  SetMacroStart(StartMarker);
  SetMacroEnd(EndMarker);
}

// An empty marker is ignored: it would match everywhere.
void TK_MRProcess::SetMacroStart(std::string_view Text) {
  if (!Text.empty()) start_.assign(Text);
}

void TK_MRProcess::SetMacroEnd(std::string_view Text) {
  if (!Text.empty()) end_.assign(Text);
}

void TK_MRProcess::ClearVars(const p3::TStringList* AVars) {
  // The list is emptied before the copy, so AVars must not be the processor's own variable list.
  // Deeper if levels need no reset, since "if" writes a level's state on entering it.
  vars_.Clear();
  if (AVars) vars_.Assign(*AVars);
  ifDepth_ = 0;
  ifStates_[0] = 0;
}

// Expansion. Positions are 0-based here; "copy" is where the next plain text
// starts in Source.
int32_t TK_MRProcess::ReplaceMacros(std::string_view Source, std::string& Work, int32_t* ACount) {
  if (ACount) *ACount = 0;
  if (Source.size() > size_t(INT32_MAX)) throw p3::EIntOverflow();
  MarkerCache startC, braceC, endC, braceEndC;
  auto find = [&](size_t from, size_t& ms, size_t& msl, bool& brace) {
    size_t p = startC.Find(Source, start_, from);
    if (p != npos) {
      ms = p, msl = start_.size(), brace = false;
      return true;
    }
    if ((Flags & K_mrfBraceMacros) && start_ != "{#") {
      p = braceC.Find(Source, "{#", from);
      if (p != npos) {
        ms = p, msl = 2, brace = true;
        return true;
      }
    }
    return false;
  };

  size_t ms = 0, msl = 0;
  bool brace = false;
  if (!find(0, ms, msl, brace)) return 0;

  const bool write = !(Flags & K_mrfCountOnly);
  Output out{Work};
  size_t copy = 0;
  // Starts as resolved so that the text before the first macro is written.
  uint8_t last = K_mrResolved;
  bool unresolved = false;
  int32_t count = 0;
  std::string name, value;
  for (;;) {
    if (write && last != K_mrDropText) out.Put(Source.substr(copy, ms - copy));
    const size_t nameStart = ms + msl;
    const std::string_view endMarker = brace ? std::string_view("#}") : std::string_view(end_);
    // With "a(#x#)b" and x=12, the start is at 1, the name at 3 and the end marker at 4, so
    // copying resumes at 6; Work gets "a12b" and the result is 4.
    const size_t e = (brace ? braceEndC : endC).Find(Source, endMarker, nameStart);
    size_t next;
    if (e == npos) {
      copy = ms;  // the lone marker is copied as plain text
      // The search goes on just behind the lone marker, while its characters wait in copy for the
      // next write.
      next = nameStart;
    } else {
      name.assign(Source.substr(nameStart, e - nameStart));
      copy = e + endMarker.size();
      next = copy;
      // The string is reused from macro to macro; without this, a callback that sets nothing would
      // repeat the previous value.
      value.clear();
      uint8_t r = Callback ? Callback(*this, name, value) : GetNamedValue(name, value);
      if (r == K_mrUnresolved) {
        switch (Mode) {
          case 0: value = " <!-- Macro Error - name \"" + name + "\" not found -->!!! "; break;
          // The configured markers are written for a brace macro too: with the defaults, an
          // unresolved {#x#} comes out as (#x#).
          case 2: value = start_ + name + end_; break;
          case 3: value = name; break;
          default: value.clear(); break;
        }
        count = p3::CheckedAdd32(count, 1);
        unresolved = true;
      }
      last = r;
      if (write) out.Put(value);
    }
    if (!find(next, ms, msl, brace)) break;
  }
  if (write && last != K_mrDropText) out.Put(Source.substr(copy));
  if (ACount) *ACount = count;
  // A replacement text counts as output, so -1 needs an unresolved macro and an empty result, as
  // in count-only runs, where the callbacks still run.
  return unresolved && out.n == 0 ? -1 : out.n;
}

uint8_t TK_MRProcess::GetNamedValue(const std::string& Name, std::string& Value) {
  return GetListValue(Names, Name, Value);
}

// The default value is split off first (at the first "=" after the first
// character), then the sub-name (at the first "." of what is left), so that a
// default may hold a point: (#Ratio=0.5#).
uint8_t TK_MRProcess::GetListValue(const p3::TStringList* L, std::string_view Name, std::string& Value) const {
  // Without a list the name is unresolved even when it carries a default.
  if (!L || Name.empty()) return K_mrUnresolved;
  if (Name[0] == '[') {
    int64_t i;
    // "[2" gives the whole third line, as the index is 0-based. The bound is tested in 64 bits
    // before the index is narrowed to int.
    if (!ReadDecimal(Name.substr(1), i) || i >= L->Count()) return K_mrUnresolved;
    Value = L->Get(int(i));
    return K_mrResolved;
  }
  std::string_view nm = Name, def, sub;
  bool hasDef = false, hasSub = false;
  if (Flags & K_mrfDefaults) {
    size_t e = nm.find('=', 1);
    if (e != npos) {
      def = nm.substr(e + 1), nm = nm.substr(0, e), hasDef = true;
    }
  }
  size_t d = nm.find('.', 1);
  if (d != npos) {
    sub = nm.substr(d + 1), nm = nm.substr(0, d), hasSub = true;
  }
  int i = L->IndexOfName(nm);
  if (i >= 0) {
    Value = L->ValueFromIndex(i);
    // An object of a names list is a nested string list (values up to 1000
    // are numbers kept in the object slot, never lists).
    void* obj = L->Objects(i);
    if (hasSub && reinterpret_cast<uintptr_t>(obj) > 1000) {
      std::string v;
      // The rest of the name may hold more points and descends one list per part. A sub-name that
      // is not found gives an empty value, still resolved, and the default is not used: it serves
      // only when the outer name is absent.
      if (GetListValue(static_cast<const p3::TStringList*>(obj), sub, v) == K_mrUnresolved) v.clear();
      Value = std::move(v);
    }
    return K_mrResolved;
  }
  if (hasDef) {
    Value.assign(def);
    return K_mrResolved;
  }
  return K_mrUnresolved;
}

void TK_MRProcess::SetVar(const std::string& AName, const std::string& AValue) {
  int i = vars_.IndexOfName(AName);
  std::string line = AName + "=" + AValue;
  if (i >= 0)
    vars_.Put(i, std::move(line));
  else
    vars_.Add(std::move(line));
}

// Operand: [NOT] name [EQ value | NE value].
bool TK_MRProcess::Operand(const std::string& First) {
  TK_Tokenizer& t = *stmt_;
  std::string nm = First;
  bool neg = false;
  if (p3::SameText(nm, "NOT")) {
    neg = true;
    nm = t.NextToken();
  }
  const int vi = vars_.IndexOfName(nm);
  bool v;
  // Look at the next token without taking it unless it is EQ or NE.
  const int32_t pos = t.CPos, closeInd = t.CloseBracketInd;
  const bool bp = t.BracketPending, fp = t.FieldDelimPending;
  std::string op = t.HasMoreTokens() ? t.NextToken() : std::string();
  const bool eq = p3::SameText(op, "EQ"), ne = p3::SameText(op, "NE");
  if (eq || ne) {
    std::string rhs = t.NextToken();
    int ri = vars_.IndexOfName(rhs);
    // The right side is first looked up as a variable and is taken literally only if there is none
    // of that name.
    if (ri >= 0) rhs = vars_.ValueFromIndex(ri);
    // An unknown variable makes both EQ and NE false, and NOT then turns that into true. With x=5,
    // "x NE 6" compares unequal, which matches eq being false, so the operand is true.
    v = vi >= 0 && (p3::SameText(vars_.ValueFromIndex(vi), rhs) == eq);
  } else {
    t.CPos = pos, t.CloseBracketInd = closeInd, t.BracketPending = bp, t.FieldDelimPending = fp;
    v = vi >= 0 && N_StrToBool(vars_.ValueFromIndex(vi));
  }
  return neg ? !v : v;
}

// Operands joined by AND and OR from left to right; an empty condition is
// true; OR after a true value ends the reading.
bool TK_MRProcess::Condition() {
  TK_Tokenizer& t = *stmt_;
  if (!t.HasMoreTokens()) return true;
  bool v = Operand(t.NextToken());
  while (t.HasMoreTokens()) {
    std::string op = t.NextToken();
    if (p3::SameText(op, "OR")) {
      // The rest is left unread, so with a true, "a OR b AND c" is true whatever c is.
      if (v) break;
      v = Operand(t.NextToken());
    } else if (p3::SameText(op, "AND")) {
      // The operand is read even when v is already false, so that its tokens are consumed and the
      // next word is again an operator.
      bool w = Operand(t.NextToken());
      v = v && w;
    } else {
      break;
    }
  }
  return v;
}

// Statement callback. Level states: 0 active, 1 no branch taken yet,
// 2 inactive because the level above is, 3 a branch was already taken. The
// text after a statement that leaves the current level not active is dropped.
uint8_t TK_MRProcess::ExecStatement(const std::string& Name, std::string& Value) {
  Value.clear();
  if (!stmt_) {
    stmt_ = std::make_unique<TK_Tokenizer>(std::string_view(), " ,=", "\"\"''");
    stmt_->SetDelimiters(" ,=", 1);
  }
  TK_Tokenizer& t = *stmt_;
  // Condition and Operand read on from where the keyword ended, so the keyword has to be taken
  // first.
  t.SetSource(Name);
  const std::string kw = t.NextToken();
  uint8_t r = K_mrResolved;
  if (p3::SameText(kw, "var")) {
    if (ifStates_[ifDepth_] == 0 && t.HasMoreTokens()) {
      std::string nm = t.NextToken();
      if (!nm.empty()) {
        // "var x" without a value creates an empty variable but leaves an existing one alone, so
        // values handed in by the caller survive.
        if (t.HasMoreTokens())
          SetVar(nm, t.NextToken());
        else if (vars_.IndexOfName(nm) < 0)
          SetVar(nm, std::string());
      }
    }
  } else if (p3::SameText(kw, "if")) {
    // Slot 0 is the text outside any "if", which leaves nine of the ten slots for nesting.
    if (ifDepth_ >= MaxIfLevels - 1)
      throw TK_MRProcessError("Macro statements: \"if\" nested deeper than " + std::to_string(MaxIfLevels - 1) +
                              " levels");
    ++ifDepth_;
    // The condition is evaluated only when the level above is active. With x=1, "(#if x EQ
    // 1#)A(#else#)B(#end#)C" goes to state 0 and keeps A, "else" sets 3 and drops B, and "end"
    // returns to level 0 and keeps C.
    ifStates_[ifDepth_] = ifStates_[ifDepth_ - 1] == 0 ? (Condition() ? 0 : 1) : 2;
  } else if (p3::SameText(kw, "elseif")) {
    uint8_t& s = ifStates_[ifDepth_];
    if (s == 1) {
      s = Condition() ? 0 : 1;
    } else {
      // Level 0 stays active on a stray "elseif" or "else", so just the text up to the next macro
      // is lost.
      if (s == 0 && ifDepth_ > 0) s = 3;
      r = K_mrDropText;
    }
  } else if (p3::SameText(kw, "else")) {
    uint8_t& s = ifStates_[ifDepth_];
    if (s == 1) {
      s = 0;
    } else {
      if (s == 0 && ifDepth_ > 0) s = 3;
      r = K_mrDropText;
    }
  } else if (p3::SameText(kw, "endif")) {
    uint8_t& s = ifStates_[ifDepth_];
    // Sets the current level anew from its own condition, even after a taken branch, and does not
    // change the depth; "end" is what closes a level. Without a condition the level becomes
    // active.
    if (s != 2) s = Condition() ? 0 : 1;
  } else if (p3::SameText(kw, "end")) {
    if (ifDepth_ <= 0) throw TK_MRProcessError("Macro statements: \"end\" without \"if\"");
    --ifDepth_;
  } else {
    // In a skipped branch the unknown macro vanishes and the text behind it stays dropped;
    // elsewhere Mode decides what replaces it.
    if (ifStates_[ifDepth_] != 0) return K_mrDropText;
    Value = Name;
    return K_mrUnresolved;
  }
  // Tested after the state change, so "end" follows the level it returns to.
  if (ifStates_[ifDepth_] != 0) r = K_mrDropText;
  return r;
}

// ---- Operations on the process-wide processor ----

int32_t K_MacroReplaceText(std::string_view Source, std::string& Work, p3::TStringList* Names, int32_t* ACount,
                           uint8_t Mode) {
  P3_ASSERT(K_MRProcessor != nullptr, "K_AInit0 was not called");
  TK_MRProcess& p = *K_MRProcessor;
  p.Names = Names;
  // Removes a callback left by K_MacroExecStatements, so that names are looked up in Names again.
  // The processor keeps the Names pointer without owning the list.
  p.Callback = nullptr;
  p.Mode = Mode;
  return p.ReplaceMacros(Source, Work, ACount);
}

std::string K_CopyMacroResult(const std::string& Work, int32_t N, std::string_view Source) {
  if (N > 0) return Work.substr(0, size_t(N));
  if (N < 0) return std::string();
  return std::string(Source);
}

std::string K_MacroReplaceString(std::string_view Text, p3::TStringList* Names, uint8_t Mode) {
  std::string work;
  int32_t n = K_MacroReplaceText(Text, work, Names, nullptr, Mode);
  return K_CopyMacroResult(work, n, Text);
}

void K_MacroReplaceStrings(p3::TStringList& Lines, p3::TStringList* Names, uint8_t Mode) {
  std::string work;
  Lines.BeginUpdate();
  // Ends the update also when an expansion throws.
  const p3::ScopeExit endUpdate([&Lines] { Lines.EndUpdate(); });
  int i = 0;
  while (i < Lines.Count()) {
    int32_t count = 0;
    int32_t n = K_MacroReplaceText(Lines[i], work, Names, &count, Mode);
    if (Mode == 4 && count > 0) {
      Lines.Delete(i);
      // The next line has moved into position i, so i must not advance.
      continue;
    }
    if (n > 0) Lines.Put(i, work.substr(0, size_t(n)));
    ++i;
  }
}

std::string K_MacroExecStatements(std::string_view Text, std::string_view StartMarker, std::string_view EndMarker,
                                  const p3::TStringList* Vars) {
  P3_ASSERT(K_MRProcessor != nullptr, "K_AInit0 was not called");
  TK_MRProcess& p = *K_MRProcessor;
  // These are copies because MacroStart and MacroEnd return references to the strings that are
  // about to be overwritten.
  const std::string oldStart = p.MacroStart(), oldEnd = p.MacroEnd();
  const uint8_t oldMode = p.Mode;
  // Runs also when a template error is thrown. The callback and the variables are not put back.
  p3::ScopeExit restore([&p, &oldStart, &oldEnd, oldMode] {
    p.Mode = oldMode;
    p.SetMacroStart(oldStart);
    p.SetMacroEnd(oldEnd);
  });
  p.SetMacroStart(StartMarker);
  p.SetMacroEnd(EndMarker);
  p.Callback = [](TK_MRProcess& proc, const std::string& name, std::string& value) {
    return proc.ExecStatement(name, value);
  };
  // Also clears an if depth left by a text that ended early or threw.
  p.ClearVars(Vars);
  p.Mode = 2;
  std::string work;
  int32_t n = p.ReplaceMacros(Text, work);
  return K_CopyMacroResult(work, n, Text);
}
