// One-shot zlib compression of whole buffers in memory.
//
// Both functions take (input, input size, output, output capacity) and work
// on the zlib format (a deflate stream with its two-byte header and Adler-32
// trailer). The output buffer is written in place and nothing is allocated
// besides zlib's own stream state. Each thread keeps its compressor's state
// from one call to the next, reset, so that a call's output depends on its
// input alone; decompression keeps nothing.
//
// zlib_compress returns the compressed size, or:
//   -1 a null pointer or a zero size (zlib is not touched)
//   -2 the compressor cannot be initialised
//   -3 a compression step fails
//   -4 the stream does not end within the output capacity
//   -5 the compressor cannot be reset for the next call
//
// zlib_decompress returns the number of bytes produced, or:
//   -1 a null pointer or a zero size (zlib is not touched)
//   -2 the decompressor cannot be initialised
//   -3 a decompression step fails (corrupt data, dictionary request, no
//      progress possible)
//   -4 releasing the decompressor fails
// Decompression does not tell a complete stream from one cut short: when the
// input runs out, or the output capacity is reached, before the end of the
// stream, the bytes produced so far are a success. Bytes that follow the end
// of the stream are ignored. Callers decide what a short result means.

#ifndef VELQARA_FOUNDATION_COMPRESSION_H_
#define VELQARA_FOUNDATION_COMPRESSION_H_

#include <stdint.h>

extern "C" {

int zlib_compress(const unsigned char* in, uint32_t insize, unsigned char* out,
                  uint32_t outsize);
int zlib_decompress(const unsigned char* in, uint32_t insize,
                    unsigned char* out, uint32_t outsize);

}  // extern "C"

#endif  // VELQARA_FOUNDATION_COMPRESSION_H_
