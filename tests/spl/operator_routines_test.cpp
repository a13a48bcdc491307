// Operator, conversion and scalar routines pinned by tables of cases: each
// row pushes its arguments, calls the routine's body as the interpreter does
// and compares the typed result (or the error text) with the expected one.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

#include "platform/format.h"
#include "platform/text.h"
#include "routine_builder.h"
#include "tree/typed_values.h"

namespace {

// One argument of a table row. Numbers of every type travel in d, which holds any 32-bit integer
// exactly, and Push narrows them again according to t.
struct Arg {
  TK_SPLDataType t;
  double d = 0;
  std::string s;
};
Arg I(int32_t v) { return {tInt, double(v), {}}; }
Arg D(double v) { return {tDbl, v, {}}; }
Arg F(float v) { return {tFlt, double(v), {}}; }
Arg B(int v) { return {tByte, double(v), {}}; }
Arg Sh(int v) { return {TK_SPLDataType(K_isShort, 0), double(v), {}}; }
Arg S(std::string v) { return {tStr, 0, std::move(v)}; }
// Code and flags share the one Double: the code is the whole part and the flags are the fraction
// in units of 1/65536, so (3, 1) becomes 3.0000152587890625. This works for codes from 0 up and
// flags below 65536, and Push undoes it.
Arg TC(int32_t code, uint32_t flags) { return {TK_SPLDataType(K_isTypeCode, 0), double(code) + flags / 65536.0, {}}; }

// A row is one call with its arguments in push order. opType is what the interpreter would put in
// OperandType, which matters for routines that take their result type from the call.
struct Row {
  const char* routine;
  std::vector<Arg> args;
  std::string expect;  // "Type value", or "!" and the start of the error text
  TK_SPLDataType opType = tInt;
};

// One context serves all rows of a test, so each run has to leave its stack empty for the next. It
// is deleted before the base class tears down what it set up.
struct SPLOpsTest : SPLTest {
  TK_CSPLCont* c = nullptr;
  void SetUp() override {
    SPLTest::SetUp();
    c = new TK_CSPLCont;
  }
  void TearDown() override {
    delete c;
    SPLTest::TearDown();
  }

  void Push(const Arg& a) {
    switch (a.t.TypeCode) {
      // The new string's reference passes to the stack, so the routine that takes the argument, or
      // a later DropTop, has to release it.
      case K_isString: c->PushStringRef(p3::hstr::New(a.s.data(), a.s.size())); break;
      case K_isDouble: c->PushDouble(a.d); break;
      case K_isFloat: {
        float f = float(a.d);
        c->PushPlain(&f, 4, a.t);
        break;
      }
      case K_isByte: {
        // Narrow values are pushed at their own size, 1 byte here and 2 for Short, because the
        // routine reads them back by that type.
        uint8_t b = uint8_t(a.d);
        c->PushPlain(&b, 1, a.t);
        break;
      }
      case K_isShort: {
        int16_t v = int16_t(a.d);
        c->PushPlain(&v, 2, a.t);
        break;
      }
      case K_isTypeCode: {
        // The fraction times 65536 gives the flags back, and lround removes any rounding error
        // left by the floating-point steps.
        TK_SPLDataType t(int32_t(a.d), uint32_t(std::lround((a.d - std::floor(a.d)) * 65536)));
        c->PushPlain(&t, 8, a.t);
        break;
      }
      // The remaining types are pushed as 32-bit integers under their own type code.
      default: c->PushInt(int32_t(a.d), a.t);
    }
  }

  // Seventeen significant digits are enough to tell any two Doubles apart, so rounding errors are
  // not hidden: a Float 0.1 widened to Double prints as 0.10000000149011612. A negative zero would
  // print as -0.
  static std::string Num(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
  }

