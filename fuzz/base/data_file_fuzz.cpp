// Fuzz target for the data-file container reader. The input is opened as a
// data file (every damage must end in an error code, never a crash, a huge
// allocation or a read past the end), then used as a body: written with each
// create preset and read back, it must come out unchanged.
#include <cstdint>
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
  return 0;
}

}  // namespace data_file_fuzz
