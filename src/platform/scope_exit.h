// The one "put it back on every way out" helper of the system: ScopeExit runs
// a callable once when its scope ends, by a return or by an exception passing
// through; ValueRestorer puts a variable (a flag, a mode word, a counter, a
// pointer) back to the value it had. Used wherever a step changes a global or
// shared state for a while; a class that owns a resource keeps its own type.
#pragma once
#include <type_traits>
#include <utility>

namespace p3 {

// Runs f once at the end of the scope. Several in one scope run in the
// reverse order of their making, as destructors do. f must not raise (the
// end of a scope may be reached while an exception passes).
template <class F>
class ScopeExit {
public:
  [[nodiscard]] explicit ScopeExit(F f) noexcept(std::is_nothrow_move_constructible_v<F>) : f_(std::move(f)) {}
  ~ScopeExit() { f_(); }
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;

private:
  F f_;
};

// Keeps the value var has now and puts it back at the end of the scope; the
// second form also gives var a value for the scope.
template <class T>
class ValueRestorer {
public:
  [[nodiscard]] explicit ValueRestorer(T& var) : var_(var), saved_(var) {}
  [[nodiscard]] ValueRestorer(T& var, T value) : var_(var), saved_(var) { var = std::move(value); }
  ~ValueRestorer() { var_ = std::move(saved_); }
  ValueRestorer(const ValueRestorer&) = delete;
  ValueRestorer& operator=(const ValueRestorer&) = delete;
  // The value var gets back.
  const T& Saved() const { return saved_; }

private:
  T& var_;
  T saved_;
};

}  // namespace p3
