// Fuzz target for the compressed memory block reader and the scrambler.
// The input is read as a block into a destination larger than its stored
// size (a damaged one must fail with an error, never crash or write past the
// stored size), then used as plain data: compressing and
// unpacking it, and scrambling and unscrambling it, must give it back.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/byte_blocks.h"
#include "platform/exceptions.h"

namespace byte_blocks_fuzz {

namespace {
void Check(bool ok) {
  if (!ok) std::abort();
}
}  // namespace

int TestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const int32_t n = int32_t(size);

  // 1. The input as a block.
  // The destination is larger than the stored size: the bytes past it must
  // stay as they were, whether the block reads or fails.
  const int32_t stored = N_GetDecompressedSize(data, n);
  if (stored >= 0) {
    Check(n >= 20 && int64_t(stored) <= int64_t(n) * 1032 + 1032);
    constexpr size_t kGuard = 64;
    std::vector<uint8_t> out(size_t(stored) + kGuard, 0xA5);
    if (stored > 0) Check(N_DecompressMem(data, n, out.data(), stored - 1) == stored);
    for (uint8_t b : out) Check(b == 0xA5);  // too small: nothing written
    try {
      Check(N_DecompressMem(data, n, out.data(), int32_t(out.size())) == stored);
    } catch (const p3::EAssertionFailed&) {
      std::abort();  // damaged input is no bug of ours
    } catch (const p3::Exception&) {
    }
    for (size_t i = size_t(stored); i < out.size(); ++i) Check(out[i] == 0xA5);
  } else {
    Check(N_DecompressMem(data, n, nullptr, 0) == -1);
  }

  // 2. The input as plain data.
  if (size == 0) return 0;
  const int level = data[0] & 3;
  std::vector<uint8_t> block(size_t(N_CompressBound(n)));
  const int32_t len = N_CompressMem(data, n, block.data(), int32_t(block.size()), level);
  Check(N_GetDecompressedSize(block.data(), len) == n);
  std::vector<uint8_t> back(size);
  Check(N_DecompressMem(block.data(), len, back.data(), n) == n);
  Check(std::memcmp(back.data(), data, size) == 0);

  const std::string key(reinterpret_cast<const char*>(data), size < 12 ? size : 12);
  std::vector<uint8_t> buf(data, data + size);
  N_EncodeBytes(buf.data(), n, key);
  N_DecodeBytes(buf.data(), n, key);
  Check(std::memcmp(buf.data(), data, size) == 0);
  return 0;
}

}  // namespace byte_blocks_fuzz
