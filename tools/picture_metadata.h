// What a picture carries, moved between PNG and JPEG: the EXIF block, the ICC profile and the XMP
// packet, the three a viewer needs to show the picture the right way up and in the right colours.
#ifndef WDN_TOOLS_PICTURE_METADATA_H
#define WDN_TOOLS_PICTURE_METADATA_H

#include "tools/picture.h"

namespace wdn_tool {

// The extras to write when a PNG becomes a JPEG (toPng false) or a JPEG a PNG (toPng true):
// eXIf <-> APP1 "Exif", iCCP <-> APP2 "ICC_PROFILE" (split into 64 KB segments, decompressed),
// iTXt "XML:com.adobe.xmp" <-> APP1 XMP. Whatever has no counterpart (text chunks, comments,
// private markers) stays behind.
PictureExtras extras_for_other_format(const PictureExtras& from, bool toPng);

} // namespace wdn_tool

#endif
