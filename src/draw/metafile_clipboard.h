// A metafile on the clipboard: its bytes under the platform's metafile
// type. Used by the export of a component to the clipboard.
#pragma once
#include <string_view>

// The MIME type of an enhanced metafile on the clipboard.
inline constexpr std::string_view N_MetafileMime = "image/x-emf";
// Puts the metafile's bytes on the clipboard (p3::GetClipboard).
void N_CopyMetafileToClipboard(std::string_view MetafileBytes);
