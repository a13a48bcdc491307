// Comparison of data-tree objects and sub-trees into a bounded difference
// log, and the object dump. Used by save and load tests, the developer
// tools and the record-array comparison.
#pragma once
#include <string>

#include "platform/strings.h"
#include "tree/objects.h"

// Compare mask bits
enum : int {
  K_cmfNewLog = 0x1,
  K_cmfObjName = 0x2,
  K_cmfObjAliase = 0x4,
  K_cmfObjFlags = 0x8,
  K_cmfObjUFlags = 0x10,
  K_cmfObjVFlags = 0x20,
  K_cmfRefCounter = 0x40,
  K_cmfMarker = 0x80,
  K_cmfObjDateTime = 0x100,
};

extern p3::TStringList* K_CompareLogList;  // nullptr while the limit is 0
extern int K_CompareLogCount;
extern int K_CompareLogLimit;
extern bool K_CompareLogFull;
extern int K_CompareFlags;

// Starts a new log; answers whether it is full (it is not).
bool K_CompareLog();
// Adds a difference text; answers whether the log is now full.
bool K_CompareLog(const std::string& text);
void K_FreeCompareLog();
