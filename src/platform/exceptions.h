// Exception classes of the platform runtime, with the platform's messages.
// Bad input raises one of these (or a subsystem's own class derived from
// Exception); P3_ASSERT reports the program's own bugs.
#pragma once
#include <cstdint>
#include <exception>
#include <string>

namespace p3 {

class Exception : public std::exception {
public:
  explicit Exception(std::string msg) : msg_(std::move(msg)) {}
  const char* what() const noexcept override { return msg_.c_str(); }
  const std::string& Message() const { return msg_; }
  void SetMessage(std::string m) { msg_ = std::move(m); }
private:
  std::string msg_;
};

#define P3_EXCEPTION_CLASS(Name, Base, DefaultMsg)                    \
  class Name : public Base {                                          \
  public:                                                             \
    Name() : Base(DefaultMsg) {}                                      \
    explicit Name(std::string m) : Base(std::move(m)) {}              \
  };

P3_EXCEPTION_CLASS(EConvertError, Exception, "Conversion error")
P3_EXCEPTION_CLASS(ERangeError, Exception, "Range check error")
P3_EXCEPTION_CLASS(EIntOverflow, Exception, "Integer overflow")
P3_EXCEPTION_CLASS(EZeroDivide, Exception, "Division by zero")
P3_EXCEPTION_CLASS(EOutOfMemory, Exception, "Out of memory")
P3_EXCEPTION_CLASS(EAccessViolation, Exception, "Access violation")
P3_EXCEPTION_CLASS(EListError, Exception, "List index out of bounds")
P3_EXCEPTION_CLASS(EStringListError, EListError, "String list error")
P3_EXCEPTION_CLASS(EInvalidOperation, Exception, "Invalid operation")
P3_EXCEPTION_CLASS(EInvalidPointer, Exception, "Invalid pointer operation")
P3_EXCEPTION_CLASS(EAbort, Exception, "Operation aborted")
P3_EXCEPTION_CLASS(EAssertionFailed, Exception, "Assertion failed")

// File errors carry the operating system's error code (0 when none applies).
class EInOutError : public Exception {
public:
  explicit EInOutError(std::string m, int code = 0) : Exception(std::move(m)), ErrorCode(code) {}
  int ErrorCode;
};
class EFOpenError : public EInOutError { public: using EInOutError::EInOutError; };
class EFCreateError : public EInOutError { public: using EInOutError::EInOutError; };

[[noreturn]] void RaiseAssertion(const char* msg, const char* file, int line);

// Checked integer arithmetic: raises EIntOverflow instead of wrapping.
int32_t CheckedAdd32(int32_t a, int32_t b);
int32_t CheckedSub32(int32_t a, int32_t b);
int32_t CheckedMul32(int32_t a, int32_t b);
int64_t CheckedAdd64(int64_t a, int64_t b);
int64_t CheckedMul64(int64_t a, int64_t b);
// Raises ERangeError unless 0 <= i < n.
void CheckIndex(int64_t i, int64_t n);

}  // namespace p3

// Internal consistency check: the message names the source file, as the
// system's own assertions do. Always on, whatever the build type.
#define P3_ASSERT(cond, msg) \
  do { if (!(cond)) ::p3::RaiseAssertion((msg), __FILE__, __LINE__); } while (0)
