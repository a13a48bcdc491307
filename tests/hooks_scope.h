// Shared test helper: installs a layer's hook table for the scope of a test
// and puts the previous table back when the scope ends, whatever way it
// ends. Works with every setter of the hooks.h files (a table in, the
// previous table out):
//   auto fake = K_SPLAtlasHooks();
//   fake.ImportTab = ...;
//   p3test::HooksScope scope(K_SetSPLAtlasHooks, fake);
#pragma once
#include <utility>

namespace p3test {

template <class Table>
class HooksScope {
public:
  using Setter = Table (*)(const Table&);
  HooksScope(Setter set, const Table& table) : set_(set), previous_(set(table)) {}
  ~HooksScope() { set_(std::move(previous_)); }
  HooksScope(const HooksScope&) = delete;
  HooksScope& operator=(const HooksScope&) = delete;
  // The table that was there before the scope began.
  const Table& Previous() const { return previous_; }

private:
  Setter set_;
  Table previous_;
};

}  // namespace p3test
