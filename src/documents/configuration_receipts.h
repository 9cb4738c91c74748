// Seams of the configuration receipts and notices (print_configuration.cc,
// print_notices.cc) that are not aspects of a command class.
#ifndef VELQARA_DOCUMENTS_CONFIGURATION_RECEIPTS_H_
#define VELQARA_DOCUMENTS_CONFIGURATION_RECEIPTS_H_

class Bitmap;

// Wraps the pixel bits of an uploaded logo ("width height " in decimal,
// then the bits) into `bitmap` without copying: 1, or 0 (bitmap untouched)
// when the head is not two numbers each followed by one blank or the bits
// are fewer than the picture declares. `data` must outlive the bitmap.
int WrapUploadedLogo(const unsigned char* data, int size, Bitmap* bitmap);

#endif  // VELQARA_DOCUMENTS_CONFIGURATION_RECEIPTS_H_
