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
#include "platform/host/memory_file_system.h"
#include "platform/host/software_crypto_chip.h"
#include "storage/mf_manager.h"
#include "storage/mf_register.h"

namespace velqara_test {

// The printer programmed on 4 March 2024 (rates T01 18 %, T02 12 %, T03
// 7 %, S04 5 %, plus S01 2 % here), its day's movement started at 08:00,
// asked at 10:03.
class DataCaptureTest : public ::testing::Test {
 protected:
  DataCaptureTest()
      : clock_(4, 3, 2024, 10, 3, 0),
        install_(&fs_),
        model_(new FiscalDataModel),
        capture_(CMD_CAPTURA_ELETRONICA_DADOS) {}

  void SetUp() override {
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
  void TearDown() override { m_MFManager.MFFree(); }

  static RtcAbsoluteTime At(int hour, int minute = 0) {
    RtcAbsoluteTime t;
    t.Set(4, 3, 2024, hour, minute, 0);
    return t;
  }

  // One request as InitCheck leaves it (its error cleared), answered with
  // package `spr`.
  Package Ask(int group, int index, BYTE spr = 0) {
    capture_.Outcome(ERR_NO_ERROR);
    capture_.m_iGrupo = group;
    capture_.m_iIndice = index;
    return Poll(spr);
  }
  // A further package of the same request.
  Package Poll(BYTE spr) {
    capture_.SetFDController(&fdc_);
    return bench_.Reply(capture_, spr);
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
  ReplyBench bench_;
  Rig<CmdCapturaEletronicaDados> capture_;
};

}  // namespace velqara_test

#endif  // VELQARA_TESTS_FIRMWARE_DATA_CAPTURE_FIXTURE_H_
