// Names and lists of names: character replacement, unique names "Name(n)",
// name=value lines of string lists, the registry of named objects, and
// prefix and line searches in string lists. Used by the archives and
// record arrays.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/strings.h"

void K_ReplaceChars(std::string& Text, std::string_view SrcChars, std::string_view DstChars);
int32_t K_GetUniqNameBaseLength(std::string_view Name);
std::string K_BuildUniqName(std::string_view Name, int32_t N, int32_t Number);

// ---- name=value lines and registries ----
int32_t K_SetStringsValue(p3::TStringList& Strings, std::string_view Name, std::string_view Value);
std::string K_GetStringsValue(const p3::TStringList& Strings, std::string_view Name, std::string_view Default);
int32_t K_IndexOfStringsName(const p3::TStringList& Strings, std::string_view Name);
int32_t K_RegisterNamedObject(p3::THashedStringList*& List, std::string_view Name, void* Pointer);

// ---- searches in string lists ----
bool K_StrStartsWith(std::string_view Prefix, std::string_view Text, bool IgnoreCase, int32_t MaxLen = 0);
int32_t K_SearchInStrings(const p3::TStringList& Strings, std::string_view Text, int32_t Start, bool IgnoreCase,
                          bool WholeLine, int32_t Count = 0);
