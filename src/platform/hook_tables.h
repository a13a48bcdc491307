// The one storage of every layer's hook tables (used by each src/<layer>/hooks.cpp):
// HookTable<T>() is the process-wide table of type T, ReplaceHookTable installs a
// new one and hands back the previous, and P3_HOOK_TABLE defines a table's setter
// and getter in one line.
#pragma once

namespace p3 {

// What a table holds before its first setter runs: nothing, unless the hooks.cpp
// that defines the table's setter and getter specialises this for it (the only
// file that makes that table).
template <class Table>
struct HookTableStart {
  static Table Make() { return Table{}; }
};

// Made on first use, so a filler running during static initialisation finds it
// built; never destroyed, so objects freed during the program's exit still find it.
template <class Table>
Table& HookTable() {
  static Table* table = new Table(HookTableStart<Table>::Make());
  return *table;
}

// Copies the previous table before installing: hooks may be the installed table itself.
template <class Table>
Table ReplaceHookTable(const Table& hooks) {
  Table& installed = HookTable<Table>();
  Table previous = installed;
  installed = hooks;
  return previous;
}

}  // namespace p3

// Defines `Table Setter(const Table&)` (installs, returns the previous table) and
// `const Table& Getter()` in the namespace where it stands.
#define P3_HOOK_TABLE(Table, Setter, Getter)                                   \
  Table Setter(const Table& hooks) { return ::p3::ReplaceHookTable(hooks); } \
  const Table& Getter() { return ::p3::HookTable<Table>(); }
