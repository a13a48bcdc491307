// The SPL compiler, one routine per grammar rule (the rule is the routine's
// first comment): the scanner, units and uses, declarations, statements,
// expressions and calls, literals and type checks. Compile errors are
// TK_CompilerError raised at the start of the current token.
#include "spl/compiler.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <unordered_map>
#include <vector>

#include "base/file_environment.h"
#include "base/info_watch.h"
#include "base/tokenizer.h"
#include "platform/format.h"
#include "platform/line_breaks.h"
#include "platform/scope_exit.h"
#include "spl/context.h"
#include "spl/hooks.h"
#include "spl/routine_table.h"
#include "spl/script_files.h"
#include "platform/files.h"
#include "platform/text.h"
#include "tree/record_array.h"
#include "tree/virtual_files.h"
#include "tree/typed_values.h"
#include "tree/type_descriptors.h"
#include "tree/paths.h"


// ---------------------------------------------------------------- type checks

bool K_SPLTypesCompatible(TK_SPLDataType a, TK_SPLDataType b) {
  // Two routine types are compared by structure: one shared descriptor, equal fields, or, failing
  // both, the same number of parameters whose type codes and low flag bytes agree one by one.
  // Parameter names play no part in that last test.
  if ((a.TypeFlags & K_ffRoutineRef) && (b.TypeFlags & K_ffRoutineRef)) {
    TK_UDFieldsDescr* da = K_GetTypeDescr(a.TypeCode);
    TK_UDFieldsDescr* db = K_GetTypeDescr(b.TypeCode);
    if (!da || !db) return false;
    if (da == db || da->SameClassFields(db)) return true;
    // a routine type declared as a type has no routine object: all its
    // fields are parameters
    auto params = [](TK_UDFieldsDescr* d) {
      TN_UDBase* o = d->Owner;
      return o && o->CI() == K_UDProgramItemCI ? static_cast<TK_UDProgramItem*>(o)->ParamsCount : d->FieldCount();
    };
    // ParamsCount covers "Result", the parameters and "self", but not the locals that ParseRoutine
    // adds to the same descriptor. Routines with different locals can therefore still match, and
    // the result type is compared like a parameter.
    int32_t n = params(da);
    if (n != params(db) || n > da->FieldCount() || n > db->FieldCount()) return false;
    for (int32_t i = 0; i < n; ++i) {
      TK_SPLDataType x = da->FieldTypePair(i), y = db->FieldTypePair(i);
      if (x.TypeCode != y.TypeCode || (x.TypeFlags & 0xFF) != (y.TypeFlags & 0xFF)) return false;
    }
    return true;
  }
  // The low flag byte (array, pointer and instance bits) is left out of this comparison. That is
  // why a plain number is accepted for an array variable of the same type code, as in "V := 0".
  if (a.TypeCode == b.TypeCode && ((a.TypeFlags >> 16) & 0xFF) == ((b.TypeFlags >> 16) & 0xFF)) return true;
  // Type code 0 stands for "no particular type" and matches anything. The compiler expects it
  // inside "adr" and "ord", and an assignment returns it because it leaves no value.
  if (a.TypeCode == 0 || b.TypeCode == 0) return true;
  // Pointers match whatever they point to; neither the target type nor the number of pointer
  // levels is compared.
  if ((a.TypeFlags & K_ffPointerMask) && (b.TypeFlags & K_ffPointerMask)) return true;
  auto classInst = [](TK_SPLDataType t) {
    TK_UDFieldsDescr* d = K_GetTypeDescr(t.TypeCode);
    return (t.TypeFlags & K_ffClassInst) && d && d->DataType == K_fdtClass;
  };
  // A bare data-tree reference and a class instance may stand for one another, in both directions.
  // A constructor declares its result as K_isUDRef, so its value could not go into a class
  // variable without this.
  if (a.TypeCode == K_isUDRef && classInst(b)) return true;
  if (b.TypeCode == K_isUDRef && classInst(a)) return true;
  return false;
}

std::string K_SPLUnitPath(const std::string& name) {
  // A name holding ":" is taken as a complete path. Any other name goes below the SPL root with
  // exactly one backslash added if it does not start with one: "Lib" and "\Lib" give the same
  // path.
  if (name.find(':') != std::string::npos) return name;
  std::string r(K_SPLRootPath);
  if (name.empty() || name[0] != '\\') r += '\\';
  return r + name;
}

namespace splcomp {

// CompileUsedFile and UseUnit refuse to go deeper once this reaches 32. K_CompileSPLUnitText
// raises it and lowers it again on every way out, and its return to 0 marks the end of the
// outermost compile.
int32_t g_unitNesting = 0;  // units being compiled, the outer one included
// The units and unit files being compiled, outermost first: a unit or file
// found there again is a circular reference, refused at once.
std::vector<const TN_UDBase*> g_unitChain;
std::vector<std::string> g_fileChain;
// Unit files that failed to compile since the outermost compile began: not
// compiled again before it ends.
std::set<std::string> g_failedFiles;

// One unit file under any spelling of its name.
std::string UnitFileKey(const std::string& fileName) {
  std::string name = fileName;
  // A name with "|" is kept as written, apart from case. Other names are made absolute and
  // canonical, so that relative spellings and ".." meet in one key; weakly_canonical accepts files
  // that do not exist, and on an error the plain name serves.
  if (name.find('|') == std::string::npos) {
    std::error_code ec;
    const std::filesystem::path c = std::filesystem::weakly_canonical(p3::OsPath(K_ExpandFileName(name)), ec);
    if (!ec) name = c.string();
  }
  return p3::AnsiUpperCase(name);
}

// Marks a control item: jumps, exits and pushed result slots. ToAddress tells a routine call from
// such an item by the K_ectControl bit, so both bits belong together here.
constexpr uint32_t kCtl = K_ectOperation | K_ectControl;

// Folds ASCII letters only and leaves other bytes alone, so names differing in the case of an
// accented letter are different names. SameText and FoldedHash fold the same way; a change here
// must be made in all three.
std::string Upper(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return r;
}
std::string Lower(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return r;
}
// Folding does not change the length, so unequal lengths settle the answer before any character is
// compared.
bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = char(x - 32);
    if (y >= 'a' && y <= 'z') y = char(y - 32);
    if (x != y) return false;
  }
  return true;
}
std::string Q(std::string_view s) { return "\"" + std::string(s) + "\""; }

// Names kept upper-cased (as Upper gives them) and looked up in any case
// without an upper-cased copy: the hash and the comparison fold "a".."z"
// as Upper does.
struct FoldedHash {
  using is_transparent = void;
  // FNV-1a over the folded characters. Names that FoldedEqual calls equal must give the same hash,
  // or a lookup in another case would search the wrong bucket. Together with is_transparent this
  // lets find take a string_view directly.
  size_t operator()(std::string_view s) const {
    uint64_t h = 14695981039346656037ull;
    for (char c : s) {
      if (c >= 'a' && c <= 'z') c = char(c - 32);
      h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    return size_t(h);
  }
};
struct FoldedEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return SameText(a, b); }
};
template <class T>
using FoldedMap = std::unordered_map<std::string, T, FoldedHash, FoldedEqual>;

// ---------------------------------------------------------------- scanner

enum TokKind : uint8_t { tkEnd, tkWord, tkStr, tkPunct };
// A default token is tkEnd, which is what Next returns at the end of the text. The start position
// lets a caller go back to a token by storing it in the scanner's pos, as CompileStatements does.
struct Tok {
  TokKind k = tkEnd;
  char c = 0;         // punctuation character or opening quote
  int32_t pos = 0;    // 0-based start
  std::string s;      // word text, or string contents
};

// What ends a word, by character, without and with the expression
// delimiters (see Scanner): 1 always, 2 when a second "/" follows (a line
// comment).
struct WordStops {
  uint8_t m[2][256] = {};
  constexpr WordStops() {
    // Both rows get the declaration stops first. With them "a-b" is one word in declarations,
    // while "a//b" ends the word before the comment.
    for (int e = 0; e < 2; ++e) {
      for (unsigned char c : {' ', '\n', '\r', '\t', '(', ')', ',', ':', '=', ';', '"', '\'', '{'}) m[e][c] = 1;
      m[e][static_cast<unsigned char>('/')] = 2;
    }
    // Must follow the loop above: it overwrites the 2 of "/" with 1 in the expression row, where a
    // single "/" is already an operator. "a/b" is then three tokens in an expression and one word
    // in a declaration.
    for (unsigned char c : {'[', ']', '+', '-', '*', '/', '!'}) m[1][c] = 1;
  }
};
constexpr WordStops kWordStops{};

// Words run up to a blank, a delimiter of the current set, a quote or "{".
// Declarations use the delimiters "(),:=;", expressions add "[]+-*/!".
class Scanner {
public:
  // A reference, not a copy: the string must outlive the scanner and stay unchanged, since
  // positions and the remembered skip refer to it.
  const std::string& text;
  int32_t pos = 0;
  // Switched on by CompileStatements just before an expression and off after it. A token read
  // under one setting may be cut differently under the other, so a word read too early must be
  // read again from its start.
  bool exprMode = false;
  std::string caption;  // the pending caption
  int32_t tokStart = 0;  // start of the current token (0-based)

private:
  // -1 can never equal a real position, so the first skip is scanned in full.
  int32_t skipFrom_ = -1, skipTo_ = 0;  // the last skip: where it began and ended
  bool skipSetsCaption_ = false;        // it passed a comment, which left skipCaption_
  std::string skipCaption_;

public:
  explicit Scanner(const std::string& t) : text(t) {}

