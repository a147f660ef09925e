// A decoded picture of the graphics library, and the decoding of one held in
// memory (the slides, the program's own pictures).
#pragma once

#include <cstddef>

#include "platform/unique_resource.h"

namespace Gdiplus {
class Image;
}

// Deletes a decoded picture; the graphics library must still be started.
void ReleasePicture(Gdiplus::Image* picture);
// A decoded picture and everything it needs (its bytes included); the owner
// may keep it as long as the graphics library is started.
using Picture = UniqueResource<Gdiplus::Image*, &ReleasePicture>;

// Decodes an image held in memory. The bytes are copied, so the caller may
// release them at once. None when the bytes do not decode.
Picture DecodePicture(const void* bytes, std::size_t length);
