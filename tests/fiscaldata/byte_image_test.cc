// What the fiscal data keeps or writes byte for byte (the model's image and
// its digest, the snapshot text, the fiscal-memory register files) is the
// same on the 64-bit and the 32-bit build. Each test checks what it can on
// its own build and writes its bytes for tools/compare-builds.sh, which runs
// the tests named *SameOnEveryBuild on both builds and compares the files.

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "compared_output.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "fiscaldata/rtc_seconds.h"
#include "fiscaldata/snapshot_text.h"
#include "foundation/clock.h"
#include "foundation/fiscal_values.h"
#include "journal/file_header.h"
#include "modes/mode_requests.h"
#include "platform/devices/mffs_format.h"
#include "platform/devices/mffs_image.h"
#include "platform/host/host_env.h"
#include "platform/host/memory_file_system.h"
#include "storage/mf_manager.h"
#include "storage/mf_registers.h"

namespace {

using velqara_test::WriteComparedOutput;

// Gives two upper-case digits per byte, high half first, so A5 hex becomes "A5" and zero bytes
// give an empty string. Reading through unsigned char matters: a byte of 128 or more held in a
// signed char would shift to a negative index into kDigits.
std::string Hex(const void* bytes, size_t n) {
  static const char kDigits[] = "0123456789ABCDEF";
  const unsigned char* p = static_cast<const unsigned char*>(bytes);
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out += kDigits[p[i] >> 4];
    out += kDigits[p[i] & 15];
  }
  return out;
}

using velqara_test::At;

// One line per part of the model: name, offset, size; then the sizes of the
// other objects kept as byte images.
std::string ModelLayout(FiscalDataModel* model) {
  // Offsets below are byte distances from here, so a getter listed in the first table has to
  // return an address inside the model itself. A pointer to storage elsewhere would print a number
  // that changes from run to run.
  const char* base = reinterpret_cast<const char*>(model);
  // Serves both tables. The second one leaves the address null, and its loop prints sizes without
  // reading it.
  struct Part {
    const char* name;
    const void* at;
    size_t size;
  };
  // The order of the rows is the order of the lines in the compared text, so it has to be the same
  // on both builds. For the indexed parts, element 0 stands for its siblings, whose size is the
  // same.
  const Part parts[] = {
      {"TimeManagerCcdRg", model->GetTimeManagerCcdRg(), sizeof(TimeManagerCcdRg)},
      {"DadosECF", model->GetDadosECF(), sizeof(DadosECF)},
      {"DadosContribuinte", model->GetDadosContribuinte(), sizeof(DadosContribuinte)},
      {"DadosReimpressao", model->GetDadosReimpressao(), sizeof(DadosReimpressao)},
      {"BaseContabil[0]", model->GetBaseContabil(0), sizeof(BaseContabil)},
      {"BaseFormasPagamento", model->GetBaseFormasPagamento(), sizeof(BaseFormasPagamento)},
      {"BaseRelatorioGerencial", model->GetBaseRelatorioGerencial(),
       sizeof(BaseRelatorioGerencial)},
      {"Cupom", model->GetCupom(), sizeof(Cupom)},
      {"Indicador", model->GetIndicadores(), sizeof(Indicador)},
      {"Contador[0]", model->GetContador(0), sizeof(Contador)},
      {"Config", model->GetConfig(), sizeof(Config)},
      {"Jornada", model->GetJornada(), sizeof(Jornada)},
      {"JornadaUltimaRZ", model->GetJornadaUltimaRZ(), sizeof(Jornada)},
      {"InfoUsuario", model->GetInfoUsuario(), sizeof(InfoUsuario)},
      {"CodificacaoGT", model->GetCodificacaoGT(), sizeof(CodificacaoGT)},
      {"DadosPDV", model->GetDadosPDV(), sizeof(DadosPDV)},
      {"InfoMFD", model->GetInfoMFD(), sizeof(InfoMFD)},
      {"CFeData", model->GetCFeData(), sizeof(CFeData)},
      {"Extension", model->GetExtension(), sizeof(Extension)},
  };
  std::string out;
  // The longest line, for BaseRelatorioGerencial with two ten-digit numbers, takes 57 characters
  // and a terminator, so nothing is cut. Sizes are cast to unsigned because size_t differs in
  // width between the builds while %u does not.
  char line[96];
  snprintf(line, sizeof(line), "FiscalDataModel size %u align %u\n",
           static_cast<unsigned>(sizeof(FiscalDataModel)),
           static_cast<unsigned>(alignof(FiscalDataModel)));
  out += line;
  for (const Part& part : parts) {
    snprintf(line, sizeof(line), "%s offset %u size %u\n", part.name,
             static_cast<unsigned>(static_cast<const char*>(part.at) - base),
             static_cast<unsigned>(part.size));
    out += line;
  }
  const Part others[] = {
      {"ItemCupom", nullptr, sizeof(ItemCupom)},
      {"RegistroPagamento", nullptr, sizeof(RegistroPagamento)},
      {"FileHeader", nullptr, sizeof(FileHeader)},
      {"MF_INFO", nullptr, sizeof(MF_INFO)},
      {"MFFS_FILE_ENTRY", nullptr, sizeof(MFFS_FILE_ENTRY)},
      {"Financial", nullptr, sizeof(Financial)},
      {"RtcAbsoluteTime", nullptr, sizeof(RtcAbsoluteTime)},
  };
  for (const Part& part : others) {
    snprintf(line, sizeof(line), "%s size %u\n", part.name,
             static_cast<unsigned>(part.size));
    out += line;
  }
  return out;
}