  // These sets must agree with kWordStops: a delimiter that does not stop a word would be
  // swallowed by it. Outside expressions "!" is an ordinary character, which is why "Class!Method"
  // reaches ParseRoutine as one word.
  bool IsDelim(char c) const {
    switch (c) {
      case '(': case ')': case ',': case ':': case '=': case ';': return true;
      case '[': case ']': case '+': case '-': case '*': case '/': case '!': return exprMode;
      default: return false;
    }
  }
  static bool IsBlank(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

  // Skips blanks and comments; a comment in braces starting with "%" sets
  // the pending caption, any other clears it. The last skip is remembered
  // (the text never changes): look-aheads skip the same blanks again and again.
  void SkipBlanks() {
    // The remembered skip must repeat its effect on the caption too, because Peek and PeekPunct
    // put the old caption back after looking ahead.
    if (pos == skipFrom_) {
      pos = skipTo_;
      if (skipSetsCaption_) caption = skipCaption_;
      return;
    }
    const int32_t from = pos;
    bool sawComment = false;
    const int32_t n = int32_t(text.size());
    while (pos < n) {
      char c = text[size_t(pos)];
      if (IsBlank(c)) { ++pos; continue; }
      // Stops at the line end, which the next round skips as a blank. A line comment leaves the
      // pending caption as it was.
      if (c == '/' && pos + 1 < n && text[size_t(pos) + 1] == '/') {
        while (pos < n && text[size_t(pos)] != '\n' && text[size_t(pos)] != '\r') ++pos;
        continue;
      }
      if (c == '{') {
        // Braces nest: "{a {b} c}" is one comment, closed when depth returns to 0. Quotes inside a
        // comment have no special meaning, so a brace within them counts too.
        int32_t depth = 0, start = pos + 1;
        for (; pos < n; ++pos) {
          char d = text[size_t(pos)];
          if (d == '{') ++depth;
          else if (d == '}' && --depth == 0) break;
        }
        if (pos >= n) {
          // a comment that is never closed would swallow the rest of the
          // unit: an error at its opening brace
          pos = n;
          // Points the error at the opening brace, since start is one behind it. With pos at the
          // end of the text, the reported length covers everything the comment swallowed.
          tokStart = start - 1;
          throw TK_CompilerError("Comment is not closed");
        }
        const std::string_view body(text.data() + start, size_t(pos - start));
        ++pos;
        sawComment = true;
        // "{% Main menu }" sets the caption "Main menu", with the blanks at both ends cut; "{%}"
        // holds no text and clears it.
        if (!body.empty() && body[0] == '%') {
          const std::string_view t = body.substr(1);
          size_t a = t.find_first_not_of(" \t\r\n"), b = t.find_last_not_of(" \t\r\n");
          if (a == std::string_view::npos)
            caption.clear();
          else
            caption.assign(t.data() + a, b - a + 1);
        } else {
          caption.clear();
        }
        continue;
      }
      break;
    }
    // Stored after the scan, so that a comment that is never closed leaves no remembered skip
    // behind. The caption is copied only when a brace comment was passed.
    skipFrom_ = from;
    skipTo_ = pos;
    skipSetsCaption_ = sawComment;
    if (sawComment) skipCaption_ = caption;
  }

  Tok Next() {
    SkipBlanks();
    Tok t;
    t.pos = pos;
    tokStart = pos;
    const int32_t n = int32_t(text.size());
    if (pos >= n) return t;
    char c = text[size_t(pos)];
    // A string opens with either quote and ends at the same one; the other kind is plain text
    // inside it. Line breaks do not end a string.
    if (c == '"' || c == '\'') {
      t.k = tkStr;
      t.c = c;
      ++pos;
      int32_t start = pos;
      for (; pos < n; ++pos) {
        if (text[size_t(pos)] != c) continue;
        if (pos > start && text[size_t(pos) - 1] == '\\') {
          bool doubled = pos - start >= 2 && text[size_t(pos) - 2] == '\\';
          t.s.append(text, size_t(start), size_t(pos - start - 1));
          if (doubled) break;
          // An escaped quote belongs to the string: the run before its backslash has been added,
          // so the quote follows and a new run starts behind it. From "a\"b" the contents are a,
          // the quote and b. A backslash before any other character stays as written.
          t.s += c;
          start = pos + 1;
          continue;
        }
        break;
      }
      t.s.append(text, size_t(start), size_t(std::min(pos, n) - start));
      // Steps over the closing quote. If the text ended first, the string has taken the rest and
      // pos already stands at the end.
      if (pos < n) ++pos;
      return t;
    }
    if (IsDelim(c)) {
      t.k = tkPunct;
      t.c = c;
      ++pos;
      return t;
    }
    // Whatever is no blank, comment, quote or delimiter starts a word, so numbers, "$", "^", "."
    // and "#" arrive as words too. The stop table repeats the tests already made on the first
    // character, so a word is at least one character long.
    t.k = tkWord;
    int32_t start = pos;
    const uint8_t* stop = kWordStops.m[exprMode ? 1 : 0];
    const char* chars = text.data();
    while (pos < n) {
      const uint8_t k = stop[static_cast<unsigned char>(chars[pos])];
      if (k == 1 || (k == 2 && pos + 1 < n && chars[pos + 1] == '/')) break;
      ++pos;
    }
    t.s.assign(chars + start, size_t(pos - start));
    return t;
  }
  // Reads a token and puts back position, token start and caption; only the remembered skip stays.
  // If the look-ahead throws, nothing is put back, and the error keeps its position at the open
  // comment.
  Tok Peek() {
    int32_t p = pos, ts = tokStart;
    std::string cap = caption;
    Tok t = Next();
    pos = p;
    tokStart = ts;
    caption = std::move(cap);
    return t;
  }
  bool PeekPunct(char c) {
    const int32_t p = pos;
    // The quick way when no blanks lie between. IsDelim still decides, so "[" under the scanner is
    // not reported as punctuation outside expressions.
    if (p < int32_t(text.size()) && text[size_t(p)] == c) return IsDelim(c);
    std::string cap = caption;
    SkipBlanks();
    bool r = pos < int32_t(text.size()) && text[size_t(pos)] == c && IsDelim(c);
    pos = p;
    caption = std::move(cap);
    return r;
  }
  // Takes the character if it comes next. tokStart stays on the token before it, so an error
  // raised right afterwards still points at the word the caller was working on, not at the
  // punctuation.
  bool SkipPunct(char c) {
    int32_t ts = tokStart;
    if (!PeekPunct(c)) return false;
    Next();
    tokStart = ts;
    return true;
  }
  // Unlike the Peek routines this really moves past blanks and comments, and a caption found there
  // takes effect.
  bool AtEnd() {
    SkipBlanks();
    return pos >= int32_t(text.size());
  }
};

// ---------------------------------------------------------------- compiler state

struct Block {
  // Index of the conditional or plain jump whose target is still open; -1 for the outermost block
  // and for "begin" blocks. closeTop relies on this to tell the two sorts apart.
  int32_t jump = -1;       // code item patched when the block closes
  int32_t loopStart = -1;  // "while": debug item of the statement
  int32_t elseTarget = -1; // -1 none, -2 an "else" jump, else the else branch's debug item
  int32_t begin = 0;
  int32_t count = 0;
};

// An operator waiting for its right operand. The routine slot also serves as its priority in
// PushOperator.
struct OpEntry {
  int32_t slot;
  TK_SPLDataType type;
};

struct DataScope {
  TK_UDUnitData* data;
  TK_UDFieldsDescr* descr;
};

struct EnumMember {
  TK_UDFieldsDescr* descr;
  int32_t value;
};

// An operand once compiled.
struct Operand {
  TK_SPLDataType type;
  int32_t kind = 0;  // 0 value or literal, 1 local, 2 global, 3 function call, 4 procedure call, 6 constructor
  bool literal = false;
  bool arrayLiteral = false;
};

using NameMap = std::unordered_map<std::string, int32_t>;  // upper-cased name -> index

// Compiles one unit in a single pass. CompileUnit reads the header and the uses, ParseUnitBody the
// sections, and code is added to the current routine while its text is read, operands before their
// operators. Names are entered as declarations are met, so they must come before their use. The
// routine fields below hold good only while a body is being compiled; errors leave by exception,
// and K_CompileSPLUnitText catches them.
class Compiler {
public:
  Scanner sc;
  TK_UDUnit* unit = nullptr;
  std::string unitName;
  int32_t depth = 0;  // nesting of expressions and blocks
  bool allowReplace = false;
  // change bookkeeping: recompiling the unit's own text leaves no change mark
  bool textGiven = true;
  bool keepChangeFlag = false;
  int32_t chainPushed = 0;   // entries this compile put on the unit chain
  std::string oldLines;      // the unit's lines before the compilation
  TN_UDBase* tempMark = nullptr;
  void PrepareChangeMark(TK_UDUnit* u, bool compiled) {
    // Replacing a compiled unit is not allowed in this case and CompileUnit will raise an error,
    // so no mark is prepared. A change mark that is already set is left to stay after the compile.
    if (compiled && !allowReplace) return;
    if (u->ClassFlags & K_ChangedSubTreeBit) return;
    // The text is the unit's own or equal to its old lines, so nothing really changes. The mark is
    // set for the time of the compile and remembered in tempMark, and K_CompileSPLUnitText takes
    // it off again.
    if ((!textGiven || oldLines == sc.text) && (compiled || keepChangeFlag)) {
      u->ClassFlags |= K_ChangedSubTreeBit;
      tempMark = u;
    }
  }
  // lists
  FoldedMap<TK_SPLDataType> types;
  // Later entries replace earlier ones of the same name. Used units are entered before the unit's
  // own body, so a routine of the unit hides one from a used unit.
  FoldedMap<TK_UDProgramItem*> routines;
  FoldedMap<EnumMember> enums;
  // The data records of the used units in the order of the uses, then the unit's own record as the
  // last one.
  std::vector<DataScope> dataScopes;
  int32_t lastScope = -1;  // where the previous global name was found
  TK_UDUnitData* ownData = nullptr;
  TK_UDFieldsDescr* ownDescr = nullptr;
  bool hasGlobals = false;
  // Holds for the one section that follows "private": ParseUnitBody clears it at the next other
  // keyword.
  bool privateState = false;
  // Once set by "implementation" it stays set to the end of the unit.
  bool implementation = false;
  // the routine being compiled
  TK_UDProgramItem* routine = nullptr;
  // The frame of the routine: "Result" first if there is one, then the parameters, "self" for
  // methods, and the locals last.
  TK_UDFieldsDescr* rdescr = nullptr;
  // Upper-cased. A label's index here is also its index in the routine's LabelCodeInds and
  // LabelDebInds, and the value that a goto item carries.
  std::vector<std::string> labels;
  // The offsets point into the data buffer of the current routine, so the map must be emptied
  // before another routine is compiled.
  std::unordered_map<std::string, int32_t> literals;  // text + type -> data offset
  // One stack shared by nested expressions. Each CompileExpr notes its size on entry and works
  // above that mark, so an inner expression cannot emit operators of the outer one.
  std::vector<OpEntry> ops;

  explicit Compiler(const std::string& text) : sc(text) {
    for (int32_t c = 0; c <= K_MaxBaseTypeCode; ++c)
      types[Upper(K_SPLBaseTypeName(c))] = TK_SPLDataType(c, 0);
  }

  [[noreturn]] void Error(const std::string& msg) { throw TK_CompilerError(msg); }
  // For errors noticed after the scanner has moved on: the entry point takes the position from
  // tokStart, so that is set back to the place meant.
  [[noreturn]] void ErrorAt(int32_t pos, const std::string& msg) {
    sc.tokStart = pos;
    throw TK_CompilerError(msg);
  }

  void Enter() {
    // Bounds the recursion of CompileExpr and CompileOperand, which both count, so one pair of
    // brackets adds two levels: "1" reaches depth 2 and "(1)" depth 4. An error skips Leave, which
    // does no harm as it ends the compile.
    if (++depth > K_SPLMaxNesting) Error("Nesting is too deep");
  }
  void Leave() { --depth; }

  Tok Word() { return sc.Next(); }
  static bool IsWord(const Tok& t, std::string_view w) { return t.k == tkWord && SameText(t.s, w); }
  static bool IsPunct(const Tok& t, char c) { return t.k == tkPunct && t.c == c; }
  static std::string TokText(const Tok& t) {
    if (t.k == tkPunct) return std::string(1, t.c);
    return t.s;
  }
  bool IsReserved(const Tok& t) const {
    // A quick refusal by length before the list is searched. The limits must enclose the section
    // words: a word shorter than 3 or longer than 14 letters ("initialization" has 14) would not
    // be recognised.
    if (t.k != tkWord || t.s.size() < 3 || t.s.size() > 14) return false;
    static const std::vector<std::string> words = [] {
      std::vector<std::string> w;
      for (int32_t i = 0; i < K_SPLSectionWords().Count(); ++i) w.push_back(Upper(K_SPLSectionWords()[i]));
      return w;
    }();
    for (const std::string& w : words)
      if (SameText(w, t.s)) return true;
    return false;
  }

  // ---- units ----
  void CompileUnit(TK_UDUnit*& unitRef, bool replace, const std::string& fileName, std::string& path);
  bool ParseUses();
  bool UseUnit(const std::string& ref);
  bool CompileUsedFile(const std::string& ref, const std::string& file);
  std::string fileName;  // the file the unit text came from ("" for none)
  void EnterUnitChildren(TN_UDBase* u);
  void ParseUnitBody();

  // ---- declarations ----
  void AddVisibleType(TK_UDFieldsDescr* d);
  void CheckRedefine(const std::string& name);
  void AddVisibleRoutine(TK_UDProgramItem* r);
  TK_SPLDataType ParseTypeRef(std::string* text, bool afterColon = false);
  void ParseFieldList(TK_UDFieldsDescr* d, bool vrecord, bool params, Tok& handBack);
  void ParseTypeDecl();
  void ParseMembers(TK_UDFieldsDescr* d, bool isSet);
  void ParseRoutine(const std::string& keyword, const Tok& nameTok, bool typeOnly,
                    TK_UDFieldsDescr* methodOf = nullptr);
  void ParseClass(TK_UDFieldsDescr* d, const std::string& name);
  void CompileMethodCall(Operand& o, TK_UDFieldsDescr* cls, int32_t fieldIndex, const std::string& name,
                         int32_t operandStart);
  TK_UDFieldsDescr* selfClass = nullptr;  // the class of the method being compiled
  void ParseInitialization();
  void FinishUnitData();

  // ---- statements ----
  void CompileStatements(bool initSection);

