#include "ui/picture_win.h"

#include "platform/windows_win.h"
#include <objidl.h>
#include <gdiplus.h>

#include <cstring>

namespace {

void FreeGlobal(HGLOBAL memory) { GlobalFree(memory); }
using GlobalMemory = UniqueResource<HGLOBAL, &FreeGlobal>;

void ReleaseStream(IStream* stream) { stream->Release(); }
using StreamOwner = UniqueResource<IStream*, &ReleaseStream>;

}  // namespace

void ReleasePicture(Gdiplus::Image* picture) { delete picture; }

Picture DecodePicture(const void* bytes, std::size_t length) {
  if (bytes == nullptr || length == 0 || length > 0xFFFFFFFFu) return Picture();
  GlobalMemory memory(GlobalAlloc(GMEM_MOVEABLE, length));
  if (!memory) return Picture();
  void* copy = GlobalLock(memory.get());
  if (copy == nullptr) return Picture();
  std::memcpy(copy, bytes, length);
  GlobalUnlock(memory.get());
  IStream* raw = nullptr;
  if (FAILED(CreateStreamOnHGlobal(memory.get(), TRUE, &raw)) || raw == nullptr) return Picture();
  memory.release();  // the stream frees it with its last reference
  StreamOwner stream(raw);
  // The image keeps its own reference on the stream, and so the bytes, for
  // as long as it lives; ours goes when this function returns.
  Picture picture(new Gdiplus::Image(stream.get()));
  if (!picture || picture.get()->GetLastStatus() != Gdiplus::Ok) return Picture();
  return picture;
}