// A model with something in most of its parts, money made by the double
// constructor included.
void FillModel(FiscalDataModel* model, FiscalDataController* fdc) {
  // What follows uses constants throughout, the journey times included, so that a second call on a
  // fresh model can repeat the image byte for byte. A value taken from the run, such as an address
  // or a random number, would break both the comparison in the test and the one between builds.
  OwnModel own;
  fdc->InitMandatoryConfig();
  fdc->DadosECF_SetNrFabrECF("VQ0123456789ABCDEFGH");
  fdc->ProgramaCnpjIeIm("12345678000195", "111222333444", "98765", "SP", "@@@");
  fdc->Contador_Set(COUNTER_COO, 1234);
  fdc->Contador_Set(COUNTER_CRZ, 56);
  fdc->Jornada_IniciaJornada(At(1300000100));
  fdc->Jornada_Habilita_MovimentoFiscal(At(1300000200));
  fdc->Jornada_IniciaMovimentoFiscal(At(1300000300));
  fdc->Totalizador_SetICMS(0, 1800, BC_IND_FISCAL);
  model->ProgramaFormaDePagamento(2, "CARTAO", 6, 1, 0);
  // Financial counts ten-thousandths: 0.18 becomes 1800 and 1234.5678 becomes 12345678, so payment
  // form 2 ends at 12347478. Neither decimal has an exact binary form, so a build that converted
  // doubles differently would show it in these bytes.
  model->GetBaseFormasPagamento()->AdicionaValor(2, Financial(0.18));
  model->GetBaseFormasPagamento()->AdicionaValor(2, Financial(1234.5678));
  model->GetBaseContabil(BC_IND_FISCAL)->AdicionaValor(0, 0, Financial(19.99));
  fdc->InfoMFD_SetPercentualLivreMFD(87.25);
  model->GetCupom()->AbreCupom(CUPOM_FISCAL, 0, 1, 10);
  ItemCupom item;
  item.Init();
  item.Setm_cTipoCalculo('A');
  item.Setm_Quantidade(1, 0);
  item.Setm_ValorUnitario(Money("12,34").nr, 4);
  model->GetCupom()->InsereRegistroItem(item);
}