  // ---- expressions ----
  TK_SPLDataType CompileExpr(std::string_view terms, TK_SPLDataType expected, bool valueUsed, int32_t& kind,
                             bool statement, char* endedBy = nullptr);
  Operand CompileOperand(TK_SPLDataType expected, bool first, bool valueUsed, bool statement);
  void PostfixOps(Operand& o, int32_t operandStart);
  void PushOperator(int32_t slot, TK_SPLDataType type, size_t levelStart);
  int32_t OperatorSlot(const std::string& typeName, const std::string& op) const;
  std::string OpTypeName(TK_SPLDataType t) const;
  void ToAddress(TK_SPLDataType& type);
  Operand CompileCall(TK_UDProgramItem* r, const std::string& name, bool valueUsed);
  void CompileArgs(TK_UDFieldsDescr* d, int32_t first, int32_t count, TK_SPLDataType* valueArg);
  Operand CompileLiteral(const Tok& t, TK_SPLDataType expected, bool first, bool valueUsed);
  bool VariableOperand(const std::string& name, Operand& o);
  int32_t Emit(int32_t v, TK_SPLDataType t, uint32_t kind) {
    // Values and routine calls carry the type used at run time, while immediates and control items
    // keep the type as given. The type flags fill the low 24 bits of the item's flags and the kind
    // bits lie above them, hence the mask.
    if (!(kind & (K_ectImmediate | K_ectControl))) t = K_GetExecType(t);
    return routine->AddCode(v, t.TypeCode, (t.TypeFlags & 0x00FFFFFF) | kind);
  }
  int32_t EmitCall(int32_t slot, TK_SPLDataType t) { return Emit(slot, t, K_ectOperation); }
  int32_t EmitCall(const char* name, TK_SPLDataType t) { return EmitCall(K_SPLRoutineSlot(name), t); }
  int32_t EmitImm(int32_t v, TK_SPLDataType t = TK_SPLDataType(K_isInteger, 0)) {
    return Emit(v, t, K_ectImmediate);
  }
  // A generated free-standing unit (its name starts with "#": the units of
  // components) hands its results back as text: a number assigned to one
  // of its plain String variables becomes its text ("_ResStr=3 + 4" gives
  // "7"), through the number type's "...ToString" routine. Other units keep
  // the strict rule (a number is no String).
  bool NumberToStringTarget(TK_SPLDataType left) const {
    return !unitName.empty() && unitName[0] == '#' && left.TypeCode == K_isString && (left.TypeFlags & 0xFF) == 0;
  }
  // The type a right side starting with a number (after any "(" and "-")
  // is compiled for: Double for a decimal fraction, else Integer; other
  // right sides keep the left side's type.
  TK_SPLDataType NumberExprType(TK_SPLDataType left) const {
    // Reads the text directly and leaves the scanner where it is. Comments are not skipped, so a
    // right side that begins with one keeps the left side's type.
    size_t p = size_t(sc.pos);
    const std::string& t = sc.text;
    while (p < t.size() && (Scanner::IsBlank(t[p]) || t[p] == '(' || t[p] == '-')) ++p;
    if (p >= t.size() || !(std::isdigit(uint8_t(t[p])) || t[p] == '$' || t[p] == '.')) return left;
    size_t e = p;
    while (e < t.size() && (std::isalnum(uint8_t(t[e])) || t[e] == '$' || t[e] == '.')) ++e;
    // The first number alone decides. For "-(2.5+1)" the scan passes "-(" and stops at "2"; its
    // run ends before "+", a point lies within it, and the type is Double. "3 + 4" gives Integer,
    // and so does "$1F".
    const bool fraction = t[p] != '$' && t.find('.', p) < e;
    return TK_SPLDataType(fraction ? K_isDouble : K_isInteger, 0);
  }
  void CheckCompatible(const std::string& name, TK_SPLDataType expected, TK_SPLDataType actual) {
    if (!K_SPLTypesCompatible(expected, actual))
      Error("Incompatible " + Q(name) + " type " + Q(TypeName(actual)) + " needed type is " +
            Q(TypeName(expected)));
  }
  static std::string TypeName(TK_SPLDataType t) {
    // An unknown code yields an empty name, so an error message can still be built for it.
    if (!K_SPLValidTypeCode(t.TypeCode)) return std::string();
    return K_GetSPLTypeName(t);
  }
  TK_UDProgramItem* FindRoutine(const std::string& name) {
    auto it = routines.find(std::string_view(name));
    return it == routines.end() ? nullptr : it->second;
  }
  bool FindType(const std::string& name, TK_SPLDataType& t) {
    auto it = types.find(std::string_view(name));
    if (it == types.end()) return false;
    t = it->second;
    return true;
  }
};

// ---------------------------------------------------------------- units

// unit := "unit" Name {uses} body
void Compiler::CompileUnit(TK_UDUnit*& unitRef, bool replace, const std::string& fileName, std::string& path) {
  allowReplace = replace;
  Tok t = Word();
  if (!IsWord(t, "unit")) Error(Q("unit") + " statement is absent");
  Tok nameTok = Word();
  std::string name = nameTok.k == tkEnd ? std::string() : TokText(nameTok);
  sc.SkipPunct(';');
  unitName = name;
  // Children are the sign of a compiled unit; one with text but no children has yet to be
  // compiled.
  bool wasCompiled = unitRef && unitRef->DirLength() > 0;
  if (unitRef) PrepareChangeMark(unitRef, wasCompiled);
  if (!unitRef) {
    // A name with "#" makes a free-standing unit: it is hung under no parent, its name loses the
    // first character, and the caller receives it through unitRef.
    if (!name.empty() && name.find('#') != std::string::npos) {
      unitRef = new TK_UDUnit;
      unitRef->ObjName = name.substr(1);
      unitRef->ObjAliase = p3::HString(fileName);
    } else {
      // the unit class tag selects a unit among children of the same name
      path = K_SPLUnitPath(name);
      if (name.find('&') == std::string::npos) path += "&spl";
      TN_UDBase* obj = K_UDCursorGetObj(path);
      if (obj && obj->CI() == K_UDUnitCI) {
        unitRef = static_cast<TK_UDUnit*>(obj);
        wasCompiled = unitRef->DirLength() > 0;
        // The caller passed no unit, so the old lines are fetched here. This must happen before
        // SetText below replaces them, since PrepareChangeMark compares them with the new text.
        oldLines = unitRef->SL.Text();
        PrepareChangeMark(unitRef, wasCompiled);
      } else {
        // The unit is made below an existing parent; missing folders are not created. For
        // "A\B&spl" under the root the parent is the root's "A" and the new name is "B", the class
        // tag being cut off.
        size_t cut = path.rfind('\\');
        TN_UDBase* parent = cut == std::string::npos ? nullptr : K_UDCursorGetObj(path.substr(0, cut));
        if (!parent) Error("Unit " + Q(path) + " is absent");
        auto* u = new TK_UDUnit;
        std::string last = path.substr(cut + 1);
        u->ObjName = last.substr(0, last.find('&'));
        parent->AddOneChild(u);
        unitRef = u;
      }
    }
    unitRef->SL.SetText(sc.text);
    if (unitRef->ObjAliase.empty()) unitRef->ObjAliase = p3::HString(unitRef->ObjName.str());
  }
  unit = unitRef;
  // From here on a used unit that leads back to this one is found on the chain. chainPushed tells
  // the entry point how many entries to take off, also when an error ends the compile.
  g_unitChain.push_back(unit);
  ++chainPushed;
  if (wasCompiled) {
    if (!replace) Error("Unit " + Q(path) + " already exists");
    // The old types, routines and data go before the new ones are made. Without replace the
    // compile has already stopped, so they are still whole in that case.
    unit->ClearChilds();
  }
  unit->ClassFlags |= K_ChangedSubTreeBit;
  while (IsWord(sc.Peek(), "uses"))
    if (!ParseUses()) Error("Unit " + Q(path) + " couldn't be compiled because of errors in used units");
  ParseUnitBody();
  // Reached on success alone. A unit whose message is not empty is refused by UseUnit.
  unit->CompileErrMessage = p3::HString();
}

// uses := "uses" reference {"," reference} [";"]
bool Compiler::ParseUses() {
  Word();
  // A used unit that fails does not stop the loop: the remaining references are still compiled and
  // show their errors, and the caller gives up afterwards.
  bool ok = true;
  while (true) {
    // a reference is a data-tree path: ":" belongs to it
    sc.SkipBlanks();
    // The reference is cut out by hand, since Next would break a path at ":". It runs to a comma,
    // a semicolon, a blank or a "{"; tokStart is set so that errors point at it.
    int32_t start = sc.pos;
    sc.tokStart = start;
    while (sc.pos < int32_t(sc.text.size())) {
      char c = sc.text[size_t(sc.pos)];
      if (c == ',' || c == ';' || Scanner::IsBlank(c) || c == '{') break;
      ++sc.pos;
    }
    if (sc.pos == start) break;
    std::string ref = sc.text.substr(size_t(start), size_t(sc.pos - start));
    size_t pc = ref.find('%');
    bool good = true;
    // "Lib%lib.spl" splits at the first "%" into the unit "Lib" and the file "lib.spl". The file
    // is brought up to date first, then the unit is taken into use like a plain reference.
    if (pc != std::string::npos) {
      good = CompileUsedFile(ref.substr(0, pc), ref.substr(pc + 1));
      ref.resize(pc);
    }
    if (!UseUnit(ref) || !good) ok = false;
    if (!sc.SkipPunct(',')) break;
  }
  sc.SkipPunct(';');
  return ok;
}

// The file of a reference "Name%file" is compiled into the unit at Name's
// path when it is newer than what that unit holds; a relative name is taken
// from the folder of the file being compiled. False when the file could not
// be read or did not compile; a missing file leaves the unit found at the
// path (if any) in use.
bool Compiler::CompileUsedFile(const std::string& ref, const std::string& file) {
  std::string name = K_ExpandFileEnvMacros(p3::Trim(file));
  // "Name%" with nothing behind it is treated like "Name" alone.
  if (name.empty()) return true;
  // A relative name is resolved against the folder of the file being compiled, or of the file name
  // kept in the unit's ObjAliase. If neither contains a folder, K_ExpandFileName decides.
  std::string base = fileName;
  if (base.empty() && unit) base = unit->ObjAliase.str();
  if (!K_IsFullPath(name) && !base.empty() && base.find_first_of("\\/") != std::string::npos)
    name = p3::ExpandFileName(p3::ExtractFilePath(base) + name);
  else
    name = K_ExpandFileName(name);
  if (g_unitNesting >= 32) Error("Nesting is too deep");
  // The file chain is checked as well as the unit chain below, because one file may be referred to
  // under two unit names; the unit check alone would miss that circle.
  const std::string key = UnitFileKey(name);
  if (std::find(g_fileChain.begin(), g_fileChain.end(), key) != g_fileChain.end())
    Error("circular unit reference " + Q(name));
  if (g_failedFiles.count(key)) return false;  // its errors were shown once
  const std::string path = K_SPLUnitPath(ref);
  TN_UDBase* obj = K_UDCursorGetObj(path);
  if (obj && obj->CI() != K_UDUnitCI) Error("Used " + Q(path) + " is not unit");
  TK_UDUnit* u = static_cast<TK_UDUnit*>(obj);
  if (u && std::find(g_unitChain.begin(), g_unitChain.end(), u) != g_unitChain.end())
    Error("circular unit reference " + Q(path));
  if (!u && K_VFileExists(name)) {
    // a unit not loaded yet is made at the path, named by its last part
    size_t cut = path.rfind('\\');
    TN_UDBase* parent = cut == std::string::npos ? nullptr : K_UDCursorGetObj(path.substr(0, cut));
    if (!parent) Error("Unit " + Q(path) + " is absent");
    u = new TK_UDUnit;
    u->ObjName = path.substr(cut + 1);
    parent->AddOneChild(u);
    // The used unit goes before the unit that uses it: the units file keeps
    // this order, and its load must meet the types before their users.
    if (unit && unit->Owner == parent) {
      // The new unit was added as the last child and is moved to the place of its user. With
      // children X, U and the new N, at is 1 and the last index 2, which gives X, N, U.
      const int at = parent->IndexOfChild(unit);
      if (at >= 0) parent->MoveEntries(at, parent->DirLength() - 1, 1);
    }
  }
  if (K_CompileSPLUnitFile(name, u, true, true) != K_splfNotCompiled) return true;
  g_failedFiles.insert(key);
  return false;
}

bool Compiler::UseUnit(const std::string& ref) {
  std::string path = K_SPLUnitPath(ref);
  TN_UDBase* obj = K_UDCursorGetObj(path);
  if (!obj) Error("Unit " + Q(path) + " is absent");
  if (obj->CI() != K_UDUnitCI) Error("Used " + Q(path) + " is not unit");
  auto* u = static_cast<TK_UDUnit*>(obj);
  // The unit's last compile failed. It is refused quietly rather than compiled again; a later
  // successful compile of it clears the message.
  if (!u->CompileErrMessage.empty()) return false;
  // Must come before the test for children: a unit still being compiled may have none yet and
  // would otherwise be compiled a second time from within itself.
  if (std::find(g_unitChain.begin(), g_unitChain.end(), u) != g_unitChain.end())
    Error("circular unit reference " + Q(path));
  if (u->DirLength() == 0) {
    // compiled from its own lines; its errors are shown as its own
    if (g_unitNesting >= 32) Error("Nesting is too deep");
    TK_UDUnit* ur = u;
    if (!K_CompileSPLUnitText(nullptr, ur, false)) return false;
  }
  EnterUnitChildren(u);
  return true;
}

void Compiler::EnterUnitChildren(TN_UDBase* u) {
  for (int32_t i = 0; i < u->DirLength(); ++i) {
    TN_UDBase* c = u->DirChild(i);
    if (!c) continue;
    if (c->CI() == K_UDProgramItemCI) {
      // Assignment, not insertion: when two used units hold the same name, the one entered later
      // is found.
      routines[Upper(c->ObjName.view())] = static_cast<TK_UDProgramItem*>(c);
    } else if (c->CI() == K_UDUnitDataCI && c->ObjName.view() == "Data") {
      auto* d = static_cast<TK_UDUnitData*>(c);
      // FinishUnitData creates the record only for a unit with variables; without it there is
      // nothing to search and no scope is added.
      TK_UDFieldsDescr* descr = d->R ? K_GetTypeDescr(d->R->ElemType().TypeCode) : nullptr;
      if (descr) dataScopes.push_back({d, descr});
    } else if (c->CI() == K_UDFieldsDescrCI) {
      auto* d = static_cast<TK_UDFieldsDescr*>(c);
      types[Upper(d->ObjName.view())] = TK_SPLDataType(d->TypeCode(), 0);
      if (d->DataType == K_fdtEnum)
        for (int32_t k = 0; k < int32_t(d->FDFieldsArray.size()); ++k)
          if (!d->FDFieldsArray[size_t(k)].FieldName.empty())
            enums[Upper(d->FDFieldsArray[size_t(k)].FieldName)] = {d, d->FDFieldsArray[size_t(k)].FieldPos};
    }
  }
}

// body := {section}; section := "var" fields | "private" | "implementation"
//       | "initialization" statements | "type" ... | routine
void Compiler::ParseUnitBody() {
  // Descriptor and "Data" are made and added first, because routine bodies compiled along the way
  // already refer to the data object. FinishUnitData creates the record itself at the end.
  ownDescr = new TK_UDFieldsDescr;
  ownDescr->ObjName = unit->ObjName.str();
  ownData = new TK_UDUnitData;
  ownData->ObjName = "Data";
  unit->AddOneChild(ownDescr);
  unit->AddOneChild(ownData);
  dataScopes.push_back({ownData, ownDescr});
  // Starts the search at the unit's own variables, so they are found before those of used units at
  // first.
  lastScope = int32_t(dataScopes.size()) - 1;
  bool varDone = false;
  Tok kw = Word();
  while (kw.k != tkEnd) {
    if (kw.k != tkWord) Error("Error in Program Item " + Q(TokText(kw)) + "  definition ");
    std::string k = Lower(kw.s);
    if (k == "private") {
      privateState = true;
      kw = Word();
      continue;
    }
    privateState = false;
    if (k == "var") {
      Tok back;
      int32_t before = ownDescr->FieldCount();
      ParseFieldList(ownDescr, false, false, back);
      if (ownDescr->FieldCount() > before) {
        // A second "var" section with fields is refused; an empty one does no harm. The scanner is
        // already past the fields, so the error is set back to the "var" word.
        if (varDone || hasGlobals) ErrorAt(kw.pos, "Unit data was already defined");
        hasGlobals = true;
      }
      varDone = true;
      // ParseFieldList has already read the word that ended the list. It is the next section's
      // keyword and must not be read again.
      kw = back;
      continue;
    }
    if (k == "implementation") {
      implementation = true;
      kw = Word();
      continue;
    }
    if (k == "initialization") {
      // The statements become a routine held by the unit's data record, and that record exists
      // only when there are variables. The section is the last one of a unit, so the loop ends
      // here.
      if (hasGlobals) ParseInitialization();
      break;
    }
    // The name is only looked at: ParseTypeDecl reads it itself, while for a routine it is
    // consumed below and handed over as a token.
    Tok nameTok = sc.Peek();
    if (nameTok.k != tkWord) Error("Error in Program Item " + Q(kw.s) + "  definition ");
    if (k == "type") {
      ParseTypeDecl();
    } else {
      Word();
      ParseRoutine(k, nameTok, false);
    }
    sc.SkipPunct(';');
    kw = Word();
  }
  FinishUnitData();
}

void Compiler::FinishUnitData() {
  ownDescr->EndFields();
  if (hasGlobals) {
    // One record of the unit's variables. The descriptor must be finished first, "____Init" field
    // included, since InitData sets up the values and runs that routine.
    TK_SPLDataType t(ownDescr->TypeCode(), 0);
    ownData->R = K_RCreateByTypeCode(1, 0, t);
    ownDescr->InitData(ownData->R->FirstElemPtr());
  }
  // descriptor and "Data" go behind every other child
  int32_t i = unit->IndexOfChild(ownDescr);
  // With children D, Data, A, B the pair stands at 0 and goes to index 4 - 2 = 2, giving A, B, D,
  // Data. The pair is moved as one block, so the two must be neighbours.
  if (i >= 0 && unit->IndexOfChild(ownData) == i + 1) unit->MoveEntries(unit->DirLength() - 2, i, 2);
}

// ---------------------------------------------------------------- declarations

void Compiler::CheckRedefine(const std::string& name) {
  // The list of SPL types is common to units, so a public name may be taken only once there.
  // Private and implementation types do not enter it, and a compile that may replace accepts a
  // name already present.
  if (privateState || implementation || allowReplace) return;
  if (K_FindSPLType(name)) Error("Redefine record or class type " + Q(name));
}

void Compiler::AddVisibleType(TK_UDFieldsDescr* d) {
  std::string name = d->ObjName.str();
  types[Upper(name)] = TK_SPLDataType(d->TypeCode(), 0);
  if (privateState || implementation) {
    // kept by the unit's own list only: the descriptor needs an owner
    d->ObjFlags |= 0;
  }
  if (!privateState && !implementation) K_AddSPLType(d);
  // Every descriptor hangs on the unit so that it lives as long as the code
  // using it; private and implementation ones stay out of the SPL type list.
  unit->AddOneChild(d);
}

void Compiler::AddVisibleRoutine(TK_UDProgramItem* r) {
  routines[Upper(r->ObjName.view())] = r;
  unit->AddOneChild(r);
}

// typeRef := [":"] {"^"} ["arrayof" | "varrayof"] Name ["=" Text]
TK_SPLDataType Compiler::ParseTypeRef(std::string* text, bool afterColon) {
  if (!afterColon && !sc.SkipPunct(':')) Error("Type is absent");
  Tok t = Word();
  uint32_t flags = 0;
  int32_t levels = 0;
  auto carets = [&](std::string& s) {
    // "^" is no delimiter, so "^^Integer" arrives as one word and loses its carets here. Three
    // levels are the limit, counted over both words when blanks follow the carets.
    while (!s.empty() && s[0] == '^') {
      if (++levels > 3) Error("Error in type definition");
      s.erase(0, 1);
    }
  };
  if (t.k == tkWord) carets(t.s);
  // In "^ Integer" the first word consisted of carets alone, so the type name is still to come.
  if (t.k == tkWord && t.s.empty()) t = Word();
  if (t.k == tkWord) carets(t.s);
  if (IsWord(t, "arrayof") || IsWord(t, "varrayof")) {
    flags |= SameText(t.s, "arrayof") ? K_ffArray : K_ffVArray;
    t = Word();
    if (t.k != tkWord || IsReserved(t)) Error("Error in type definition");
  }
  if (t.k != tkWord) Error("Type is absent");
  TK_SPLDataType r;
  if (!FindType(t.s, r)) Error("Error - unknown type " + Q(t.s));
  // Variables of class and routine types hold references, and the flags say so; later code decides
  // by these bits how a field or a call is reached.
  if (TK_UDFieldsDescr* d = K_GetTypeDescr(r.TypeCode)) {
    if (d->DataType == K_fdtRoutine || d->DataType == K_fdtConstructor) flags |= K_ffRoutineRef;
    if (d->DataType == K_fdtClass) flags |= K_ffClassInst;
  }
  // The pointer level is a number inside the flags: two carets add 2 * K_ffPointer. ToAddress adds
  // one more, and a dereference takes one off.
  r.TypeFlags |= flags + uint32_t(levels) * K_ffPointer;
  // The text behind "=" is a single token, so anything with blanks or delimiters in it must be
  // quoted. Callers that pass no string drop it.
  if (sc.SkipPunct('=')) {
    Tok v = Word();
    if (text) *text = TokText(v);
  }
  return r;
}

// fields := field {";" field}; field := {attribute} Name ":" typeRef
void Compiler::ParseFieldList(TK_UDFieldsDescr* d, bool vrecord, bool params, Tok& handBack) {
  // Redefinition is checked among the fields read by this call. ParseRoutine, whose descriptor
  // already holds the parameters, compares the locals with those itself.
  int32_t first = d->NFields;
  while (true) {
    Tok t = Word();
    uint32_t attrs = 0;
    // Attributes may stand in any number and order; "published" takes back a "private" before it.
    // These words can therefore not be used as field names.
    while (t.k == tkWord) {
      std::string w = Lower(t.s);
      if (w == "published") attrs &= ~uint32_t(K_ffPrivate);
      else if (w == "private") attrs |= K_ffPrivate;
      else if (w == "variant") attrs |= K_ffVariant;
      else if (w == "obsolete") attrs |= K_ffObsolete;
      else if (w == "runtime") attrs |= K_ffRunTime;
      else break;
      t = Word();
    }
    if (t.k == tkEnd || IsPunct(t, ')') || IsReserved(t) || t.k != tkWord) {
      // The word that ended the list has been consumed and goes back to the caller, who checks it
      // or goes on with it.
      handBack = t;
      return;
    }
    for (int32_t i = first; i < d->NFields; ++i)
      if (SameText(d->FDFieldsArray[size_t(i)].FieldName, t.s)) Error("Redefine " + Q(t.s));
    std::string text;
    TK_SPLDataType type = ParseTypeRef(&text);
    type.TypeFlags |= attrs;
    // In a "vrecord" every field starts at 0, so the fields share the same storage.
    int32_t pos = vrecord ? 0 : (attrs & K_ffVariant) ? -2 : -1;
    int32_t size = -1;
    // A parameter takes its value plus 8 bytes in the frame. ParseRoutine sizes "Result" the same
    // way, and "self" with 4 + 8 = 12.
    if (params) size = K_GetSPLTypeSize(type) + 8;
    int32_t idx = d->AddField(t.s, type, pos, size);
    d->FDFieldsArray[size_t(idx)].FieldText = text;
    // Notes in the record whether its values hold strings or references, taking over what a nested
    // record type has noted. Fields with a flag in the 0xFC bits are left out.
    uint32_t low = type.TypeFlags & 0xFC;
    if (!low) {
      if (type.TypeCode == K_isUDRef || (type.TypeFlags & 0xFF) == K_ffVArray) d->FieldsType |= K_fdfUDRefs;
      if (type.TypeCode == K_isString) d->FieldsType |= K_fdfStrings;
      if (TK_UDFieldsDescr* fd = K_GetTypeDescr(type.TypeCode)) d->FieldsType |= fd->FieldsType;
    }
    if (!sc.SkipPunct(';')) {
      handBack = Word();
      return;
    }
  }
}

// members := "(" member {"," member} ")" [":" SizeType]; member := ["variant"] Name ["=" Text]
void Compiler::ParseMembers(TK_UDFieldsDescr* d, bool isSet) {
  if (!sc.SkipPunct('(')) Error("Error in type definition");
  int32_t n = 0;
  std::vector<TK_OneFieldDescr> aliases;
  while (true) {
    Tok t = Word();
    if (IsPunct(t, ')')) break;
    bool variant = false;
    if (IsWord(t, "variant")) {
      variant = true;
      t = Word();
    }
    if (t.k != tkWord) Error("Error in type definition");
    for (int32_t i = 0; i < d->NFields; ++i)
      if (SameText(d->FDFieldsArray[size_t(i)].FieldName, t.s)) Error("Redefine " + Q(t.s));
    // Members are used by their bare name, so one name may not belong to two enumerations visible
    // to the unit.
    if (enums.count(std::string_view(t.s))) Error("Redefine " + Q(t.s));
    std::string text;
    if (sc.SkipPunct('=')) text = TokText(Word());
    if (variant) {
      TK_OneFieldDescr f;
      f.FieldName = t.s;
      // A "variant" member is a second name for the value before it. In "(Red, variant Rot,
      // Green)" Red is 0, Rot is 1 - 1 = 0 and Green is 1; Rot does not count towards the size.
      f.FieldPos = n > 0 ? n - 1 : 0;
      f.FieldText = text;
      aliases.push_back(f);
    } else {
      int32_t idx = d->AddField(t.s, K_isUndef, 0, n, 0);
      d->FDFieldsArray[size_t(idx)].FieldText = text;
      ++n;
    }
    if (sc.SkipPunct(',')) continue;
    if (!sc.SkipPunct(')')) Error("Error in type definition");
    break;
  }
  d->EndFields();
  // Added behind the finished fields, past NFields. Loops that should see the second names must
  // run to the size of FDFieldsArray, loops over the values alone to NFields.
  for (auto& a : aliases) d->FDFieldsArray.push_back(a);
  int32_t size = isSet ? K_SetValueSize(n) : K_EnumValueSize(n);
  // ":" and a type name replace the computed size by the size of that type.
  if (sc.SkipPunct(':')) {
    Tok s = Word();
    TK_SPLDataType st;
    if (!FindType(TokText(s), st)) Error("Wrong Size Definition Type Name " + Q(TokText(s)));
    size = K_GetSPLTypeSize(st);
  }
  d->RecSize = size;
}

// typeDecl := "type" Name [caption] (members | "setof" ... | ["packed"] "record" fields "end"
//           | "vrecord" fields "end" | routineHeader | typeRef [":" typeRef])
void Compiler::ParseTypeDecl() {
  Tok nameTok = Word();
  std::string name = nameTok.s;
  // Drops a caption left from earlier text. One written between the name and "=" is picked up when
  // SkipPunct passes it.
  sc.caption.clear();
  sc.SkipPunct('=');
  Tok kind = sc.Peek();
  auto* d = new TK_UDFieldsDescr;
  d->ObjName = name;
  if (!sc.caption.empty()) d->ObjAliase = p3::HString(sc.caption);
  // released on every way out until it is placed
  TK_UDFieldsDescr* unplaced = d;
  const p3::ScopeExit guard([&unplaced] {
    if (unplaced) TN_UDBase::ReleaseRef(unplaced);
  });
  if (IsPunct(kind, '(')) {
    d->DataType = K_fdtEnum;
    ParseMembers(d, false);
    for (int32_t k = 0; k < int32_t(d->FDFieldsArray.size()); ++k)
      if (!d->FDFieldsArray[size_t(k)].FieldName.empty())
        enums[Upper(d->FDFieldsArray[size_t(k)].FieldName)] = {d, d->FDFieldsArray[size_t(k)].FieldPos};
  } else if (IsWord(kind, "setof")) {
    Word();
    d->DataType = K_fdtSet;
    if (sc.PeekPunct('(')) {
      ParseMembers(d, true);
    } else {
      Tok en = Word();
      TK_SPLDataType et;
      TK_UDFieldsDescr* ed = FindType(TokText(en), et) ? K_GetTypeDescr(et.TypeCode) : nullptr;
      if (!ed || ed->DataType != K_fdtEnum) Error("Wrong Enum Type Name " + Q(TokText(en)));
      int32_t n = 0;
      // Takes over the members of the enumeration, numbered from 0 again. NFields leaves out the
      // second names, so the set has one entry for each value.
      for (int32_t i = 0; i < ed->NFields; ++i) {
        d->AddField(ed->FDFieldsArray[size_t(i)].FieldName, K_isUndef, 0, n++, 0);
        d->FDFieldsArray[size_t(d->NFields - 1)].FieldText = ed->FDFieldsArray[size_t(i)].FieldText;
      }
      d->EndFields();
      int32_t size = K_SetValueSize(n);
      if (sc.SkipPunct(':')) {
        Tok s = Word();
        TK_SPLDataType st;
        if (!FindType(TokText(s), st)) Error("Wrong Size Definition Type Name " + Q(TokText(s)));
        size = K_GetSPLTypeSize(st);
      }
      d->RecSize = size;
    }
  } else if (IsWord(kind, "record") || IsWord(kind, "vrecord") || IsWord(kind, "packed")) {
    Word();
    // "packed" is read over together with the word after it and has no effect on the layout here.
    if (IsWord(kind, "packed")) Word();
    bool v = IsWord(kind, "vrecord");
    d->DataType = K_fdtRecord;
    Tok back;
    ParseFieldList(d, v, false, back);
    if (!IsWord(back, "end")) Error("Error in type definition");
    d->EndFields();
  } else if (IsWord(kind, "class")) {
    Word();
    ParseClass(d, name);
  } else if (IsWord(kind, "procedure") || IsWord(kind, "function") || IsWord(kind, "constructor") ||
             IsWord(kind, "destructor")) {
    Tok kw = Word();
    // ParseRoutine makes its own descriptor, so this one is dropped. unplaced must be cleared
    // first, or the guard would release it a second time.
    unplaced = nullptr;
    TN_UDBase::ReleaseRef(d);
    Tok fakeName = nameTok;
    ParseRoutine(Lower(kw.s), fakeName, true);
    return;
  } else {
    // "Integer:Double" gives an array type with the attribute field "#" of type Integer and the
    // element field "##" of type Double; a single type gives "#" alone.
    d->DataType = K_fdtArray;
    TK_SPLDataType attr = ParseTypeRef(nullptr, true);
    if (sc.SkipPunct(':')) {
      if (attr.TypeCode < 1 || (attr.TypeFlags & 0xFF)) Error("Wrong Array Attributes Type Definition");
      TK_SPLDataType elem = ParseTypeRef(nullptr, true);
      if (elem.TypeFlags & 0xFF) Error("Wrong Array Elements Type Definition");
      d->AddField("#", attr, 0);
      d->AddField("##", elem);
    } else {
      d->AddField("#", attr, 0);
    }
    d->EndFields();
  }
  CheckRedefine(name);
  // The check above may throw while the guard still owns the descriptor; from here the unit takes
  // it over. The name is entered after the declaration is complete, so it is not yet known inside
  // it.
  unplaced = nullptr;
  AddVisibleType(d);
}

// class := "class" ["(" key "=" value {"," key "=" value} ")"] fields {methodHeader} "end"
void Compiler::ParseClass(TK_UDFieldsDescr* d, const std::string& name) {
  d->DataType = K_fdtClass;
  if (sc.SkipPunct('(')) {
    while (true) {
      Tok k = Word();
      if (IsPunct(k, ')') || k.k == tkEnd) break;
      std::string value;
      if (sc.SkipPunct('=')) value = TokText(Word());
      // "instance" is the one key with an effect; others are read and dropped.
      if (IsWord(k, "instance")) {
        int ci = K_GetUDClassIndByTag(value);
        if (ci != K_UDRArrayCI && ci != K_UDUnitDataCI) Error("Wrong Class Instance Name " + Q(value));
        d->UDClass = ci;
      }
      if (sc.SkipPunct(',')) continue;
      sc.SkipPunct(')');
      break;
    }
  }
  Tok back;
  // Fields come first and end at a reserved word. After the first method header more headers or
  // "end" are accepted, but no further fields.
  ParseFieldList(d, false, false, back);
  while (IsWord(back, "procedure") || IsWord(back, "function") || IsWord(back, "constructor") ||
         IsWord(back, "destructor")) {
    Tok mn = Word();
    if (mn.k != tkWord) Error("Error in Program Item " + Q(back.s) + "  definition ");
    ParseRoutine(Lower(back.s), mn, false, d);
    back = Word();
  }
  if (!IsWord(back, "end")) Error("Error in type definition");
  d->EndFields();
}

// routine := Keyword Name ["(" fields ")"] [":" typeRef] [";"] ["var" fields]
//            ["label" Label {"," Label} ";"] "begin" statements "end"
void Compiler::ParseRoutine(const std::string& keyword, const Tok& nameTok, bool typeOnly,
                            TK_UDFieldsDescr* methodOf) {
  if (keyword != "procedure" && keyword != "function" && keyword != "constructor" && keyword != "destructor")
    Error("Get " + Q(keyword) + " instead of routine definition");
  std::string name = nameTok.s;
  const bool isFunc = keyword == "function" || keyword == "constructor";
  // "Class!Method": the body of a method declared in a class
  TK_UDFieldsDescr* bodyOf = nullptr;
  TK_UDProgramItem* declared = nullptr;
  // A "!" counts in full routines alone: in "TList!Add" the class is "TList" and the method "Add".
  // Routine types and headers inside a class keep their name as it is.
  size_t bang = typeOnly || methodOf ? std::string::npos : name.find('!');
  if (bang != std::string::npos) {
    std::string cn = name.substr(0, bang), mn = name.substr(bang + 1);
    TK_SPLDataType ct;
    bodyOf = FindType(cn, ct) ? K_GetTypeDescr(ct.TypeCode) : nullptr;
    if (!bodyOf || bodyOf->DataType != K_fdtClass) Error(Q(cn) + " is not class name");
    int32_t fi = bodyOf->IndexOfField(mn);
    if (fi < 0) Error("Undefined class " + Q(cn) + " method " + Q(mn));
    // A method field stores its routine object in the type code, put there when the class was
    // declared; this turns it back.
    TN_UDBase* mo = (bodyOf->FDFieldsArray[size_t(fi)].FieldFlags & K_ffMethod)
                        ? K_TypeCodeToObj(bodyOf->FieldTypePair(fi).TypeCode)
                        : nullptr;
    if (!mo || mo->CI() != K_UDProgramItemCI) Error(Q(mn) + " is not class method");
    declared = static_cast<TK_UDProgramItem*>(mo);
    name = mn;
  }
  const TK_UDFieldsDescr* const selfOf = methodOf ? methodOf : bodyOf;
  auto* d = new TK_UDFieldsDescr;
  d->ObjName = name;
  d->DataType = keyword == "constructor" ? K_fdtConstructor : K_fdtRoutine;
  TK_UDProgramItem* r = nullptr;
  // released on every way out until it is placed
  TN_UDBase* unplaced = nullptr;
  const p3::ScopeExit guard([&unplaced] {
    if (unplaced) TN_UDBase::ReleaseRef(unplaced);
  });
  if (typeOnly) {
    unplaced = d;
  } else {
    r = new TK_UDProgramItem;
    r->ObjName = name;
    r->Unit = unit;
    r->HeaderPos = nameTok.pos + 1;
    // The routine owns its descriptor from here on, so releasing the routine on an error frees
    // both.
    r->AddOneChild(d);
    unplaced = r;
  }
  // parameters go into a scratch descriptor first: Result comes first
  auto* params = new TK_UDFieldsDescr;
  const p3::ScopeExit pguard([params] { TN_UDBase::ReleaseRef(params); });
  params->DataType = K_fdtRoutine;
  if (sc.SkipPunct('(')) {
    Tok back;
    ParseFieldList(params, false, true, back);
    if (!IsPunct(back, ')')) Error("Error in type definition");
  }
  params->EndFields();
  TK_SPLDataType result;
  bool hasResult = false;
  if (sc.PeekPunct(':')) {
    result = ParseTypeRef(nullptr);
    hasResult = true;
  }
  if (isFunc && !hasResult && !(keyword == "constructor" && selfOf))
    Error("Function " + Q(name) + " has no result type");
  sc.SkipPunct(';');
  int32_t nParams = 0;
  if (keyword == "constructor" && selfOf) {
    // a constructor leaves its instance (a data-tree reference)
    result = TK_SPLDataType(K_isUDRef, 0);
    hasResult = true;
  }
  if (hasResult) {
    d->AddField("Result", result, -1, K_GetSPLTypeSize(result) + 8);
    ++nParams;
  }
  // The parameters follow "Result" with the flags, sizes and texts read before, so declared
  // attributes are kept.
  for (int32_t i = 0; i < params->NFields; ++i) {
    const TK_OneFieldDescr& f = params->FDFieldsArray[size_t(i)];
    TK_SPLDataType t = params->FieldTypePair(i);
    t.TypeFlags = f.FieldFlags;
    int32_t idx = d->AddField(f.FieldName, t, -1, f.FieldSize);
    d->FDFieldsArray[size_t(idx)].FieldText = f.FieldText;
    ++nParams;
  }
  if (selfOf) {
    // "self" points to the instance's record. The frame types it as an
    // untyped pointer (a class-typed field would make the class a child of
    // its own method); the compiler knows its class.
    d->AddField("self", TK_SPLDataType(K_isUndef, K_ffPointer), -1, 4 + 8);
    ++nParams;
  }
  if (typeOnly) {
    d->EndFields();
    CheckRedefine(name);
    unplaced = nullptr;
    AddVisibleType(d);
    return;
  }
  // A method function with two parameters counts 1 + 2 + 1 = 4, "Result" and "self" included.
  // Callers take these two off again to learn how many arguments the text must give.
  r->ParamsCount = nParams;
  r->FuncFlag = hasResult ? 1 : 0;
  if (methodOf) {
    // a method header inside a class: a routine field of the class
    d->EndFields();
    unplaced = nullptr;
    int32_t fi = methodOf->AddField(name, TK_SPLDataType(K_ObjToTypeCode(r), K_ffMethod), 0, 0);
    methodOf->FDFieldsArray[size_t(fi)].FieldFlags = K_ffMethod;
    return;
  }
  if (declared) {
    TK_UDFieldsDescr* dd = declared->GetRoutineDescr();
    d->EndFields();
    // The header is repeated at the body and must agree with the class in number and types of
    // parameters. This is checked before the locals are added, while the descriptor holds
    // parameters alone.
    if (!dd || declared->ParamsCount != r->ParamsCount || !d->SameClassFields(dd)) Error("Wrong method definition");
    // the body goes into the declared routine; this header is dropped
    TN_UDBase::ReleaseRef(r);
    unplaced = nullptr;
    r = declared;
    d = dd;
    if (r->CodeCount > 0 || r->Debugs.Length() > 0) r->ClearCode();
  }
  // a routine-table name declares the built-in routine: its header only
  if (K_SPLRoutineSlot(name) >= 0) {
    d->EndFields();
    unplaced = nullptr;
    AddVisibleRoutine(r);
    return;
  }
  Tok t = sc.Peek();
  if (t.k == tkWord && t.s == "var") {
    Word();
    Tok back;
    int32_t before = d->NFields;
    ParseFieldList(d, false, false, back);
    // The parameters, "Result" and "self" share the frame with the locals, and ParseFieldList
    // compared the new names only with one another.
    for (int32_t i = before; i < d->NFields; ++i)
      for (int32_t j = 0; j < before; ++j)
        if (SameText(d->FDFieldsArray[size_t(i)].FieldName, d->FDFieldsArray[size_t(j)].FieldName))
          Error("Redefine " + Q(d->FDFieldsArray[size_t(i)].FieldName));
    // The word that ended the list is read again below as "label" or "begin".
    sc.pos = back.pos;
  }
  d->EndFields();
  labels.clear();
  if (IsWord(sc.Peek(), "label")) {
    Word();
    while (true) {
      Tok l = Word();
      if (l.k != tkWord) Error("Error in type definition");
      labels.push_back(Upper(l.s));
      if (!sc.SkipPunct(',')) break;
    }
    sc.SkipPunct(';');
  }
  Tok b = Word();
  if (!IsWord(b, "begin")) Error("Error in procedure " + Q(name) + " - " + Q("begin") + " is absent");
  unplaced = nullptr;
  if (!declared) AddVisibleRoutine(r);  // visible inside its own body (recursion)
  // Set for method bodies. It gives "self" its class and makes calls to methods of the same class
  // direct.
  selfClass = bodyOf;
  routine = r;
  rdescr = d;
  literals.clear();
  r->LabelCodeInds = TN_IArray();
  r->LabelDebInds = TN_IArray();
  r->LabelCodeInds.SetLength(int32_t(labels.size()));
  r->LabelDebInds.SetLength(int32_t(labels.size()));
  for (size_t i = 0; i < labels.size(); ++i) {
    // -1 means not seen yet, -2 used by a goto but not placed, and 0 or more is the code index of
    // the label.
    r->LabelCodeInds[int32_t(i)] = -1;
    r->LabelDebInds[int32_t(i)] = -1;
  }
  CompileStatements(false);
  routine = nullptr;
  rdescr = nullptr;
  selfClass = nullptr;
}

// initialization := "initialization" statements
void Compiler::ParseInitialization() {
  ownDescr->EndFields();
  auto* r = new TK_UDProgramItem;
  r->ObjName = "____Init";
  r->Unit = unit;
  // tokStart still stands on the word "initialization", so the routine's header position points
  // there.
  r->HeaderPos = sc.tokStart + 1;
  auto* d = new TK_UDFieldsDescr;
  d->ObjName = "____Init";
  d->DataType = K_fdtRoutine;
  r->AddOneChild(d);
  // "Data" is typed as an untyped pointer: typed with the unit data
  // descriptor it would make the descriptor, whose "____Init" field holds
  // this routine, a child of its own child (a cycle no release breaks).
  // Statements reach the unit variables by name in any case.
  d->AddField("Data", TK_SPLDataType(K_isUndef, K_ffPointer), -1, 4 + 8);
  d->EndFields();
  r->ParamsCount = 1;
  routines["____INIT"] = r;
  unit->AddOneChild(r);
  routine = r;
  rdescr = d;
  literals.clear();
  labels.clear();
  // In this section the closing "end" may be missing; the end of the text then closes the
  // statements.
  CompileStatements(true);
  routine = nullptr;
  rdescr = nullptr;
  // the routine field makes record initialisation run the routine
  int32_t idx = ownDescr->AddField("____Init", TK_SPLDataType(K_ObjToTypeCode(r), K_ffMethod), 0, 0);
  ownDescr->FDFieldsArray[size_t(idx)].FieldFlags = K_ffMethod;
  ownDescr->EndFields();
}

// ---------------------------------------------------------------- statements

// statements := {[Label ":"] statement} "end"
void Compiler::CompileStatements(bool initSection) {
  TK_UDProgramItem* r = routine;
  std::vector<Block> blocks(1);
  bool endPassed = false;
  int32_t lastEndPos = 0;  // 1-based position of the last "end"
  // Jumps refer to debug items, not to code items, and a debug item holds the first code index of
  // its statement. Debugs.Length() is therefore the target for "whatever comes next", even before
  // that statement is read.
  auto addDebug = [&](int32_t codeInd, int32_t pos, int32_t len) {
    int32_t n = r->Debugs.Length();
    r->Debugs.SetLength(n + 1);
    r->Debugs[n] = TK_OneExprDebug{codeInd, pos, len};
    r->CodeChanged();
    return n;
  };
  auto labelIndex = [&](const std::string& name) {
    for (size_t i = 0; i < labels.size(); ++i)
      if (labels[i] == Upper(name)) return int32_t(i);
    return int32_t(-1);
  };
  auto closeTop = [&]() {
    Block b = blocks.back();
    // A loop whose body was "begin ... end" gets a debug item for the three letters of "end", and
    // the jump back belongs to it. The target is taken afterwards, so leaving the loop goes past
    // that item.
    if (b.loopStart >= 0 && endPassed) addDebug(r->CodeCount, lastEndPos, 3);
    int32_t target = r->Debugs.Length();
    if (b.jump >= 0) r->Codes[b.jump].TypeCode = target;
    // The jump back is added after the exit target has been noted. It runs as the tail of the last
    // statement and returns to the item that tests the condition.
    if (b.loopStart >= 0) r->AddCode(K_ecoJump, b.loopStart, kCtl);
    blocks.pop_back();
    // Finishes a chain of "else if" at once. In "if a then x else if b then y" closing the inner
    // "if" also closes the "else" block (-2), whose jump goes to the same target, and then the
    // outer "if", whose jump goes to its else branch.
    while (blocks.size() > 1) {
      Block& top = blocks.back();
      if (top.elseTarget == -1 || top.jump < 0) break;
      r->Codes[top.jump].TypeCode = top.elseTarget == -2 ? target : top.elseTarget;
      blocks.pop_back();
    }
  };
  int32_t endTokPos = -1;
  while (!sc.AtEnd()) {
    ops.clear();
    Tok w = Word();
    int32_t stmtStart = w.pos + 1;
    int32_t label = -1;
    if (w.k == tkWord && sc.PeekPunct(':')) {
      Tok colon = sc.Peek();
      size_t after = size_t(colon.pos) + 1;
      // A word followed by ":" is a label, unless "=" comes directly behind the colon: "a := 1" is
      // an assignment and "a: b := 1" a labelled one.
      if (after >= sc.text.size() || sc.text[after] != '=') {
        label = labelIndex(w.s);
        if (label < 0) Error("Undefined label " + Q(w.s));
        sc.Next();
        w = Word();
      }
    }
    // A one-statement branch can be closed only now, since an "else" might have followed. It must
    // happen before the label below is placed: closing a loop adds its jump back, and the label
    // has to lie behind that.
    if (blocks.back().jump >= 0 && (endPassed || blocks.back().count == 2) && !IsWord(w, "else")) closeTop();
    if (label >= 0) {
      r->LabelCodeInds[label] = r->CodeCount;
      r->LabelDebInds[label] = r->Debugs.Length();
    }
    int32_t firstCode = r->CodeCount;
    endPassed = false;
    std::string k = w.k == tkWord ? Lower(w.s) : std::string();
    if (k == "begin") {
      if (int32_t(blocks.size()) > K_SPLMaxNesting) Error("Nesting is too deep");
      blocks.push_back(Block{-1, -1, -1, 1, 0});
      continue;
    } else if (k == "end") {
      lastEndPos = w.pos + 1;
      sc.SkipPunct(';');
      // An "if" or "while" with a single statement may still be open when "end" comes, and is
      // closed before the "begin" block it stands in.
      if (blocks.size() > 1 && !blocks.back().begin && blocks.back().jump >= 0) closeTop();
      if (blocks.size() == 1) {
        endTokPos = w.pos;
        break;
      }
      blocks.pop_back();
      endPassed = true;
    } else if (k == "exit") {
      r->AddCode(K_ecoExit, -1, kCtl);
    } else if (k == "goto") {
      Tok l = Word();
      int32_t li = labelIndex(TokText(l));
      if (li < 0) Error("Undefined label " + Q(TokText(l)));
      // Marks a forward goto. Placing the label overwrites the mark; one that is left is reported
      // after the loop.
      if (r->LabelCodeInds[li] == -1) r->LabelCodeInds[li] = -2;
      r->AddCode(K_ecoGoto, li, kCtl);
    } else if (k == "if" || k == "while") {
      if (int32_t(blocks.size()) > K_SPLMaxNesting) Error("Nesting is too deep");
      // The "while" keeps the index of the debug item that its own header will get further down,
      // so the jump back lands on the condition.
      blocks.push_back(Block{-1, k == "while" ? r->Debugs.Length() : -1, -1, 0, 0});
      sc.SkipPunct('(');
      int32_t kind;
      sc.exprMode = true;
      CompileExpr(")", TK_SPLDataType(K_isInteger, 0), true, kind, false);
      sc.exprMode = false;
      // The target is not known yet; closeTop writes it into the item's TypeCode.
      blocks.back().jump = r->AddCode(K_ecoJumpIfZero, 0, kCtl);
      int32_t save = sc.pos;
      Tok t = sc.Next();
      if (!(t.k == tkWord && t.s == (k == "if" ? "then" : "do"))) sc.pos = save;
    } else if (k == "else") {
      // The false branch starts at the next debug item. The jump added here ends the true branch
      // and leads over the "else" part, and the count of 1 stands for the "else" itself, as it
      // does for an "if" header.
      blocks.back().elseTarget = r->Debugs.Length();
      blocks.push_back(Block{r->CodeCount, -1, -2, 0, 1});
      r->AddCode(K_ecoJump, 0, kCtl);
      continue;
    } else if (k == "deb") {
      int32_t kind;
      sc.exprMode = true;
      CompileExpr(");", TK_SPLDataType(K_isInteger, 0), true, kind, false);
      sc.exprMode = false;
      r->AddCode(K_ecoDeb, 0, kCtl);
    } else {
      // The first word was read with the declaration delimiters, under which "a[1]" or "x!f" is
      // one word. It is read again from its start in expression mode.
      sc.pos = w.pos;
      int32_t kind;
      sc.exprMode = true;
      CompileExpr(";", TK_SPLDataType(K_isUndef, 0), false, kind, true);
      sc.exprMode = false;
    }
    // The header counts as 1 and the statement under it as 2. A block at 2 stays open until the
    // next word shows whether an "else" follows.
    if (blocks.back().jump >= 0 && ++blocks.back().count > 2) closeTop();
    if (!endPassed) {
      // stmtStart counts from 1 and sc.pos from 0. A statement on characters 10 to 14 has
      // stmtStart 11 and pos 15, so its length is 15 + 1 - 11 = 5.
      addDebug(firstCode, stmtStart, sc.pos + 1 - stmtStart);
      sc.SkipPunct(';');
    }
  }
  if (blocks.size() > 1 && blocks.back().jump >= 0) closeTop();
  if ((blocks.size() > 1 || endTokPos < 0) && !initSection) Error("Error in procedure " + Q(r->ObjName.str()) + " - " + Q("end") +
                                               " is absent");
  for (size_t i = 0; i < labels.size(); ++i)
    if (r->LabelCodeInds[int32_t(i)] == -2) Error("Use undefined label " + Q(labels[i]));
  // Cuts both arrays down to the part in use.
  r->Codes.SetLength(r->CodeCount);
  r->DataBuf.SetLength(r->DataBufSize);
  int32_t endPos = endTokPos >= 0 ? endTokPos + 1 : int32_t(sc.text.size()) + 1;
  // The last debug item stands for the closing "end". A branch closed at the very end points to
  // this index, so the target exists even though no statement follows.
  addDebug(r->CodeCount, endPos, sc.pos + 1 - endPos);
}

// ---------------------------------------------------------------- expressions

std::string Compiler::OpTypeName(TK_SPLDataType t) const {
  // Hex and Color numbers use the routines of Integer. For other types the name is the first or
  // last part of a routine-table name, such as "Integer+" or "IntegerToString".
  if (t.TypeCode == K_isHex || t.TypeCode == K_isColor) return "Integer";
  if (K_IsBaseTypeCode(t.TypeCode)) return std::string(K_SPLBaseTypeName(t.TypeCode));
  if (TK_UDFieldsDescr* d = K_GetTypeDescr(t.TypeCode)) return d->ObjName.str();
  return std::string();
}

int32_t Compiler::OperatorSlot(const std::string& typeName, const std::string& op) const {
  return K_SPLRoutineSlot(typeName + op);
}

void Compiler::PushOperator(int32_t slot, TK_SPLDataType type, size_t levelStart) {
  // Waiting operators with an equal or higher slot are emitted first, so a higher slot binds
  // tighter and equal ones run from left to right. With 20 waiting, a new 30 is put on top and
  // emitted before it; a new 10 would emit the 20 at once.
  while (ops.size() > levelStart && ops.back().slot >= slot) {
    EmitCall(ops.back().slot, ops.back().type);
    ops.pop_back();
  }
  ops.push_back({slot, type});
}

// The last item becomes its operand's address.
void Compiler::ToAddress(TK_SPLDataType& type) {
  TK_UDProgramItem* r = routine;
  if (r->CodeCount == 0) Error("Wrong expression left side");
  TK_OneExprCode& last = r->Codes[r->CodeCount - 1];
  // Slot 2 reads the value at an address. When the last item is that call, dropping it leaves the
  // address that was already computed.
  if ((last.TypeFlags & K_ectOperation) && !(last.TypeFlags & K_ectControl) && last.Value == 2) {
    --r->CodeCount;
    r->CodeChanged();
  } else if (!(last.TypeFlags & K_ectOperation)) {
    // The pointer level is full; adding one more would carry into the neighbouring flag bits.
    if ((last.TypeFlags & K_ffPointerMask) == K_ffPointerMask) throw p3::EIntOverflow();
    // A plain variable item is switched from its value to its address and its type gains one
    // pointer level.
    last.TypeFlags = (last.TypeFlags | K_ectAddress) + K_ffPointer;
    r->CodeChanged();
  } else {
    Error("Wrong expression left side");
  }
  type.TypeFlags += K_ffPointer;
}

// expression := ["-"] operand {operator ["-"] operand}
TK_SPLDataType Compiler::CompileExpr(std::string_view terms, TK_SPLDataType expected, bool valueUsed,
                                     int32_t& kind, bool statement, char* endedBy) {
  Enter();
  expected = K_GetExecType(expected);
  const size_t levelStart = ops.size();
  const int32_t firstCode = routine->CodeCount;
  TK_SPLDataType exprType;
  int32_t emitted = 0;
  bool minusOk = true;
  bool first = true;
  Operand last;
  char ended = 0;
  while (true) {
    bool neg = false;
    // A sign is accepted at the start and after operators with an index above 4. After the first
    // four a negative operand needs brackets.
    if (minusOk && sc.PeekPunct('-')) {
      sc.Next();
      neg = true;
    }
    const int32_t opStart = sc.Peek().pos;
    // The first operand is compiled for the type the caller expects, the following ones for the
    // type of the operand before them. That is how a literal such as 1 becomes a Double next to a
    // Double variable.
    Operand o = CompileOperand(first ? expected : last.type, first, valueUsed, statement && first);
    const int32_t opEnd = sc.pos;
    if (neg) {
      int32_t s = K_SPLRoutineSlot("-" + OpTypeName(o.type));
      if (s < 0) Error("Type " + Q(OpTypeName(o.type)) + " is incompatible with operator " + Q("-"));
      PushOperator(s, o.type, levelStart);
    }
    last = o;
    if (first) exprType = o.type;
    first = false;
    // operator or end
    Tok t = sc.Peek();
    if (t.k == tkEnd) break;
    if (t.k == tkPunct && terms.find(t.c) != std::string_view::npos) {
      // The closing character is consumed, and callers that accept several learn from endedBy
      // which one it was.
      sc.Next();
      ended = t.c;
      break;
    }
    sc.Next();
    std::string op;
    if (t.k == tkPunct) {
      char c = t.c;
      if (c == ':') {
        // ":=" becomes "=", so both spellings reach the assignment below.
        if (sc.pos < int32_t(sc.text.size())) c = sc.text[size_t(sc.pos++)];
      }
      op = std::string(1, c);
    } else {
      op = t.s;
    }
    std::string up = Upper(op);
    static const std::vector<std::string> kOps = [] {
      std::vector<std::string> v;
      for (int32_t i = 0; i < K_SPLOperators().Count(); ++i) v.push_back(Upper(K_SPLOperators()[i]));
      return v;
    }();
    int32_t idx = -1;
    for (int32_t i = 0; i < int32_t(kOps.size()); ++i)
      if (kOps[size_t(i)] == up) idx = i;
    if (idx < 0) Error("Unknown operator " + Q(op));
    if (idx == 0) {
      // assignment
      TK_SPLDataType lt = o.type;
      // The left side was compiled like any value; its last item is now turned into the address to
      // store to.
      ToAddress(lt);
      int32_t rk;
      TK_SPLDataType rt;
      const int32_t rightStart = routine->CodeCount;
      Operand ro;
      {
        // the right side: one expression up to ";"
        std::string rterms(terms);
        ops.resize(levelStart);
        rt = CompileExpr(rterms, NumberToStringTarget(o.type) ? NumberExprType(o.type) : o.type, true, rk, false,
                         &ended);
      }
      (void)ro;
      if (NumberToStringTarget(o.type) && rt.TypeCode > 0 && rt.TypeCode != K_isString &&
          K_IsBaseTypeCode(rt.TypeCode) && (rt.TypeFlags & 0xFF) == 0) {
        // a number into a generated unit's result string: its text
        const int32_t s = K_SPLRoutineSlot(OpTypeName(rt) + "ToString");
        if (s >= 0) {
          EmitCall(s, TK_SPLDataType(K_isString, 0));
          rt = TK_SPLDataType(K_isString, 0);
        }
      }
      CheckCompatible(sc.text.substr(size_t(opStart), size_t(opEnd - opStart)), o.type, rt);
      // an array literal alone on the right
      bool arrLit = false;
      // CompileLiteral emits exactly five items for an array: the count, a call of slot 3, 0, -1
      // and the data address. So the call stands at rightStart + 1 and the address last. Any
      // change to that sequence must be made here too.
      if (routine->CodeCount - rightStart >= 5) {
        const TK_OneExprCode& li = routine->Codes[routine->CodeCount - 1];
        const TK_OneExprCode& sl = routine->Codes[rightStart + 1];
        arrLit = (li.TypeFlags & K_ectAddress) && (li.TypeFlags & K_ectDataBuf) && rk == 0 &&
                 (sl.TypeFlags & K_ectOperation) && sl.Value == 3 && rightStart + 5 == routine->CodeCount;
      }
      if (arrLit) {
        TK_OneExprCode& li = routine->Codes[routine->CodeCount - 1];
        // The data address becomes an ordinary pointer, and slot 12 stores the elements instead of
        // the general store in slot 1.
        li.TypeFlags = (li.TypeFlags & K_ectKindMask) | K_ffPointer;
        EmitCall(12, TK_SPLDataType(K_isUndef, 0));
      } else {
        EmitCall(1, TK_SPLDataType(K_isUndef, 0));
      }
      kind = 0;
      if (endedBy) *endedBy = ended;
      Leave();
      return TK_SPLDataType(0, 0);
    }
    bool negate = false;
    // The table needs routines for EQ, GT and LT only: "a LE b" is compiled as GT followed by a
    // "not".
    if (up == "NE") { up = "EQ"; negate = true; }
    else if (up == "LE") { up = "GT"; negate = true; }
    else if (up == "GE") { up = "LT"; negate = true; }
    TK_SPLDataType rtype = idx > 4 ? TK_SPLDataType(K_isInteger, 0) : last.type;
    std::string tn = OpTypeName(last.type);
    int32_t slot = K_SPLRoutineSlot(tn + (idx <= 4 ? op : up));
    if (slot < 0) Error("Type " + Q(tn) + " is incompatible with operator " + Q(op.substr(0, 1)));
    // Pushed before the comparison so that it is emitted after it. This holds as long as the slot
    // of "notInteger" is below those of the comparisons; otherwise PushOperator would emit it
    // right away.
    if (negate) PushOperator(K_SPLRoutineSlot("notInteger"), TK_SPLDataType(K_isInteger, 0), levelStart);
    PushOperator(slot, rtype, levelStart);
    minusOk = idx > 4;
    emitted = 1;
    // the right operand is compiled against the left operand's type
  }
  while (ops.size() > levelStart) {
    EmitCall(ops.back().slot, ops.back().type);
    // The operator emitted last is the outermost one, and its type is the type of the whole
    // expression.
    exprType = ops.back().type;
    ops.pop_back();
    emitted = 2;
  }
  if (emitted == 0) exprType = last.type;
  kind = emitted ? 0 : last.kind;
  // A function or constructor called as a statement leaves a result that nobody takes; slot 0
  // removes it. A procedure (kind 4) leaves none.
  if (statement && !valueUsed && emitted == 0 && (last.kind == 3 || last.kind == 6) &&
      routine->CodeCount > firstCode)
    EmitCall(0, exprType);
  if (endedBy) *endedBy = ended;
  Leave();
  return K_GetExecType(exprType);
}

// Indexes and fields after an operand: {"[" expression "]" | "!" Field}
void Compiler::PostfixOps(Operand& o, int32_t operandStart) {
  while (true) {
    if (sc.PeekPunct('[')) {
      sc.Next();
      if (!K_IsArrayType(o.type.TypeFlags)) Error("Variable is not array");
      int32_t k;
      size_t save = ops.size();
      TK_SPLDataType it = CompileExpr("]", TK_SPLDataType(K_isInteger, 0), true, k, false);
      ops.resize(save);
      // The index must be exactly an Integer; other number types are not converted.
      if (!(it == TK_SPLDataType(K_isInteger, 0))) Error("Wrong array index expression");
      TK_SPLDataType et, at;
      K_SplitComplexType(TK_SPLDataType(o.type.TypeCode, 0), et, at);
      int32_t code = et.TypeCode;
      // Slot 6 gives the address of the element and slot 2 reads it. The read must come last,
      // since ToAddress removes it when the element is assigned to.
      EmitCall(6, TK_SPLDataType(code, K_ffPointer));
      EmitCall(2, TK_SPLDataType(code, 0));
      o.type = K_GetExecType(TK_SPLDataType(code, 0));
      o.kind = 0;
      o.literal = false;
      continue;
    }
    if (sc.PeekPunct('!')) {
      sc.Next();
      Tok f = Word();
      const std::string fname = TokText(f);
      TK_UDFieldsDescr* d = K_GetTypeDescr(o.type.TypeCode);
      const uint32_t low = o.type.TypeFlags & 0xFF;
      const bool isClass = d && d->DataType == K_fdtClass;
      const bool inst = isClass && low == K_ffClassInst;  // a data-tree reference to an instance
      const bool viaPtr = d && low == K_ffPointer;        // "self": the record's address
      // Method names are tried first for a class, be it by instance, by pointer or as a plain
      // record. A method must be followed by "(", while a data field goes on to the code below.
      if (isClass && (inst || viaPtr || low == 0)) {
        int32_t mi = d->IndexOfField(fname);
        if (mi >= 0 && (d->FDFieldsArray[size_t(mi)].FieldFlags & K_ffMethod)) {
          if (!sc.PeekPunct('(')) Error("Wrong Field Name " + Q(fname));
          CompileMethodCall(o, d, mi, fname, operandStart);
          continue;
        }
      }
      int32_t fi = d && (low == 0 || inst || viaPtr) ? d->GetFieldIndex(fname) : -1;
      const TK_OneFieldExecDescr* fe = fi >= 0 ? d->GetFieldExecDescr(fi) : nullptr;
      if (!fe || (fe->DataType.TypeFlags & K_ffMethod)) Error("Wrong Field Name " + Q(fname));
      TK_SPLDataType ft = fe->DataType;
      ft.TypeFlags &= 0x00FFFFFF & ~uint32_t(K_ffPrivate | K_ffVariant | K_ffObsolete | K_ffRunTime);
      TK_SPLDataType dummy = o.type;
      // The next step needs the record's address on top: slot 9 gets it from an instance
      // reference, a pointer is one already, and a plain record has its last item turned into an
      // address.
      if (inst)
        EmitCall(9, TK_SPLDataType(o.type.TypeCode, 0));
      else if (!viaPtr)
        ToAddress(dummy);
      // The field's offset is added by slot 4, then slot 2 reads the field. As with an index, the
      // read comes last so that an assignment can drop it.
      EmitImm(fe->FieldPos);
      EmitCall(4, TK_SPLDataType(ft.TypeCode, ft.TypeFlags + K_ffPointer));
      EmitCall(2, ft);
      o.type = K_GetExecType(ft);
      o.kind = 0;
      o.literal = false;
      continue;
    }
    break;
  }
}

// methodCall := Variable "!" Method "(" args ")"
void Compiler::CompileMethodCall(Operand& o, TK_UDFieldsDescr* cls, int32_t fieldIndex, const std::string& name,
                                 int32_t operandStart) {
  auto* m = static_cast<TK_UDProgramItem*>(K_TypeCodeToObj(cls->FieldTypePair(fieldIndex).TypeCode));
  TK_UDFieldsDescr* md = m && m->CI() == K_UDProgramItemCI ? m->GetRoutineDescr() : nullptr;
  if (!md) Error("Wrong Field Name " + Q(name));
  // the instance's code moves behind the result slot and the arguments
  std::vector<TK_OneExprCode> saved(routine->Codes.data() + operandStart, routine->Codes.data() + routine->CodeCount);
  routine->CodeCount = operandStart;
  routine->CodeChanged();
  const bool hasResult = md->FieldCount() > 0 && md->FDFieldsArray[0].FieldName == "Result";
  TK_SPLDataType result = hasResult ? md->FieldTypePair(0) : TK_SPLDataType(0, 0);
  result.TypeFlags &= 0xFF;
  sc.Next();  // "("
  if (hasResult) Emit(K_ecoPushZero, result, kCtl);
  const int32_t first = hasResult ? 1 : 0;
  // The result slot and "self" are not written as arguments, so both are taken off the count.
  CompileArgs(md, first, std::max(0, m->ParamsCount - first - 1), nullptr);
  for (const TK_OneExprCode& c : saved) routine->AddCode(c);
  // Inside the same class the routine is known, so its reference is pushed and called by slot 5;
  // "self" is already the record's address, another instance goes through slot 9 first. From
  // elsewhere the method's field index is pushed for slot 8.
  if (selfClass == cls) {
    if (o.type.TypeFlags & K_ffClassInst) EmitCall(9, TK_SPLDataType(cls->TypeCode(), 0));
    EmitImm(int32_t(p3::HeapRef(m)), TK_SPLDataType(K_isUDRef, 0));
    EmitCall(5, result);
  } else {
    EmitImm(cls->GetFieldIndex(name));
    EmitCall(8, result);
  }
  o.type = K_GetExecType(result);
  o.kind = hasResult ? 3 : 4;
  o.literal = false;
}

bool Compiler::VariableOperand(const std::string& name, Operand& o) {
  // scope 1: the routine's own frame
  if (rdescr) {
    // The frame is searched before the unit data, so parameters and locals hide unit variables of
    // the same name.
    int32_t i = rdescr->IndexOfField(name);
    if (i >= 0) {
      TK_SPLDataType t = rdescr->FieldTypePair(i);
      t.TypeFlags &= 0xFF;
      if (selfClass && SameText(name, "self")) t = TK_SPLDataType(selfClass->TypeCode(), K_ffPointer);
      Emit(rdescr->FDFieldsArray[size_t(i)].FieldPos, t, K_ectRelative);
      o.type = K_GetExecType(t);
      o.kind = 1;
      return true;
    }
  }
  // scope 2: unit data records
  auto tryScope = [&](int32_t si) {
    const DataScope& s = dataScopes[size_t(si)];
    int32_t i = s.descr->IndexOfField(name);
    // Routine fields such as "____Init" are not variables and cannot be reached by name.
    if (i < 0 || (s.descr->FDFieldsArray[size_t(i)].FieldFlags & K_ffMethod)) return false;
    TK_SPLDataType t = s.descr->FieldTypePair(i);
    t.TypeFlags &= 0xFF;
    int32_t off = s.descr->FDFieldsArray[size_t(i)].FieldPos;
    // A unit variable is reached through its data object: slot 9 turns the reference into the
    // record's address, slot 4 adds the offset unless it is 0, and slot 2 reads the value.
    EmitImm(int32_t(p3::HeapRef(s.data)), TK_SPLDataType(K_isUDRef, K_ffClassInst));
    EmitCall(9, t);
    if (off != 0) {
      EmitImm(off);
      EmitCall(4, TK_SPLDataType(t.TypeCode, t.TypeFlags + K_ffPointer));
    }
    EmitCall(2, t);
    o.type = K_GetExecType(t);
    o.kind = 2;
    lastScope = si;
    return true;
  };
  // The scope of the previous hit is tried first, then the others in the order they were entered.
  if (lastScope >= 0 && lastScope < int32_t(dataScopes.size()) && tryScope(lastScope)) return true;
  for (int32_t si = 0; si < int32_t(dataScopes.size()); ++si)
    if (si != lastScope && tryScope(si)) return true;
  return false;
}

// operand := "(" expression ")" | "not" operand | "sizeof" Type | "adr" "(" expression ")"
//          | "ord" "(" expression ")" | literal | Member | Type "(" expression ")"
//          | Routine ["(" args ")"] | Variable, then {"[" index "]" | "!" Field}
Operand Compiler::CompileOperand(TK_SPLDataType expected, bool first, bool valueUsed, bool statement) {
  Enter();
  Operand o;
  // Marks where the operand's code begins; calls through a method or a routine variable move
  // everything from here behind the arguments.
  const int32_t operandStart = routine->CodeCount;
  Tok t = Word();
  if (t.k == tkEnd) Error("Wrong expression left side");
  if (IsPunct(t, '(')) {
    size_t save = ops.size();
    o.type = CompileExpr(")", expected, true, o.kind, false);
    ops.resize(save);
    o.kind = 0;
  } else if (t.k == tkStr || (t.k == tkWord && !t.s.empty() &&
                              (std::isdigit(static_cast<unsigned char>(t.s[0])) || t.s[0] == '.' ||
                               t.s[0] == '$'))) {
    if (statement) Error("Wrong expression left side");
    o = CompileLiteral(t, expected, first, valueUsed);
  } else if (t.k != tkWord) {
    Error("Undefined Name " + Q(TokText(t)));
  } else if (SameText(t.s, "not")) {
    Operand x = CompileOperand(expected, false, valueUsed, false);
    int32_t s = K_SPLRoutineSlot("not" + OpTypeName(x.type));
    if (s < 0) Error("Type " + Q(OpTypeName(x.type)) + " is incompatible with operator " + Q("n"));
    // Kept waiting like a binary operator; with the current size as the limit, nothing already
    // waiting is emitted by it.
    PushOperator(s, x.type, ops.size());
    o.type = x.type;
    // Returns without PostfixOps: the inner operand has already taken its indexes and fields.
    Leave();
    return o;
  } else if (SameText(t.s, "sizeof")) {
    // The type name follows directly, without brackets.
    Tok n = Word();
    TK_SPLDataType st;
    if (!FindType(TokText(n), st)) Error("Error - unknown type " + Q(TokText(n)));
    EmitImm(K_GetSPLTypeSize(st));
    o.type = TK_SPLDataType(K_isInteger, 0);
  } else if (SameText(t.s, "adr") && sc.PeekPunct('(')) {
    sc.Next();
    int32_t k;
    size_t save = ops.size();
    TK_SPLDataType et = CompileExpr(")", TK_SPLDataType(0, 0), true, k, false);
    ops.resize(save);
    ToAddress(et);
    // The item keeps its kind but takes the pointer type computed above, since the type of "adr"
    // is one level above that of its operand.
    routine->Codes[routine->CodeCount - 1].TypeFlags =
        (routine->Codes[routine->CodeCount - 1].TypeFlags & K_ectKindMask) | (et.TypeFlags & 0x00FFFFFF);
    o.type = et;
  } else if (SameText(t.s, "ord") && sc.PeekPunct('(')) {
    sc.Next();
    int32_t k;
    size_t save = ops.size();
    TK_SPLDataType et = CompileExpr(")", TK_SPLDataType(0, 0), true, k, false);
    ops.resize(save);
    TK_UDFieldsDescr* d = K_GetTypeDescr(et.TypeCode);
    if (!d || (d->DataType != K_fdtEnum && d->DataType != K_fdtSet) || (et.TypeFlags & 0xFF) >= 0x04)
      Error("Not enum member " + Q(t.s));
    // the last item is retyped; values of one or two bytes are widened, but
    // an immediate (a member) holds all four bytes and is an Integer as it is
    const TK_OneExprCode& last = routine->Codes[routine->CodeCount - 1];
    const int32_t size = (last.TypeFlags & K_ectImmediate) ? 4 : K_GetSPLTypeSize(et);
    TK_OneExprCode& li = routine->Codes[routine->CodeCount - 1];
    li.TypeCode = size == 1 ? K_isByte : size == 2 ? K_isShort : K_isInteger;
    li.TypeFlags &= K_ectKindMask;
    routine->CodeChanged();
    if (size == 1) EmitCall("ByteToInteger", TK_SPLDataType(K_isInteger, 0));
    if (size == 2) EmitCall("ShortToInteger", TK_SPLDataType(K_isInteger, 0));
    o.type = TK_SPLDataType(K_isInteger, 0);
  } else {
    const std::string& name = t.s;
    TK_SPLDataType tt;
    // The order of the lookups decides what a name means: enumeration members first, then classes
    // and types followed by "!" or "(", then variables, and routines last.
    auto en = enums.find(std::string_view(name));
    TK_UDProgramItem* r = nullptr;
    if (en != enums.end()) {
      // an immediate is 4 bytes: members of smaller enumerations are pushed
      // as Integer and typed by the enumeration here
      TK_SPLDataType et(en->second.descr->TypeCode(), 0);
      EmitImm(en->second.value, K_GetSPLTypeSize(et) == 4 ? et : TK_SPLDataType(K_isInteger, 0));
      o.type = et;
    } else if (FindType(name, tt) && K_GetTypeDescr(tt.TypeCode) &&
               K_GetTypeDescr(tt.TypeCode)->DataType == K_fdtClass && sc.PeekPunct('!')) {
      // Class!Constructor(args): a new instance, then the constructor on it
      TK_UDFieldsDescr* cls = K_GetTypeDescr(tt.TypeCode);
      sc.Next();
      Tok cn = Word();
      int32_t mi = cls->IndexOfField(TokText(cn));
      TN_UDBase* mo = mi >= 0 && (cls->FDFieldsArray[size_t(mi)].FieldFlags & K_ffMethod)
                          ? K_TypeCodeToObj(cls->FieldTypePair(mi).TypeCode)
                          : nullptr;
      auto* ctor = mo && mo->CI() == K_UDProgramItemCI ? static_cast<TK_UDProgramItem*>(mo) : nullptr;
      TK_UDFieldsDescr* md = ctor ? ctor->GetRoutineDescr() : nullptr;
      if (!md || md->DataType != K_fdtConstructor) Error("Wrong Field Name " + Q(TokText(cn)));
      if (!sc.PeekPunct('(')) Error("Wrong Field Name " + Q(TokText(cn)));
      sc.Next();
      const TK_SPLDataType ct(cls->TypeCode(), K_ffClassInst);
      // Slot 7 makes the instance, and its reference stands where another call has its result
      // slot. The arguments follow, then the record's address as "self" and the constructor's
      // reference for slot 5.
      EmitImm(0, ct);
      EmitCall(7, ct);
      // Argument 0 is "Result", hence the start at 1; "Result" and "self" make up the 2 taken off.
      CompileArgs(md, 1, std::max(0, ctor->ParamsCount - 2), nullptr);
      Emit(K_ecoLastInstance, TK_SPLDataType(K_isUDRef, 0), kCtl);
      EmitCall(9, TK_SPLDataType(cls->TypeCode(), 0));
      EmitImm(int32_t(p3::HeapRef(ctor)), TK_SPLDataType(K_isUDRef, 0));
      EmitCall(5, ct);
      o.type = ct;
      o.kind = 6;
    } else if (FindType(name, tt) && sc.PeekPunct('(')) {
      // conversion or cast
      sc.Next();
      int32_t k;
      size_t save = ops.size();
      TK_SPLDataType from = CompileExpr(")", tt, true, k, false);
      ops.resize(save);
      // For a user type, or when the code is the same already, no conversion is emitted: the last
      // item gets the new type code, and array or pointer bits stay those of the source.
      if (!K_IsBaseTypeCode(tt.TypeCode) || from.TypeCode == tt.TypeCode) {
        // a cast to a user type retypes the value
        if (routine->CodeCount > 0) {
          TK_OneExprCode& li = routine->Codes[routine->CodeCount - 1];
          if (!(li.TypeFlags & K_ectImmediate)) {
            li.TypeCode = tt.TypeCode;
            li.TypeFlags = (li.TypeFlags & K_ectKindMask) | (from.TypeFlags & 0xFF);
          } else {
            li.TypeCode = tt.TypeCode;
          }
          routine->CodeChanged();
        }
        o.type = TK_SPLDataType(tt.TypeCode, from.TypeFlags & 0xFF);
      } else {
        // The conversion is found by name: Double(i) with an Integer i looks for
        // "IntegerToDouble". Without such a routine the value is just retyped if both types have
        // the same size.
        std::string conv = OpTypeName(from) + "To" + std::string(K_SPLBaseTypeName(tt.TypeCode));
        int32_t s = K_SPLRoutineSlot(conv);
        if (s >= 0) {
          EmitCall(s, tt);
        } else if (K_GetSPLTypeSize(from) == K_GetSPLTypeSize(tt) && routine->CodeCount > 0) {
          TK_OneExprCode& li = routine->Codes[routine->CodeCount - 1];
          li.TypeCode = tt.TypeCode;
          routine->CodeChanged();
        } else {
          Error("Could not convert " + Q(TypeName(from)) + " to " + Q(TypeName(tt)));
        }
        o.type = tt;
      }
    } else if (VariableOperand(name, o)) {
      if ((o.type.TypeFlags & K_ffRoutineRef) && sc.PeekPunct('(')) {
        // a call through a routine variable: result slot, arguments, then
        // the variable's value as a data-tree reference and "_call"
        TK_UDFieldsDescr* md = K_GetTypeDescr(o.type.TypeCode);
        if (!md) Error("Undefined Name " + Q(name));
        std::vector<TK_OneExprCode> saved(routine->Codes.data() + operandStart,
                                          routine->Codes.data() + routine->CodeCount);
        routine->CodeCount = operandStart;
        routine->CodeChanged();
        // A routine type has no routine object behind it, so the presence of a result is read from
        // the name of the first field, and the fields after it are the arguments.
        const bool hasResult = md->FieldCount() > 0 && md->FDFieldsArray[0].FieldName == "Result";
        TK_SPLDataType result = hasResult ? md->FieldTypePair(0) : TK_SPLDataType(0, 0);
        result.TypeFlags &= 0xFF;
        sc.Next();
        if (hasResult) Emit(K_ecoPushZero, result, kCtl);
        const int32_t first = hasResult ? 1 : 0;
        CompileArgs(md, first, std::max(0, md->FieldCount() - first), nullptr);
        for (const TK_OneExprCode& c : saved) routine->AddCode(c);
        TK_OneExprCode& li = routine->Codes[routine->CodeCount - 1];
        li.TypeCode = K_isUDRef;
        li.TypeFlags &= K_ectKindMask;
        EmitCall(5, result);
        o.type = K_GetExecType(result);
        o.kind = hasResult ? 3 : 4;
        if (!hasResult && valueUsed) Error(Q(name) + " is not function");
      }
    } else if ((r = FindRoutine(name)) != nullptr || SameText(name, unitName)) {
      if (r && sc.PeekPunct('(')) {
        o = CompileCall(r, name, valueUsed);
      } else if (r) {
        TK_UDFieldsDescr* d = r->GetRoutineDescr();
        const TK_SPLDataType t = d ? TK_SPLDataType(d->TypeCode(), K_ffRoutineRef) : TK_SPLDataType(K_isUDRef, 0);
        // A routine named without "(" is a value: a reference to it that can be assigned to a
        // routine variable or passed on.
        EmitImm(int32_t(p3::HeapRef(r)), t);
        o.type = t;
      } else {
        Error("Undefined Name " + Q(name));
      }
    } else {
      Error("Undefined Name " + Q(name));
    }
  }
  PostfixOps(o, operandStart);
  (void)statement;
  Leave();
  return o;
}

// args := "(" [expression {"," expression}] ")"
void Compiler::CompileArgs(TK_UDFieldsDescr* d, int32_t first, int32_t count, TK_SPLDataType* valueArg) {
  int32_t n = 0;
  if (sc.PeekPunct(')')) {
    sc.Next();
  } else {
    while (true) {
      // Checked before the type of parameter n is read, since there may be no such field.
      if (n >= count) Error("Too many actual parameters");
      TK_SPLDataType pt = d->FieldTypePair(first + n);
      pt.TypeFlags &= 0xFF;
      int32_t k;
      char ended = 0;
      size_t save = ops.size();
      TK_SPLDataType at = CompileExpr("),", pt, true, k, false, &ended);
      ops.resize(save);
      CheckCompatible(d->FDFieldsArray[size_t(first + n)].FieldName, pt, at);
      if (valueArg && n == 0) *valueArg = at;
      ++n;
      // After a comma another argument must follow; a ")" directly behind it is an error in the
      // next operand.
      if (ended == ',') continue;
      if (ended != ')') Error("Not enough actual parameters");
      break;
    }
  }
  if (n < count) Error("Not enough actual parameters");
}

// call := Routine "(" args ")"
Operand Compiler::CompileCall(TK_UDProgramItem* r, const std::string& name, bool valueUsed) {
  Operand o;
  sc.Next();  // "("
  TK_UDFieldsDescr* d = r->GetRoutineDescr();
  if (!d) Error("Undefined Name " + Q(name));
  bool hasResult = d->FieldCount() > 0 && d->FDFieldsArray[0].FieldName == "Result";
  TK_SPLDataType result = hasResult ? d->FieldTypePair(0) : TK_SPLDataType(0, 0);
  result.TypeFlags &= 0xFF;
  int32_t slot = K_SPLRoutineSlot(r->ObjName.view());
  // Built-in routines are called by slot without a result slot; for others it is pushed below the
  // arguments.
  if (slot < 0 && hasResult) Emit(K_ecoPushZero, result, kCtl);
  int32_t first = hasResult ? 1 : 0;
  int32_t count = std::max(0, std::min(r->ParamsCount, d->FieldCount()) - first);
  TK_SPLDataType valueArg;
  CompileArgs(d, first, count, &valueArg);
  if (slot >= 0) {
    // Slot 2 reads through a pointer, so its result type follows from the argument rather than the
    // declaration: one pointer level less.
    if (slot == 2) {
      result = valueArg;
      if (result.TypeFlags & K_ffPointerMask) result.TypeFlags -= K_ffPointer;
    }
    EmitCall(slot, result);
  } else {
    EmitImm(int32_t(p3::HeapRef(r)), TK_SPLDataType(K_isUDRef, 0));
    EmitCall(5, result);
  }
  if (!hasResult && valueUsed) Error(Q(name) + " is not function");
  o.type = K_GetExecType(result);
  o.kind = hasResult ? 3 : 4;
  return o;
}

// ---------------------------------------------------------------- literals

Operand Compiler::CompileLiteral(const Tok& t, TK_SPLDataType expected, bool first, bool valueUsed) {
  Operand o;
  o.literal = true;
  TK_SPLDataType e = expected;
  int32_t ec = e.TypeCode == K_isHex || e.TypeCode == K_isColor ? K_isInteger : e.TypeCode;
  const uint32_t low = e.TypeFlags & 0xFF;
  auto isInt = [&](int32_t c) {
    return c == K_isInteger || c == K_isByte || c == K_isInt1 || c == K_isShort || c == K_isUInt2 ||
           c == K_isUInt4;
  };
  TK_SPLDataType lt;
  if (t.k == tkStr) {
    // For an expected type other than a base type up to String, or one with flags besides the
    // array bit of a "varrayof", the string is read as a value of that type, provided it comes
    // first and its value is used.
    bool above = !K_IsBaseTypeCode(ec) || ec > K_isString || (low & ~uint32_t(K_ffVArray)) != 0;
    if (above)
      lt = (first && valueUsed) ? e : TK_SPLDataType(0, 0);
    else
      lt = TK_SPLDataType(K_isString, 0);
  } else {
    // numbers take the expected code; its array and pointer bits stay with
    // the variable (so "V := 0" clears an array)
    const TK_SPLDataType ecode(e.TypeCode, 0);
    if (t.s[0] == '$')
      lt = isInt(ec) ? ecode : TK_SPLDataType(K_isInteger, 0);
    else if (t.s.find('.') != std::string::npos)
      lt = ec == K_isDouble || ec == K_isFloat ? ecode : TK_SPLDataType(K_isDouble, 0);
    else
      lt = isInt(ec) || ec == K_isDouble || ec == K_isFloat ? ecode : TK_SPLDataType(K_UnknownTypeCode, 0);
  }
  CheckCompatible(t.s, e, lt);
  const std::string text = t.s;
  if (K_IsArrayType(lt.TypeFlags)) {
    TK_SPLDataType et(lt.TypeCode, lt.TypeFlags & ~uint32_t(K_ffArray | K_ffVArray));
    int32_t vsize = K_GetSPLTypeSize(et);
    if (vsize < 0) Error("Wrong literal data type");
    TK_Tokenizer tok = K_SPLLiteralTokenizer().Clone();
    tok.SetSource(text);
    std::vector<std::string> elems;
    std::string el;
    while (tok.HasMoreTokens()) {
      // a comma and the blanks after it separate once ("4, 5" is two
      // elements); two commas still enclose an empty element
      if (tok.FieldDelimPending && !tok.BracketPending && tok.GetDelimiterChar(true) == ',')
        while (tok.CPos <= tok.TextLength && Scanner::IsBlank(tok.Text[size_t(tok.CPos) - 1])) ++tok.CPos;
      tok.NextToken(false, el);
      // Blanks or a delimiter at the end of the text do not make one more element.
      if (el.empty() && !tok.HasMoreTokens()) break;
      elems.push_back(el);
      if (elems.size() > 1000000) Error("Wrong literal data type");
    }
    // The extra byte keeps the buffer from being empty when there are no elements.
    std::vector<uint8_t> buf(size_t(vsize) * elems.size() + 1);
    int32_t filled = 0;  // elements whose values are freed on the way out
    const p3::ScopeExit freer([&buf, et, &filled, vsize] {
      if (!K_SPLTypeIsPlain(et))
        for (int32_t i = 0; i < filled; ++i) K_FreeSPLData(buf.data() + size_t(i) * size_t(vsize), true, et);
    });
    for (size_t i = 0; i < elems.size(); ++i) {
      std::string err;
      K_SPLValueFromString(buf.data() + i * size_t(vsize), elems[i], err, et);
      // Counted before the error is looked at, so the guard also frees what a failed element left
      // behind.
      filled = int32_t(i) + 1;
      if (!err.empty())
        Error("Wrong literal value " + Q(text) + " while parsing" + " [" + std::to_string(i) + "] " +
              Q(elems[i]) + " - " + err);
    }
    int32_t off = routine->AddDataBlock(buf.data(), int32_t(elems.size()), et);
    // These five items are the pattern that the assignment code looks for; see CompileExpr.
    EmitImm(int32_t(elems.size()));
    EmitCall(3, lt);
    EmitImm(0);
    EmitImm(-1);
    Emit(off, TK_SPLDataType(et.TypeCode, et.TypeFlags | K_ffPointer),
         K_ectRelative | K_ectDataBuf | K_ectAddress);
    o.type = lt;
    o.arrayLiteral = true;
    return o;
  }
  int32_t vsize = K_GetSPLTypeSize(lt);
  if (vsize < 0 || lt.TypeCode == K_UnknownTypeCode) Error("Wrong literal data type");
  // The same text may stand for different data: 1 as Integer and 1 as Double need two blocks. The
  // token kind keeps a quoted text apart from a number, and the control character separates the
  // text from the rest of the key.
  std::string key = text + '\x01' + std::to_string(t.k) + ':' + std::to_string(lt.TypeCode) + ':' +
                    std::to_string(lt.TypeFlags);
  auto it = literals.find(key);
  int32_t off;
  if (it != literals.end()) {
    off = it->second;
  } else {
    std::vector<uint8_t> buf(size_t(vsize) + 1);
    std::string err;
    K_SPLValueFromString(buf.data(), text, err, lt);
    if (!err.empty()) {
      // A failed parse may have left part of a value, which is freed before the error is raised.
      if (!K_SPLTypeIsPlain(lt)) K_FreeSPLData(buf.data(), true, lt);
      Error("Wrong literal value " + Q(text) + " while parsing " + Q(text) + " - " + err);
    }
    off = routine->AddDataBlock(buf.data(), 1, lt);
    if (!K_SPLTypeIsPlain(lt)) K_FreeSPLData(buf.data(), true, lt);
    literals[key] = off;
  }
  Emit(off, lt, K_ectRelative | K_ectDataBuf);
  o.type = K_GetExecType(lt);
  return o;
}

}  // namespace splcomp

