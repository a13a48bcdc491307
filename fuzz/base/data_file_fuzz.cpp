// Fuzz target for the data-file container reader. The input is opened as a
// data file (every damage must end in an error code, never a crash, a huge
// allocation or a read past the end), then used as a body: written with each
// create preset and read back, it must come out unchanged. Last, a file on
// disk long enough to be mapped (the input repeated) in the form of its
// first byte, damaged at the place its last four bytes name: the mapped
// body is what the read gives, and a file the map declines reads as it
// would have.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "base/data_file.h"
#include "platform/exceptions.h"

namespace data_file_fuzz {

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

std::unique_ptr<p3::TMemoryStream> StreamOf(const void* data, size_t size) {
  auto s = std::make_unique<p3::TMemoryStream>();
  s->WriteBuffer(data, int64_t(size));
  s->SetPosition(0);
  return s;
}

const std::string& ScratchFile() {
  static const std::string name = "/tmp/p3_data_file_fuzz_" + std::to_string(::getpid()) + ".dat";
  static const bool cleanup = (std::atexit([] { std::remove(ScratchFile().c_str()); }), true);
  (void)cleanup;
  return name;
}

// Step 3 (see the top).
void MappedFile(const uint8_t* data, size_t size) {
  std::string body(size_t(K_DFMapAtLeast) + size % 4096, '\0');
  for (size_t i = 0; size > 0 && i < body.size(); ++i) body[i] = char(data[i % size]);
  const TK_DFCreateParams forms[] = {K_DFCreateProtected, K_DFCreateEncrypted,
                                     TK_DFCreateParams{0, K_dfeScrambled, 0, "fz"}, K_DFCreatePlain};
  const TK_DFCreateParams& form = forms[size > 0 ? data[0] % 4 : 0];
  p3::TMemoryStream out;
  K_DFWriteToStream(out, form, body.data(), int32_t(body.size()));
  std::string file(out.Bytes().begin(), out.Bytes().end());
  bool damaged = false;
  if (size >= 4 && data[size - 1] != 0) {
    const size_t at = ((size_t(data[size - 4]) << 16) | (size_t(data[size - 3]) << 8) | data[size - 2]) % file.size();
    file[at] = char(file[at] ^ data[size - 1]);
    damaged = true;
  }
  FILE* f = std::fopen(ScratchFile().c_str(), "wb");
  if (!f) return;
  const bool written = std::fwrite(file.data(), 1, file.size(), f) == file.size();
  std::fclose(f);
  if (!written) return;

  // what a read gives
  TK_DFile readDf;
  std::string read;
  bool readOk = K_DFOpen(ScratchFile(), readDf, 0);
  if (readOk) {
    read.assign(size_t(readDf.DFDataSize), '\0');
    readOk = K_DFReadAll(read.data(), readDf, form.DFKey);
  }
  // mapped (or declined, then read)
  TK_DFile df;
  if (!K_DFOpen(ScratchFile(), df, 0)) {
    Check(!readOk && readDf.DFErrorCode == df.DFErrorCode);
    return;
  }
  TK_DFMappedData map;
  if (K_DFMapAll(df, form.DFKey, map)) {
    Check(!df.DFStream && df.DFErrorCode == K_dfeOK && !df.DFIsBare);
    Check(readOk && map.Size() == int32_t(read.size()) && std::memcmp(map.Data(), read.data(), read.size()) == 0);
    return;
  }
  // declined: the file stays open as it was and reads as before; an
  // undamaged container is never declined
  Check(df.DFStream && map.Data() == nullptr);
  Check(df.DFIsBare || damaged);
  std::string again(size_t(df.DFDataSize), '\0');
  Check(K_DFReadAll(again.data(), df, form.DFKey) == readOk && df.DFErrorCode == readDf.DFErrorCode);
  if (readOk) Check(again == read);
}

}  // namespace

int TestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;

  // 1. The input as a data file, read with the flags of the first byte.
  for (int32_t flags : {int32_t(0), int32_t(K_dofNeedContainer), int32_t(K_dofBare)}) {
    TK_DFile df;
    TK_DFCreateParams found;
    const bool opened = K_DFOpenStream(StreamOf(data, size), df, flags, &found);
    Check(opened == (df.DFErrorCode == K_dfeOK));
    if (!opened) {
      Check(!df.DFStream && df.DFDataSize == -1 && !K_GetDFErrorText(df).empty());
      continue;
    }
    Check(df.DFDataSize >= 0 && size_t(df.DFDataSize) <= size);
    Check(df.DFIsBare ? df.DFDataSize == int32_t(size) : size_t(df.DFDataSize) + K_DFOverheadSize == size);
    std::string body(size_t(df.DFDataSize), '\0');
    std::string head(size_t(df.DFDataSize) / 2, '\0');
    const std::string key = size > 0 && (data[0] & 1) ? "k" : "";
    Check(K_DFRead(head.data(), int32_t(head.size()), df, key, false));
    const bool read = K_DFReadAll(body.data(), df, key);
    Check(!df.DFStream);
    if (read) Check(body.compare(0, head.size(), head) == 0);
    if (df.DFIsBare) Check(read && std::memcmp(body.data(), data, size) == 0);
  }

  // 2. The input as a body, through every form.
  const TK_DFCreateParams forms[] = {K_DFCreatePlain, K_DFCreateProtected, K_DFCreateEncrypted,
                                     K_DFCreateEncryptedInPlace, TK_DFCreateParams{0, K_dfeScrambled, 0, "fz"}};
  for (const TK_DFCreateParams& form : forms) {
    std::string plain(reinterpret_cast<const char*>(data), size);
    std::string buf = plain;
    p3::TMemoryStream out;
    K_DFWriteToStream(out, form, buf.data(), int32_t(size));
    TK_DFile df;
    // A bare body may itself begin with the signature, so it is read as bare.
    Check(K_DFOpenStream(StreamOf(out.Bytes().data(), out.Bytes().size()), df,
                         form.DFEncryptionType == K_dfeBare ? K_dofBare : K_dofNeedContainer));
    std::string back(size_t(df.DFDataSize), '\0');
    Check(K_DFReadAll(back.data(), df, form.DFKey));
    Check(back == plain);
    if (!(form.DFOptions & K_dfoEncryptInPlace)) Check(buf == plain);  // only in-place forms touch it
  }

  // 3. A file on disk that is mapped.
  MappedFile(data, size);
  return 0;
}

}  // namespace data_file_fuzz
