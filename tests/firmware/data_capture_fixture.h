// A data-capture request on a programmed printer whose fiscal memory is an
// in-memory volume, with the software crypto chip, a recording printer and
// a fixed clock; Ask() answers one request as the interpreter's copy of
// the command holds it, Poll() a further package of it.
#ifndef VELQARA_TESTS_FIRMWARE_DATA_CAPTURE_FIXTURE_H_
#define VELQARA_TESTS_FIRMWARE_DATA_CAPTURE_FIXTURE_H_

#include <stdio.h>

#include <memory>
#include <string>

#include "commands/fiscal_commands.h"
#include "firmware/reply_bench.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "fiscaldata/programmed_printer.h"
#include "foundation/clock.h"
#include "gtest/gtest.h"
#include "platform/host/host_env.h"
#include "platform/host/memory_file_system.h"
#include "platform/host/software_crypto_chip.h"
#include "platform/services/signature.h"
#include "storage/mf_manager.h"
#include "storage/mf_register.h"

namespace velqara_test {

// The printer programmed on 4 March 2024 (rates T01 18 %, T02 12 %, T03
// 7 %, S04 5 %, plus S01 2 % here), its day's movement started at 08:00,
// the clock at 10:03; its fiscal memory mounted from an in-memory volume
// with room, and the software crypto chip.
class CapturePrinter {
 protected:
  CapturePrinter() : clock_(4, 3, 2024, 10, 3, 0), install_(&fs_), model_(new FiscalDataModel) {}
  ~CapturePrinter() { m_MFManager.MFFree(); }

  void Program() {
    OwnModel own;  // the test's model: no other thread writes it
    ASSERT_TRUE(install_.installed());
    fs_.SetRootPages(100, 0, 0);
    ASSERT_EQ(0, m_MFManager.MFLoadFromFile("memory"));
    model_->Init(1);
    fdc_.Init(model_.get());
    ASSERT_TRUE(velqara::test::ProgramPrinter(&fdc_, 4, 3, 2024));
    ASSERT_EQ(1, fdc_.Totalizador_SetISSQN(0, 200, BC_IND_FISCAL));
    Jornada* day = model_->GetJornada();
    ASSERT_EQ(1, day->Inicia_Jornada(1, 1, At(8)));
    ASSERT_EQ(1, day->Habilita_MovimentoFiscal(At(8, 1)));
    ASSERT_EQ(1, day->Inicia_MovimentoFiscal(At(8, 2)));
    ASSERT_EQ(JORNADA_INICIADA_MOVIMENTO_FISCAL_INICIADO, fdc_.Jornada_GetStatus());
  }

  // The chip's keys in a public-keys register, and an authority key in the
  // chip: every key of group 20 can be had.
  void StoreKeys() {
    ASSERT_EQ(1, fdc_.PublicKeys_MFStore());
    const std::string modulus = velqara::SoftwareCryptoChip::AuthorityModulusHex(0);
    const std::string exponent = velqara::SoftwareCryptoChip::AuthorityExponentHex(0);
    ASSERT_EQ(0, CSignature::Program_Fisco_Key(modulus.c_str(), 256, exponent.c_str(),
                                               static_cast<unsigned>(exponent.size())));
  }

  static RtcAbsoluteTime At(int hour, int minute = 0) {
    RtcAbsoluteTime t;
    t.Set(4, 3, 2024, hour, minute, 0);
    return t;
  }

  // Makes register `index` of a fiscal-memory folder unreadable.
  void Spoil(MFRegisterType type, int index) {
    char name[48];
    snprintf(name, sizeof(name), "%s/%04d", MFRegisterFolder(type), index);
    ASSERT_TRUE(fs_.AddFile(name, "not a register"));
  }

  velqara::ScopedFixedClock clock_;
  velqara::MemoryFileSystem fs_;
  velqara::ScopedMemoryFileSystem install_;
  velqara::SoftwareCryptoChip chip_;
  std::unique_ptr<FiscalDataModel> model_;
  FiscalDataController fdc_;
};

// Requests answered on a reply bench: Ask() one request as InitCheck
// leaves it (its error cleared), Poll() a further package of it.
class DataCaptureTest : public ::testing::Test, protected CapturePrinter {
 protected:
  DataCaptureTest() : capture_(CMD_CAPTURA_ELETRONICA_DADOS) {}

  void SetUp() override { Program(); }

  Package Ask(int group, int index, BYTE spr = 0) {
    capture_.Outcome(ERR_NO_ERROR);
    capture_.m_iGrupo = group;
    capture_.m_iIndice = index;
    return Poll(spr);
  }
  Package Poll(BYTE spr) {
    capture_.SetFDController(&fdc_);
    return bench_.Reply(capture_, spr);
  }

  ReplyBench bench_;
  Rig<CmdCapturaEletronicaDados> capture_;
};

}  // namespace velqara_test

#endif  // VELQARA_TESTS_FIRMWARE_DATA_CAPTURE_FIXTURE_H_
