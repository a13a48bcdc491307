// The UI string table: user-interface texts in two languages addressed by
// a form number and an entry number, with each entry's control name. Filled
// once by the drawing library's start-up; the vertex editing action's
// context menu reads the captions of form 2.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

constexpr int32_t N_GSMaxForms = 200;
// Column of lookups: 0 control names, 1 English, 2 Russian.
constexpr int32_t N_GSLangColumn = 2;

// Creates the three columns with empty form slots and fills the table;
// form 2 is current afterwards.
void N_InitGSTable();
// Makes the form current and sets its entry count in all three columns (the
// name is not kept). A form number outside 0..199 raises p3::ERangeError.
void N_SetGSForm(int32_t Form, int32_t Count, std::string_view Name);
// The three texts of an entry of the current form; ERangeError outside it.
void N_SetGSText(int32_t Entry, std::string_view Name, std::string_view English, std::string_view Russian);
// Entries 11 to 15 are "-" (menu separators); otherwise the Russian text of
// the entry of the current form; ERangeError outside it.
std::string N_GetGSText(int32_t Entry);
// Any column of the current form (tests, a language setting).
std::string N_GetGSColumnText(int32_t Entry, int32_t Column);
// Frees the table.
void N_FreeGSTable();
