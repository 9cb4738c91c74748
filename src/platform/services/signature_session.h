// What the signature service's files (signature.cc,
// signature_authorisations.cc) share of the chip: one operation in a
// session of a profile, and the text of a fixed-width field. Not for use outside the service.
#ifndef VELQARA_PLATFORM_SERVICES_SIGNATURE_SESSION_H_
#define VELQARA_PLATFORM_SERVICES_SIGNATURE_SESSION_H_

namespace signature_internal {

// Slots of the tax authority's keys.
const int kFiscoSlots = 5;

// Fail check, session, then one operation of the profile's key (private
// or public); the output is cleared first and again when the operation
// fails. 1 on success, 0 otherwise.
int SessionOperation(bool private_key, unsigned char profile,
                     unsigned char key_index, const unsigned char* in,
                     int in_size, unsigned char* out, int out_size,
                     unsigned option);

// The field up to its width or its first zero byte, as a terminated text.
void FieldText(const unsigned char* field, int width, char* out);

}  // namespace signature_internal

#endif  // VELQARA_PLATFORM_SERVICES_SIGNATURE_SESSION_H_
