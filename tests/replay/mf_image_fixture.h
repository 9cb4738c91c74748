// A fiscal-memory download image for the loader tests: registers are added
// as the store writes them (their text compressed into the numbered file of
// their kind), and the image, closed by its trailer, is written to a
// temporary host file.
#ifndef VELQARA_TESTS_REPLAY_MF_IMAGE_FIXTURE_H_
#define VELQARA_TESTS_REPLAY_MF_IMAGE_FIXTURE_H_

#include <memory>
#include <string>

#include "fiscaldata/mf_reducao_z.h"
#include "platform/mf_image_builder.h"
#include "storage/mf_register.h"

namespace velqara {

class MfTestImage {
 public:
  // Adds reg, as it stands, as register `index` of its kind.
  MfTestImage& Add(MFRegister* reg, int index);
  // Adds a file of the kind's folder that does not inflate.
  MfTestImage& AddDamaged(MFRegisterType type, int index);
  // Adds reg as Add does, its stream without its last bytes (its check
  // value): it still inflates to its whole text.
  MfTestImage& AddCutShort(MFRegister* reg, int index);
  // Adds an empty file of the kind's folder (a register whose writing a
  // power cut stopped before its data).
  MfTestImage& AddEmpty(MFRegisterType type, int index);

  // The image bytes with the trailer and a small footer; without the
  // trailer, those of a download cut short after the last file.
  std::string bytes(bool closed = true) const;
  // Writes bytes() to a temporary file removed with the object.
  std::unique_ptr<TempImageFile> Write() const;

 private:
  MfImageBuilder builder_;
};

// A Z reduction: counters COO, CRZ, CRO, CCF, GNF, CFD, CDC, GRG set to
// crz * 100 + slot (CRZ itself to crz), the times given, and the tax bases
// empty.
MFReducaoZ MakeReducaoZ(int crz, RtcAbsoluteTime time);

}  // namespace velqara

#endif  // VELQARA_TESTS_REPLAY_MF_IMAGE_FIXTURE_H_
