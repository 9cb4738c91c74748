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

}  // namespace

extern "C" int zlib_compress(const unsigned char* in, uint32_t insize,
                             unsigned char* out, uint32_t outsize) {
  if (in == nullptr || out == nullptr || insize == 0 || outsize == 0) return -1;
  const uint32_t capacity = UsableCapacity(outsize);

  z_stream stream;
  PrepareStream(&stream, in, insize);
  if (deflateInit(&stream, Z_DEFAULT_COMPRESSION) != Z_OK) return -2;

  while (stream.avail_in != 0 && stream.total_out < capacity) {
    PointAtFreeOutput(&stream, out, capacity);
    if (deflate(&stream, Z_NO_FLUSH) != Z_OK) {
      deflateEnd(&stream);
      return -3;
    }
  }

  PointAtFreeOutput(&stream, out, capacity);
  if (deflate(&stream, Z_FINISH) != Z_STREAM_END) {
    deflateEnd(&stream);
    return -4;
  }

  const int produced = static_cast<int>(stream.total_out);
  if (deflateEnd(&stream) != Z_OK) return -5;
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
