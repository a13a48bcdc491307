// The line filter of the web-site builder: drops comment blocks, exact lines
// and lines with given prefixes from script libraries before they are
// published. No windows involved, so batch runs use it too.
#pragma once
#include "platform/strings.h"

// Each line of ASrc is trimmed. Inside a skipped block a line is dropped and
// a line equal to the block's end text ends the block. Otherwise a line is
// dropped when it equals one of AExactLines (compared as that list compares),
// begins with one of APrefixes (case-sensitive), or begins with the start
// text of a pair of ABlockPairs (start, end, start, end ...), which opens a
// block ending at the paired end text; every other line is appended, trimmed,
// to ADest. Any of the three lists may be null.
void K_FilterStringsByMasks(p3::TStringList& ADest, const p3::TStringList& ASrc,
                            const p3::TStringList* AExactLines, const p3::TStringList* APrefixes,
                            const p3::TStringList* ABlockPairs);
