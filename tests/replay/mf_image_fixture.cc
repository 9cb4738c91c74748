/*
 * Builds fiscal-memory images in memory for the loader tests. A register is given its index, saved
 * as text, compressed and handed to the image builder under a numbered name; the damaged and empty
 * variants put other bytes under the same kind of name. The trailer is added only when the bytes
 * are asked for.
 */
#include "replay/mf_image_fixture.h"

#include <stdio.h>

#include <vector>

#include "fiscaldata/contador.h"
#include "foundation/compression.h"
#include "storage/register_text_fixture.h"

namespace velqara {

namespace {

std::string FileName(MFRegisterType type, int index) {
  char name[64];
  snprintf(name, sizeof name, "%s/%04d", MFRegisterFolder(type), index);
  return name;
}

std::string Compressed(const std::string& text) {
  // The 1024 spare bytes leave room for the stream's own overhead, since a very short text can
  // grow when compressed.
  std::vector<unsigned char> out(text.size() + 1024);
  int size = zlib_compress(reinterpret_cast<const unsigned char*>(text.data()),
                           static_cast<uint32_t>(text.size()), out.data(),
                           static_cast<uint32_t>(out.size()));
  // A size of zero or less gives an empty string, so a failed compression would look like a
  // register without data.
  return std::string(reinterpret_cast<char*>(out.data()),
                     size > 0 ? static_cast<size_t>(size) : 0);
}

}  // namespace

MfTestImage& MfTestImage::Add(MFRegister* reg, int index) {
  reg->Set_RegIndex(index);
  builder_.AddFile(FileName(reg->Get_Type(), index),
                   Compressed(SavedRegisterText(reg)));
  return *this;
}

MfTestImage& MfTestImage::AddDamaged(MFRegisterType type, int index) {
  builder_.AddFile(FileName(type, index), "not a zlib stream");
  return *this;
}

MfTestImage& MfTestImage::AddCutShort(MFRegister* reg, int index) {
  reg->Set_RegIndex(index);
  const std::string stream = Compressed(SavedRegisterText(reg));
  builder_.AddFile(FileName(reg->Get_Type(), index),
                   stream.substr(0, stream.size() - 4));
  return *this;
}

MfTestImage& MfTestImage::AddEmpty(MFRegisterType type, int index) {
  builder_.AddFile(FileName(type, index), "");
  return *this;
}

std::string MfTestImage::bytes(bool closed) const {
  if (!closed) return builder_.bytes();
  // The trailer goes into a copy, so one fixture can give closed and unclosed bytes in turn and
  // still take more registers.
  MfImageBuilder image = builder_;
  image.AddTrailer("<InfoArquivo><Assinatura>00</Assinatura></InfoArquivo>");
  return image.bytes();
}

std::unique_ptr<TempImageFile> MfTestImage::Write() const {
  return std::unique_ptr<TempImageFile>(new TempImageFile(bytes()));
}

MFReducaoZ MakeReducaoZ(int crz, RtcAbsoluteTime time) {
  MFReducaoZ z;
  z.Init();
  z.Set_Type(MFREDUCOESZ);
  for (int slot = COUNTER_COO; slot <= COUNTER_GRG; ++slot) {
    Contador c;
    c.Init();
    c.Setm_nSize(9);
    // With crz 3, slot 0 holds 300 and the CRZ slot holds 3.
    c.Setm_nValue(slot == COUNTER_CRZ ? crz : crz * 100 + slot);
    z.Set_Contadores(&c, slot);
  }
  z.Set_CRZ(crz);
  z.Set_timeStamp(time, 0);
  z.Set_timeReducaoZ(time, 0);
  z.Set_dataMovimento(time, 0);
  z.Set_timeStampInicioEmissao(time, 0);
  return z;
}

}  // namespace velqara