// Builds the same model twice to show that the image depends on the steps alone, then writes
// layout, image, digest and snapshot. The clock is fixed before either model exists, so that no
// reading of the time can differ between the two or between builds.
TEST(ModelByteImage, LayoutDigestAndSnapshotAreTheSameOnEveryBuild) {
  velqara::ScopedFixedClock clock(1, 3, 2024, 10, 0, 0);
  std::unique_ptr<FiscalDataModel> model(new FiscalDataModel);
  FiscalDataController fdc;
  model->Init(1);
  fdc.Init(model.get());
  FillModel(model.get(), &fdc);
  EXPECT_EQ(Financial(1800) + Financial(12345678),
            model->GetBaseFormasPagamento()->GetFP(2)->Getm_FinValorAcumulado());

  // The same steps on a second model give the same image, so the digest of
  // the one checks the other.
  std::unique_ptr<FiscalDataModel> again(new FiscalDataModel);
  FiscalDataController fdc_again;
  again->Init(1);
  fdc_again.Init(again.get());
  FillModel(again.get(), &fdc_again);
  // Compares the whole object, padding included, so a byte left unset by Init or by a setter can
  // fail here even when the fields agree.
  EXPECT_EQ(0, memcmp(model.get(), again.get(), sizeof(FiscalDataModel)));
  // The digest is renewed on the first model and checked through the second. It has to be renewed
  // after the last change, or GetHash below would hand out a digest of older contents.
  model->UpdateHash();
  EXPECT_EQ(1, again->CheckHash());
  char digest[kFiscalDataHashSize];
  ASSERT_EQ(1, model->GetHash(digest));

  const std::string image(reinterpret_cast<const char*>(model.get()),
                          sizeof(FiscalDataModel));
  // The layout helps to read a difference in the image: a differing byte at some offset belongs to
  // the part whose offset and size enclose it.
  EXPECT_TRUE(WriteComparedOutput("model-layout.txt", ModelLayout(model.get())));
  EXPECT_TRUE(WriteComparedOutput("model-image.bin", image));
  EXPECT_TRUE(WriteComparedOutput("model-digest.txt", Hex(digest, sizeof(digest))));
  EXPECT_TRUE(WriteComparedOutput("model-snapshot.txt",
                                  velqara::test::SnapshotText(*model)));
}

// Stores registers of four kinds in a file system held in memory and writes out their raw files.
// The file system is declared before the object that installs it, so it is destroyed after it.
TEST(FiscalMemoryRegisters, StoredFilesAreTheSameOnEveryBuild) {
  velqara::ScopedFixedClock clock(1, 3, 2024, 10, 0, 0);
  velqara::MemoryFileSystem fs;
  velqara::ScopedMemoryFileSystem install(&fs);
  ASSERT_TRUE(install.installed());
  ASSERT_EQ(0, m_MFManager.MFLoadFromFile("memory"));
  // This record is reached without going through the model or the controller, so causes set
  // earlier in the same process would still be there.
  ModeManagerRecord().m_Causes = 0;
  std::unique_ptr<FiscalDataModel> model(new FiscalDataModel);
  FiscalDataController fdc;
  model->Init(1);
  fdc.Init(model.get());
  FillModel(model.get(), &fdc);

  // The store calls return 1 on success, while the load calls in this test return 0.
  ASSERT_EQ(1, fdc.DadosContribuinte_MFStore(2));
  ASSERT_EQ(1, fdc.Totalizador_MFStore(0, 0, 18.0));
  ASSERT_EQ(1, fdc.Totalizador_MFStore(1, 1, 2.675));
  ASSERT_EQ(1, fdc.CodGT_MFStore());
  ASSERT_EQ(1, fdc.Moeda_MFStore());
  MFAliquotas rate;
  ASSERT_EQ(0, fdc.Totalizador_MFLoad(&rate, 1));
  // Index 1 is the second rate stored. 2.675 has no exact binary form, so exact equality shows
  // that the register kept the double itself and not a value rounded to two decimals.
  EXPECT_EQ(2.675, rate.Get_ValorPercentual());

  const MFRegisterType kinds[] = {MFDADOSUSUARIO, MFALIQUOTAS, MFCODIFICACAOGT,
                                  MFMOEDAS};
  // Two indexes are tried for each kind because two rates were stored. An index without a file is
  // passed over and does not fail the test.
  for (MFRegisterType kind : kinds) {
    for (int index = 0; index < 2; ++index) {
      char name[48];
      snprintf(name, sizeof(name), "%s/%04d", MFRegisterFolder(kind), index);
      std::string data;
      if (!fs.GetFile(name, &data)) continue;
      std::string output = std::string("mf") + name;
      // Slashes become dashes to make one flat file name: a folder /a/b with index 1 would give
      // mf-a-b-0001.
      for (char& c : output) c = c == '/' ? '-' : c;
      EXPECT_TRUE(WriteComparedOutput(output, data)) << output;
    }
  }
  // The manager is shared by the process, so it is released here, while the memory file system is
  // still installed; the locals are destroyed after this call.
  m_MFManager.MFFree();
}

}  // namespace