// ---------------------------------------------------------------- entry point

bool K_CompileSPLUnitText(const std::string* text, TK_UDUnit*& unit, bool allowReplace, const std::string& fileName,
                          bool keepChangeFlag) {
  K_ASPLInit();
  std::string src, oldLines;
  // Taken before the new text is stored below, as it is compared later to see whether the text
  // really changed.
  if (unit) oldLines = unit->SL.Text();
  if (text) {
    // The compiler works on the text with CRLF line ends, and error positions count in that form.
    // src must stay alive and unchanged while the compiler exists, because the scanner refers to
    // it.
    src = p3::LinesWithCRLF(*text);
    if (unit) unit->SL.SetText(*text);
  } else if (unit) {
    src = oldLines;
  }
  ++splcomp::g_unitNesting;
  const bool fileGiven = !fileName.empty();
  if (fileGiven) splcomp::g_fileChain.push_back(splcomp::UnitFileKey(fileName));
  splcomp::Compiler c(src);
  // Runs on success, on a compile error and when another exception passes through, so the chains
  // keep matching the units in work. The failed files are forgotten when the outermost compile
  // ends.
  p3::ScopeExit nesting([&c, fileGiven] {
    if (fileGiven) splcomp::g_fileChain.pop_back();
    for (; c.chainPushed > 0; --c.chainPushed) splcomp::g_unitChain.pop_back();
    if (--splcomp::g_unitNesting == 0) splcomp::g_failedFiles.clear();
  });
  c.textGiven = text != nullptr;
  c.keepChangeFlag = keepChangeFlag;
  c.oldLines = oldLines;
  c.fileName = fileName;
  std::string path;
  // Declared after the compiler, so it runs while tempMark still exists. It removes the change
  // mark that was set for unchanged text.
  p3::ScopeExit unmark([&c] {
    if (c.tempMark) c.tempMark->ClassFlags &= ~uint32_t(K_ChangedSubTreeBit);
  });
  try {
    c.CompileUnit(unit, allowReplace, fileName, path);
    return true;
  } catch (const TK_CompilerError& e) {
    // Positions shown to the user count from 1. The length runs from the start of the current
    // token to where the scanner stopped.
    int32_t pos = c.sc.tokStart + 1;
    int32_t lineLen = 0, lineStart = 0, row = 0;
    // Row and column need a unit. Without one, as when the header itself is wrong, both are
    // reported as 0.
    if (unit) row = K_GetTextLineInfo(src, lineLen, lineStart, 1, pos);
    std::string name = unit ? unit->ObjName.str() : c.unitName;
    int32_t len = c.sc.pos - c.sc.tokStart;
    K_ShowSPLCompileError(K_SPLCompileErrorHooks(), unit, name, unit ? pos - lineStart : 0, row, len, pos, e.what());
    // Kept in the unit, so that other units that use it are refused until it compiles without
    // error.
    if (unit) unit->CompileErrMessage = p3::HString(e.what());
    return false;
  }
}