  // The top value is written as its type name, a space and the value, the form used in
  // Row::expect. It is only looked at and stays on the stack. An empty string leaves just "String
  // " with the trailing space, which the expected texts must include.
  std::string TopText() {
    TK_SPLDataType t;
    int32_t size;
    uint8_t* p = c->PeekExprValue(t, size);
    std::string name = K_GetSPLTypeName(t) + " ";
    switch (t.TypeCode) {
      case K_isString: return name + std::string(p3::hstr::Chars(K_LoadRef(p)), size_t(p3::hstr::Length(K_LoadRef(p))));
      // Both date types are stored as an 8-byte Double, so they print as day numbers.
      case K_isDouble: case K_isTDate: case K_isTDateTime: {
        double d;
        std::memcpy(&d, p, 8);
        return name + Num(d);
      }
      case K_isFloat: {
        float f;
        std::memcpy(&f, p, 4);
        return name + Num(f);
      }
      case K_isByte: return name + std::to_string(int(*p));
      case K_isShort: {
        int16_t v;
        std::memcpy(&v, p, 2);
        return name + std::to_string(v);
      }
      case K_isTypeCode: {
        TK_SPLDataType v;
        std::memcpy(&v, p, 8);
        return name + std::to_string(v.TypeCode) + "," + std::to_string(v.TypeFlags);
      }
      default: {
        int32_t v;
        std::memcpy(&v, p, 4);
        return name + std::to_string(v);
      }
    }
  }

  std::string Run(const Row& r) {
    int32_t slot = K_SPLRoutineSlot(r.routine);
    if (slot < 0 || !K_SPLRoutineProcs[slot]) return std::string("no routine ") + r.routine;
    for (const Arg& a : r.args) Push(a);
    std::string out;
    try {
      // The operand type is set anew for each row, otherwise a row would inherit the type of the
      // one before.
      c->OperandType = r.opType;
      K_SPLRoutineProcs[slot](*c);
      // A routine that returns nothing leaves the stack empty and is reported as "none". Otherwise
      // the result is read, then dropped.
      out = c->ExprTop == 0 ? "none" : TopText();
      if (c->ExprTop != 0) c->DropTop();
      // After the result is gone, anything left is an argument that the routine did not take, and
      // the added text makes the comparison fail.
      if (c->ExprTop != 0) out += " (stack not balanced)";
    } catch (const std::exception& e) {
      // An error may leave arguments behind, so the loop that follows drops them before the next
      // row runs.
      out = std::string("!") + e.what();
    }
    while (c->ExprTop > 0) c->DropTop();
    return out;
  }

