// Width arithmetic of the record-array grid window, kept free of widgets so
// that it is tested headless: compact widths (the excess taken from the
// lines in proportion to their widths) and the spreading of spare width
// over the lines when columns are fitted to the window.
#pragma once
#include <cstdint>
#include <vector>

// widths: each line's compact candidate (min of data and header width).
// When their sum exceeds available, the lines not excluded give up the
// excess in proportion to their widths, in order, each giving
// round(excess * width / total) with excess and total reduced as it goes;
// what is left comes off the last line that takes part. No width goes
// below 0.
void K_CompactLineWidths(std::vector<int32_t>& widths, const std::vector<uint8_t>& excluded, int32_t available);

// Spreads spare > 0 pixels over the lines not skipped: spare div n each and
// one more pixel for each of the first (spare mod n) of them.
void K_SpreadSpareWidth(std::vector<int32_t>& widths, const std::vector<uint8_t>& skipped, int32_t spare);
