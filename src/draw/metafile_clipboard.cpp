// The metafile's bytes to the clipboard.
#include "draw/metafile_clipboard.h"

#include "platform/clipboard.h"

void N_CopyMetafileToClipboard(std::string_view MetafileBytes) {
  p3::GetClipboard().SetBytes(N_MetafileMime, MetafileBytes);
}
