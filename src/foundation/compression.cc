#include "foundation/compression.h"

#include <limits.h>
#include <stddef.h>
#include <stdlib.h>

#include <zlib.h>

namespace {

// The streams allocate from the C heap. A request whose byte count does not
// fit in size_t is refused rather than wrapped.
voidpf z_alloc(voidpf /*opaque*/, uInt items, uInt size) {
  if (size != 0 && items > static_cast<size_t>(-1) / size) return Z_NULL;
  return malloc(static_cast<size_t>(items) * size);
}

void z_free(voidpf /*opaque*/, voidpf address) { free(address); }

void PrepareStream(z_stream* stream, const unsigned char* in, uint32_t insize) {
  stream->next_in = const_cast<Bytef*>(in);
  stream->avail_in = insize;
  stream->next_out = Z_NULL;
  stream->avail_out = 0;
  stream->zalloc = z_alloc;
  stream->zfree = z_free;
  stream->opaque = Z_NULL;
}

// The result travels back as an int, so no more than INT_MAX bytes are ever
// produced.
uint32_t UsableCapacity(uint32_t outsize) {
  return outsize > static_cast<uint32_t>(INT_MAX) ? static_cast<uint32_t>(INT_MAX)
                                                  : outsize;
}

void PointAtFreeOutput(z_stream* stream, unsigned char* out, uint32_t capacity) {
  uint32_t produced = static_cast<uint32_t>(stream->total_out);
  stream->next_out = out + produced;
  stream->avail_out = capacity - produced;
}

// A deflate stream kept by each thread that compresses, reset after each
// use: a reset stream gives the same bytes as a new one, without
// allocating and clearing its quarter of a megabyte of tables at every
// record. Freed when its thread ends.
class KeptDeflater {
 public:
  KeptDeflater() = default;
  KeptDeflater(const KeptDeflater&) = delete;
  KeptDeflater& operator=(const KeptDeflater&) = delete;
  ~KeptDeflater() { Drop(); }

  // The stream set on `in`, or null when it cannot be initialised.
  z_stream* Take(const unsigned char* in, uint32_t insize) {
    if (!ready_) {
      PrepareStream(&stream_, in, insize);
      if (deflateInit(&stream_, Z_DEFAULT_COMPRESSION) != Z_OK) return nullptr;
      ready_ = true;
    }
    stream_.next_in = const_cast<Bytef*>(in);
    stream_.avail_in = insize;
    stream_.next_out = Z_NULL;
    stream_.avail_out = 0;
    return &stream_;
  }
  // Made ready for the next use; false (the stream released) when it
  // cannot be.
  bool Give() {
    if (deflateReset(&stream_) == Z_OK) return true;
    Drop();
    return false;
  }
  // After a failed step: released, a new one next time.
  void Drop() {
    if (ready_) deflateEnd(&stream_);
    ready_ = false;
  }

 private:
  z_stream stream_;
  bool ready_ = false;
};

thread_local KeptDeflater kept_deflater;

}  // namespace

extern "C" int zlib_compress(const unsigned char* in, uint32_t insize,
                             unsigned char* out, uint32_t outsize) {
  if (in == nullptr || out == nullptr || insize == 0 || outsize == 0) return -1;
  const uint32_t capacity = UsableCapacity(outsize);

  z_stream* stream = kept_deflater.Take(in, insize);
  if (stream == nullptr) return -2;

  while (stream->avail_in != 0 && stream->total_out < capacity) {
    PointAtFreeOutput(stream, out, capacity);
    if (deflate(stream, Z_NO_FLUSH) != Z_OK) {
      kept_deflater.Drop();
      return -3;
    }
  }

  PointAtFreeOutput(stream, out, capacity);
  if (deflate(stream, Z_FINISH) != Z_STREAM_END) {
    kept_deflater.Drop();
    return -4;
  }

  const int produced = static_cast<int>(stream->total_out);
  if (!kept_deflater.Give()) return -5;
  return produced;
}

extern "C" int zlib_decompress(const unsigned char* in, uint32_t insize,
                               unsigned char* out, uint32_t outsize) {
  if (in == nullptr || out == nullptr || insize == 0 || outsize == 0) return -1;
  const uint32_t capacity = UsableCapacity(outsize);

  z_stream stream;
  PrepareStream(&stream, in, insize);
  if (inflateInit(&stream) != Z_OK) return -2;

  // A stream cut short, or one larger than the output, ends the loop without
  // an error: the caller gets what was produced.
  while (stream.total_out < capacity && stream.avail_in != 0) {
    PointAtFreeOutput(&stream, out, capacity);
    int step = inflate(&stream, Z_NO_FLUSH);
    if (step == Z_STREAM_END) break;
    if (step != Z_OK) {
      inflateEnd(&stream);
      return -3;
    }
  }

  const int produced = static_cast<int>(stream.total_out);
  if (inflateEnd(&stream) != Z_OK) return -4;
  return produced;
}
