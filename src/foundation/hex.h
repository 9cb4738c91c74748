// Hexadecimal text and bytes (host replies, record dumps).
//
// hex2bin: reads pairs of hexadecimal digits (either case) from in[0..insize)
// into out until the end or the first pair holding another character; returns
// the bytes written. -22 for a null pointer, a size of 0 or less, or an odd
// insize; -12 when outsize is below insize / 2.
//
// bin2hex: writes each byte as two upper-case digits and a terminator; returns
// 2 * insize. -22 for a null pointer or a size of 0 or less; -12 when outsize
// is below 2 * insize + 1.
#ifndef VELQARA_FOUNDATION_HEX_H_
#define VELQARA_FOUNDATION_HEX_H_

int hex2bin(const char* in, int insize, unsigned char* out, int outsize);
int bin2hex(const unsigned char* in, int insize, char* out, int outsize);

#endif  // VELQARA_FOUNDATION_HEX_H_
