// Errors of the compression streams: what the platform's zlib layer raises
// when deflate fails or an inflated stream is damaged. Raised by the base
// library's compressed blocks and by anything else that calls zlib.
#pragma once
#include "platform/exceptions.h"

namespace p3 {
P3_EXCEPTION_CLASS(EZLibError, Exception, "zlib error")
P3_EXCEPTION_CLASS(EZCompressionError, EZLibError, "Compression error")
P3_EXCEPTION_CLASS(EZDecompressionError, EZLibError, "Decompression error")
}  // namespace p3
