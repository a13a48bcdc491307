// The macro-template processor: copies a text and replaces every macro (a
// name between two markers, "(#" and "#)" by default) by a value that a
// callback supplies. Serves file names (the file environment), the page
// templates of the published atlas and the small statement language
// (var/if/elseif/else/endif/end). K_MRProcessor is the process-wide instance.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/exceptions.h"
#include "platform/strings.h"

class TK_Tokenizer;

// A template error of the statement language (if nested too deep, end
// without if); it ends the expansion.
class TK_MRProcessError : public p3::Exception {
public:
  using p3::Exception::Exception;
};

// Result byte of a value callback.
enum : uint8_t {
  K_mrUnresolved = 0,  // the name is unknown
  K_mrResolved = 1,
  K_mrDropText = 2,    // resolved; the text up to the next macro is dropped
};

// Flag bits.
enum : uint8_t {
  K_mrfCountOnly = 1,     // nothing is written, unresolved macros are counted
  K_mrfDefaults = 2,      // a name may carry a default value after "="
  K_mrfBraceMacros = 4,   // also macros between "{#" and "#}"
};

class TK_MRProcess;
// Gets the macro's name (the text between the markers, not trimmed), sets
// the value and answers a K_mr... result byte.
using TK_MRValueProc = std::function<uint8_t(TK_MRProcess& Proc, const std::string& Name, std::string& Value)>;

class TK_MRProcess {
public:
  static constexpr int32_t MaxIfLevels = 10;

  p3::TStringList* Names = nullptr;  // name=value lines of GetNamedValue (the caller owns them)
  uint8_t Flags = K_mrfBraceMacros;
  // Replacement of an unresolved macro: 0 an error comment, 1 nothing, 2 the
  // macro as written (with the configured markers), 3 the name, 4+ nothing.
  uint8_t Mode = 0;
  TK_MRValueProc Callback;  // empty: GetNamedValue

  TK_MRProcess(std::string_view StartMarker = {}, std::string_view EndMarker = {}, TK_MRValueProc ACallback = {});
  ~TK_MRProcess();
  TK_MRProcess(const TK_MRProcess&) = delete;
  TK_MRProcess& operator=(const TK_MRProcess&) = delete;

  // Takes a given callback and the markers that are not empty; clears the
  // variables and the if states.
  void InitMacroParams(std::string_view StartMarker, std::string_view EndMarker, TK_MRValueProc ACallback = {});
  void SetMacroStart(std::string_view Text);
  void SetMacroEnd(std::string_view Text);
  const std::string& MacroStart() const { return start_; }
  const std::string& MacroEnd() const { return end_; }
  // Variables become a copy of Vars (or empty); the if depth and level 0 reset.
  void ClearVars(const p3::TStringList* Vars = nullptr);
  const p3::THashedStringList& Vars() const { return vars_; }
  int32_t IfDepth() const { return ifDepth_; }

  // Expands Source into the first N characters of Work and returns N. Work is
  // a reusable buffer: it grows by the capacity rule and characters past N are
  // left over. A text without macros gives 0 and leaves Work untouched; -1 when
  // an unresolved macro was met and nothing was written. ACount receives the
  // number of unresolved macros.
  int32_t ReplaceMacros(std::string_view Source, std::string& Work, int32_t* ACount = nullptr);

  // The two callbacks of the processor itself.
  uint8_t GetNamedValue(const std::string& Name, std::string& Value);
  uint8_t ExecStatement(const std::string& Name, std::string& Value);
  // The name=value look-up of GetNamedValue in a given list.
  uint8_t GetListValue(const p3::TStringList* L, std::string_view Name, std::string& Value) const;

private:
  // Next macro at or after P (0-based); false when none. MEnd is the end
  // marker that closes it.
  bool FindMacro(std::string_view Source, size_t P, size_t& MStart, size_t& MStartLen,
                 std::string_view& MEnd) const;
  bool Condition();  // reads a condition from the statement tokenizer
  bool Operand(const std::string& First);
  void SetVar(const std::string& Name, const std::string& Value);

  std::string start_ = "(#", end_ = "#)";
  std::unique_ptr<TK_Tokenizer> stmt_;  // created at the first statement
  p3::THashedStringList vars_;
  // 0 active, 1 no branch taken yet, 2 inactive (the level above is), 3 done
  // (a branch was taken; the rest of the if is skipped).
  uint8_t ifStates_[MaxIfLevels] = {};
  int32_t ifDepth_ = 0;
};

// The process-wide processor (created by K_AInit0).
extern TK_MRProcess* K_MRProcessor;

// K_MRProcessor with Names, GetNamedValue and Mode.
int32_t K_MacroReplaceText(std::string_view Source, std::string& Work, p3::TStringList* Names, int32_t* ACount,
                           uint8_t Mode);
// N > 0: the first N characters of Work; N < 0: ""; N = 0: Source.
std::string K_CopyMacroResult(const std::string& Work, int32_t N, std::string_view Source);
std::string K_MacroReplaceString(std::string_view Text, p3::TStringList* Names, uint8_t Mode);
// Every line in turn; in mode 4 a line with an unresolved macro is deleted,
// otherwise a line whose result is not empty is replaced by it.
void K_MacroReplaceStrings(p3::TStringList& Lines, p3::TStringList* Names, uint8_t Mode);
// Runs the statement language over Text with the given markers (those not
// empty) and variables; unknown macros stay as written. Keeps the processor's
// markers and mode.
std::string K_MacroExecStatements(std::string_view Text, std::string_view StartMarker, std::string_view EndMarker,
                                  const p3::TStringList* Vars);
