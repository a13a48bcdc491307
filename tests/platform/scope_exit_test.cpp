// ScopeExit and ValueRestorer: run once at the end of the scope, in reverse
// order of making, also while an exception passes; values put back as kept.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <type_traits>

#include "platform/scope_exit.h"

using namespace p3;

namespace {
using Noop = void (*)();
static_assert(!std::is_copy_constructible_v<ScopeExit<Noop>>);
static_assert(!std::is_copy_assignable_v<ScopeExit<Noop>>);
static_assert(!std::is_move_constructible_v<ValueRestorer<int>>);
}  // namespace

TEST(ScopeExit, RunsOnceInReverseOrderOnReturnAndOnThrow) {
  for (const bool raise : {false, true}) {
    SCOPED_TRACE(raise ? "exception" : "return");
    std::string log;
    auto body = [&] {
      ScopeExit first([&] { log += "1"; });
      ScopeExit second([&] { log += "2"; });
      log += "b";
      if (raise) throw std::runtime_error("x");
      log += "e";
    };
    if (raise) {
      // the restores have run by the time the handler sees the exception
      try {
        body();
        ADD_FAILURE() << "no exception";
      } catch (const std::runtime_error&) {
        EXPECT_EQ(log, "b21");
      }
    } else {
      body();
      EXPECT_EQ(log, "be21");
    }
  }
}

TEST(ValueRestorer, PutsBackTheKeptValueOnEveryWayOut) {
  int counter = 5;
  std::string mode = "outer";
  {
    ValueRestorer keepCounter(counter);
    ValueRestorer setMode(mode, std::string("inner"));
    EXPECT_EQ(mode, "inner");
    EXPECT_EQ(setMode.Saved(), "outer");
    counter += 10;
    {
      // nested restorers of one variable unwind to the outer value
      ValueRestorer again(counter, 99);
      EXPECT_EQ(again.Saved(), 15);
    }
    EXPECT_EQ(counter, 15);
  }
  EXPECT_EQ(counter, 5);
  EXPECT_EQ(mode, "outer");

  bool flag = false;
  EXPECT_THROW(
      {
        ValueRestorer set(flag, true);
        EXPECT_TRUE(flag);
        throw std::runtime_error("x");
      },
      std::runtime_error);
  EXPECT_FALSE(flag);
}
