// The suffix array of a byte text by induced sorting, written into memory the
// caller gives (no allocation). Used by the text packer (text_packer.cpp) and
// checked by base_tests against a plain comparison sort.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

// int32 values of working memory K_SuffixSort needs beside the array for a
// text of N characters.
size_t K_SuffixSortWork(size_t N);
// SA[0..n) receives the starts of the suffixes of Text in increasing order
// (a shorter suffix before a longer one it begins). Work holds at least
// K_SuffixSortWork(Text.size()) values; its contents are undefined after.
// Text.size() must be below 2^31 - 1.
void K_SuffixSort(std::string_view Text, int32_t* SA, int32_t* Work);