  // Error rows compare only the start of the message, so the routine may add details after it. All
  // other rows must match in full, type name included.
  void Check(const std::vector<Row>& rows) {
    for (const Row& r : rows) {
      std::string got = Run(r);
      std::string args;
      for (const Arg& a : r.args) args += (a.t.TypeCode == K_isString ? a.s : Num(a.d)) + ";";
      if (!r.expect.empty() && r.expect[0] == '!')
        EXPECT_EQ(got.rfind(r.expect, 0), 0u) << r.routine << "(" << args << ") gave " << got;
      else
        EXPECT_EQ(got, r.expect) << r.routine << "(" << args << ")";
    }
  }
};

const int32_t kMin = std::numeric_limits<int32_t>::min(), kMax = std::numeric_limits<int32_t>::max();

// The limits are hit from both sides: 65536 * 32768 is 2^31, one above the largest Integer, while
// its negative is exactly the smallest and is allowed. Bit uses only the low five bits of its
// argument, so 33 acts as 1 and gives 2, and -1 acts as 31 and gives the sign bit.
TEST_F(SPLOpsTest, IntegerArithmeticWrapsAreErrors) {
  Check({
      {"Integer+", {I(2), I(3)}, "Integer 5"},
      {"Integer+", {I(2), I(3)}, "Hex 5", TK_SPLDataType(K_isHex, 0)},  // takes the call's type
      {"Integer+", {I(kMax), I(1)}, "!Integer overflow"},
      {"Integer+", {I(kMin), I(-1)}, "!Integer overflow"},
      {"Integer-", {I(5), I(7)}, "Integer -2"},
      {"Integer-", {I(kMin), I(1)}, "!Integer overflow"},
      {"Integer*", {I(-3), I(7)}, "Integer -21"},
      {"Integer*", {I(65536), I(32768)}, "!Integer overflow"},
      {"Integer*", {I(-65536), I(32768)}, "Integer -2147483648"},
      {"Byte+", {B(200), B(55)}, "Byte 255"},
      {"Byte+", {B(200), B(56)}, "!Range check error"},
      {"-Integer", {I(kMin)}, "!Integer overflow"},
      {"-Integer", {I(kMax)}, "Integer -2147483647"},
      {"Bit", {I(33)}, "Integer 2"},
      {"Bit", {I(-1)}, "Integer -2147483648"},
      {"Bit", {I(0)}, "Integer 1"},
      {"Integerand", {I(12), I(10)}, "Integer 8"},
      {"Integeror", {I(12), I(10)}, "Integer 14"},
      {"Integerxor", {I(12), I(10)}, "Integer 6"},
      {"notInteger", {I(-1)}, "Integer 0"},
      {"notInteger", {I(0)}, "Integer -1"},
  });
}

// True is -1, all bits set, so the bitwise "notInteger" turns it into 0 and back and works as a
// logical not. Doubles are compared exactly, so 0.1 + 0.2 differs from 0.3, while -0.0 is not less
// than 0.0. Strings differ by letter case, Cyrillic letters included.
TEST_F(SPLOpsTest, ComparisonsGiveIntegerTruth) {
  Check({
      {"IntegerEQ", {I(5), I(5)}, "Integer -1"},
      {"IntegerEQ", {I(5), I(6)}, "Integer 0"},
      {"IntegerLT", {I(-1), I(0)}, "Integer -1"},
      {"IntegerGT", {I(-1), I(0)}, "Integer 0"},
      {"IntegerGT", {I(kMax), I(kMin)}, "Integer -1"},
      {"DoubleEQ", {D(0.1 + 0.2), D(0.3)}, "Integer 0"},
      {"DoubleLT", {D(-0.0), D(0.0)}, "Integer 0"},
      {"DoubleGT", {D(1e300), D(-1e300)}, "Integer -1"},
      {"FloatEQ", {F(0.1f), F(0.1f)}, "Integer -1"},
      {"FloatLT", {F(1.0f), F(2.0f)}, "Integer -1"},
      {"FloatGT", {F(1.0f), F(2.0f)}, "Integer 0"},
      {"StringEQ", {S("abc"), S("abc")}, "Integer -1"},
      {"StringEQ", {S("abc"), S("ABC")}, "Integer 0"},
      {"StringEQ", {S(p3::Ru("ж")), S(p3::Ru("Ж"))}, "Integer 0"},
      {"StringEQ", {S(""), S("")}, "Integer -1"},
  });
}

// Faults raise errors instead of giving infinity or NaN, and 0 / 0 is told apart from 1 / 0. The
// Float product 3e38 * 10 would fit in a Double, so the overflow has to be judged against the
// Float range.
TEST_F(SPLOpsTest, FloatingPointFaults) {
  Check({
      {"Double+", {D(0.5), D(0.25)}, "Double 0.75"},
      {"TDate+", {D(1.5), D(2)}, "Double 3.5"},  // shares the body of Double+
      {"Double-", {D(1), D(3)}, "Double -2"},
      {"Double*", {D(1e308), D(10)}, "!Floating point overflow"},
      {"Double/", {D(1), D(4)}, "Double 0.25"},
      {"Double/", {D(1), D(0.0)}, "!Floating point division by zero"},
      {"Double/", {D(1), D(-0.0)}, "!Floating point division by zero"},
      {"Double/", {D(0), D(0)}, "!Invalid floating point operation"},
      {"Float+", {F(1.5f), F(2.25f)}, "Float 3.75"},
      {"Float*", {F(3e38f), F(10.0f)}, "!Floating point overflow"},
      {"Float/", {F(1.0f), F(0.0f)}, "!Floating point division by zero"},
      {"-Double", {D(2)}, "Double -2"},
      {"-Float", {F(2)}, "Float -2"},
      {"Sqrt", {D(2.25)}, "Double 1.5"},
      {"Sqrt", {D(-1)}, "!Invalid floating point operation"},
      {"Abs", {D(-3)}, "Double 3"},
  });
}

// 0.49999999999999994 is the largest Double below 0.5; adding 0.5 and cutting off would wrongly
// give 1. The range is tested on the rounded value: -2147483648.5 rounds to the even -2147483648
// and passes, while Floor takes it to -2147483649 and fails. Ceil and Floor return a Double yet
// keep to the 32-bit range, and Ceil(-0.5) must give 0, not -0.
TEST_F(SPLOpsTest, RoundingHalvesToEven) {
  Check({
      {"DoubleToInteger", {D(2.5)}, "Integer 2"},
      {"DoubleToInteger", {D(3.5)}, "Integer 4"},
      {"DoubleToInteger", {D(-2.5)}, "Integer -2"},
      {"DoubleToInteger", {D(-3.5)}, "Integer -4"},
      {"DoubleToInteger", {D(0.49999999999999994)}, "Integer 0"},
      {"DoubleToInteger", {D(2147483647.4)}, "Integer 2147483647"},
      {"DoubleToInteger", {D(2147483647.6)}, "!Range check error"},
      {"DoubleToInteger", {D(-2147483648.5)}, "Integer -2147483648"},
      {"DoubleToInteger", {D(-2147483649.0)}, "!Range check error"},
      {"DoubleToInteger", {D(std::nan(""))}, "!Range check error"},
      {"Round", {D(-2.5)}, "Double -2"},
      {"Round", {D(0.5)}, "Double 0"},
      {"Round", {D(1.5)}, "Double 2"},
      {"Round", {D(1e19)}, "!Range check error"},
      {"Ceil", {D(-0.5)}, "Double 0"},
      {"Floor", {D(-0.5)}, "Double -1"},
      {"Ceil", {D(3e9)}, "!Range check error"},
      {"Floor", {D(-2147483648.5)}, "!Range check error"},
  });
}

// Narrowing to Short or Byte keeps the low bits without an error: 70000 - 65536 is 4464 and 300 -
// 256 is 44, unlike "Byte+", which checks the range. DoubleToString keeps 15 significant digits,
// so 123456789012345 prints in full and 1e15, with 16 digits, switches to the exponent form. Dates
// are read day first, the fraction .5 is noon, and an impossible date such as 31 February gives 0
// instead of an error.
TEST_F(SPLOpsTest, Conversions) {
  Check({
      {"IntegerToDouble", {I(-7)}, "Double -7"},
      {"IntegerToShort", {I(70000)}, "Short 4464"},
      {"IntegerToShort", {I(40000)}, "Short -25536"},
      {"ShortToInteger", {Sh(-2)}, "Integer -2"},
      {"IntegerToByte", {I(300)}, "Byte 44"},
      {"ByteToInteger", {B(200)}, "Integer 200"},
      {"FloatToDouble", {F(0.1f)}, "Double 0.10000000149011612"},
      {"DoubleToFloat", {D(0.1)}, "Float 0.10000000149011612"},
      {"DoubleToFloat", {D(1e40)}, "!Floating point overflow"},
      {"IntegerToString", {I(-12)}, "String -12"},
      {"IntegerToString", {I(kMin)}, "String -2147483648"},
      {"DoubleToString", {D(0.1)}, "String 0.1"},
      {"DoubleToString", {D(1.0 / 3)}, "String 0.333333333333333"},
      {"DoubleToString", {D(2.0 / 3)}, "String 0.666666666666667"},
      {"DoubleToString", {D(123456789012345)}, "String 123456789012345"},
      {"DoubleToString", {D(1e15)}, "String 1E15"},
      {"DoubleToString", {D(12345678901234567.0)}, "String 1.23456789012346E16"},
      {"DoubleToString", {D(1e-7)}, "String 1E-7"},
      {"DoubleToString", {D(1e20)}, "String 1E20"},
      {"DoubleToString", {D(-0.5)}, "String -0.5"},
      {"FloatToString", {F(0.1f)}, "String 0.100000001490116"},
      {"StringToTDate", {S("01.02.2020")}, "TDate 43862"},
      {"StringToTDate", {S("31.02.2020")}, "TDate 0"},
      {"TDateToString", {D(43862.5)}, "String 01.02.2020 12:00:00"},
      {"StringToTypeCode", {S("Double")}, "TypeCode 10,0"},
      {"StringToTypeCode", {S("arrayof Integer")}, "TypeCode 3,1"},
      {"StringToTypeCode", {S("Nonsense")}, "TypeCode 0,0"},
      {"TypeCodeToString", {TC(3, 1)}, "String arrayof Integer"},
      {"TypeCodeToString", {TC(12, 0)}, "String String"},
  });
}

// Strings hold one byte per Cyrillic letter, so lengths and positions count letters. SubString
// counts from 1, treats a start of 0 like 1, cuts a count that runs past the end and gives an
// empty string for a negative count. UpperCase and LowerCase change Latin letters only and leave
// Cyrillic as it is.
TEST_F(SPLOpsTest, StringRoutinesOnCp1251Text) {
  const std::string mixed = p3::Ru("abcЖжz"), upper = p3::Ru("ABCЖжZ"), lower = p3::Ru("abcЖжz");
  Check({
      {"SLength", {S(p3::Ru("Ёжик"))}, "Integer 4"},
      {"SLength", {S("")}, "Integer 0"},
      {"SubString", {S("abcdef"), I(3), I(2)}, "String cd"},
      {"SubString", {S("abcdef"), I(0), I(2)}, "String ab"},
      {"SubString", {S("abcdef"), I(7), I(1)}, "String "},
      {"SubString", {S("abcdef"), I(5), I(10)}, "String ef"},
      {"SubString", {S("abcdef"), I(2), I(-1)}, "String "},
      {"SubString", {S(p3::Ru("Привет")), I(2), I(3)}, "String " + p3::Ru("рив")},
      {"UpperCase", {S(mixed)}, "String " + upper},
      {"UpperCase", {S(p3::Ru("жёлтый"))}, "String " + p3::Ru("жёлтый")},
      {"LowerCase", {S(upper)}, "String " + p3::Ru("abcЖжz")},
      {"String+", {S("ab"), S(p3::Ru("вг"))}, "String ab" + p3::Ru("вг")},
      {"String+", {S(""), S("x")}, "String x"},
      {"String+", {S("x"), S("")}, "String x"},
      {"StrToIBool", {S("")}, "Integer -1"},
      {"StrToIBool", {S(" no")}, "Integer -1"},
      {"StrToIBool", {S("yes")}, "Integer 0"},
      {"SLength", {I(8)}, "!Invalid pointer operation"},  // a header declaring the wrong type
  });
  (void)lower;
}

TEST_F(SPLOpsTest, StrToNumberIntoVariables) {
  // One 8-byte block, wide enough for a Double, serves as the variable for all cases. The cases
  // therefore depend on their order: each row that stores nothing is checked against the value
  // left by an earlier row.
  auto* slot = static_cast<uint8_t*>(p3::HeapAllocZero(8));
  p3::HRef ref = p3::HeapRef(slot);
  struct Case {
    const char* text;
    TK_SPLDataType var;
    int32_t result;
    const char* stored;  // text of the variable afterwards
  } cases[] = {
      {"1,5", TK_SPLDataType(K_isDouble, K_ffPointer), 0, "1.5"},
      {"2.5e3", TK_SPLDataType(K_isDouble, K_ffPointer), 0, "2500"},
      {"12x", TK_SPLDataType(K_isInteger, K_ffPointer), 3, "2500"},  // unchanged
      {"300", TK_SPLDataType(K_isByte, K_ffPointer), 0, "44"},
      {"$FF", TK_SPLDataType(K_isInteger, K_ffPointer), 0, "255"},
      {"-7", TK_SPLDataType(K_isShort, K_ffPointer), 0, "-7"},
      {"", TK_SPLDataType(K_isInteger, K_ffPointer), 1, "-7"},
      {"5", TK_SPLDataType(K_isInteger, 0), -1, "-7"},                    // not a reference
      {"5", TK_SPLDataType(K_isInteger, K_ffPointer | 0x01), -1, "-7"},   // other flags
      {"5", TK_SPLDataType(K_isString, K_ffPointer), -1, "-7"},
  };
  // This is the type under which the block was last written. A row that fails must be read back
  // with it, not with its own type, or the unchanged bytes would be misread.
  TK_SPLDataType last(K_isDouble, 0);
  for (const Case& k : cases) {
    c->PushStringRef(p3::hstr::New(k.text, std::strlen(k.text)));
    c->PushPlain(&ref, 4, k.var);
    c->OperandType = tInt;
    K_SPLRoutineProcs[K_SPLRoutineSlot("StrToNumber")](*c);
    // One 12-byte entry means that both arguments were taken and only the result is left. It is an
    // ASSERT because the lines below read and drop that entry.
    ASSERT_EQ(c->ExprTop, 12) << k.text;
    // The result is 0 on success and otherwise the position of the first bad character, counted
    // from 1: 3 for "12x" and 1 for an empty text. It is -1 when the second argument is not a
    // plain reference to a numeric variable.
    EXPECT_EQ(TopInt(*c), k.result) << k.text;
    c->DropTop();
    // Only a successful row has written the block, so only then does the type change.
    if (k.result == 0) last = TK_SPLDataType(k.var.TypeCode, 0);
    std::string stored = K_SPLValueToString(slot, last);
    EXPECT_EQ(stored, k.stored) << k.text;
  }
  p3::HeapFree(slot);
}

TEST_F(SPLOpsTest, FormatAndToString) {
  // The null reference stands for an absent format string, and the value is then written in its
  // default form.
  c->PushStringRef(0);
  c->PushDouble(2.5);
  K_SPLRoutineProcs[K_SPLRoutineSlot("format")](*c);
  EXPECT_EQ(TopStr(*c), "2.5");
  EXPECT_EQ(c->ExprTop, 12);
  c->DropTop();
  // ToString takes a reference to a variable.
  p3::HString text(p3::Ru("слово"));
  auto* var = static_cast<uint8_t*>(p3::HeapAllocZero(4));
  // The variable borrows the reference held by text without raising its count, as the count of 1
  // below shows. That is why the block can be freed at the end without releasing the string.
  K_StoreRef(var, text.Ref());
  p3::HRef ref = p3::HeapRef(var);
  c->PushPlain(&ref, 4, Ptr(tStr));
  K_SPLRoutineProcs[K_SPLRoutineSlot("ToString")](*c);
  EXPECT_EQ(TopStr(*c), p3::Ru("слово"));
  c->DropTop();
  // A count above 1 would mean that ToString, or the dropped result, kept a reference to the
  // string.
  EXPECT_EQ(text.RefCount(), 1);
  p3::HeapFree(var);
}

// Slot numbers are fixed, and the order of the operators depends on them, so moving a routine to
// another slot is more than a renaming. Of the first 200 slots 180 are filled.
TEST_F(SPLTest, RoutineTableSlotsAndNames) {
  int filled = 0;
  for (int i = 0; i < 200; ++i) filled += !K_SPLRoutineNames[i].empty();
  EXPECT_EQ(filled, 180);
  for (int i : {84, 85, 86, 128, 140, 159, 177, 178, 179}) EXPECT_TRUE(K_SPLRoutineNames[i].empty()) << i;
  // Slot 84 is empty, and an empty slot is found by its number written as text.
  EXPECT_EQ(K_SPLRoutineSlot("84"), 84);
  EXPECT_EQ(K_SPLRoutineSlot("cls"), 0);
  EXPECT_EQ(K_SPLRoutineSlot("INTEGERAND"), 80);
  EXPECT_EQ(K_SPLRoutineSlot("-Float"), 99);
  EXPECT_EQ(K_SPLRoutineSlot("NoSuchRoutine"), -1);
  // Different names may share one body, so a slot cannot be worked out from its procedure alone.
  EXPECT_EQ(K_SPLRoutineProcs[15], K_SPLRoutineProcs[69]);
  EXPECT_EQ(K_SPLRoutineProcs[20], K_SPLRoutineProcs[70]);
  EXPECT_NE(K_SPLRoutineProcs[15], K_SPLRoutineProcs[20]);
  // Operator precedence follows the slots.
  EXPECT_LT(K_SPLRoutineSlot("Integer+"), K_SPLRoutineSlot("Integer*"));
  EXPECT_LT(K_SPLRoutineSlot("Integerand"), K_SPLRoutineSlot("IntegerEQ"));
  EXPECT_EQ(K_SPLOperators().Count(), 14);
  EXPECT_EQ(K_SPLOperators()[13], "GT");
  EXPECT_EQ(K_SPLSectionWords().Count(), 13);
  EXPECT_EQ(K_SPLBaseTypeList()[23], "TN_UDBase");
  for (int code : {6, 77, 178, 185}) EXPECT_NE(K_UDClassRefs[code], nullptr) << code;
  EXPECT_EQ(K_GetUDClassIndByTag("ProgramItem"), 178);
}

// Names are found in any letter case, Cyrillic too; of two slots with one
// name the first; a slot filled after the look-ups began by its new name
// and no longer by its number; a filled slot is not renamed.
TEST_F(SPLTest, RoutineSlotsByNameAfterLateRegistrations) {
  int32_t late = -1, later = -1;
  // The search runs down from the top and stays above slot 199, so the slots filled here do not
  // disturb the test that counts the first 200. It meets the higher slot first, hence the swap
  // below.
  for (int32_t i = K_SPLRoutineSlots - 1; i >= 200 && later < 0; --i)
    if (K_SPLRoutineNames[i].empty()) (late < 0 ? late : later) = i;
  ASSERT_GE(later, 0) << "two empty slots above 199";
  std::swap(late, later);  // late the lower
  const std::string lateText = std::to_string(late), laterText = std::to_string(later);
  // This look-up and the next come before the registrations on purpose: whatever the name search
  // prepared by then has to notice the slots filled later.
  EXPECT_EQ(K_SPLRoutineSlot(lateText), late) << "an empty slot by its number";
  EXPECT_EQ(K_SPLRoutineSlot("Integer+"), K_SPLRoutineSlot("INTEGER+"));
  const TK_SPLRoutineProc none = [](TK_CSPLCont&) {};
  const std::string name = p3::Ru("ПозднийСлот");
  // The two names differ only in letter case. The look-ups below must all lead to the lower slot,
  // and the number of either slot must no longer be found.
  K_SetSPLRoutine(late, name, none);
  K_SetSPLRoutine(later, p3::Ru("позднийслот"), none);
  struct Row {
    std::string asked;
    int32_t slot;
  } rows[] = {{name, late},
              {p3::Ru("ПОЗДНИЙСЛОТ"), late},
              {p3::Ru("позднийслот"), late},
              {lateText, -1},
              {laterText, -1},
              {p3::Ru("ПозднийСлот2"), -1},
              {"cls", 0}};
  for (const Row& r : rows) EXPECT_EQ(K_SPLRoutineSlot(r.asked), r.slot) << r.asked;
  // The slot is already filled, so this call must change neither the stored name nor what the
  // search finds.
  K_SetSPLRoutine(late, "Renamed", none);
  EXPECT_EQ(K_SPLRoutineNames[late], name);
  EXPECT_EQ(K_SPLRoutineSlot("Renamed"), -1);
}

}  // namespace
