// The controller's fiscal-memory bridge over a writable in-memory volume:
// stores stamp and write the next register of their folder, the Z store
// signals the limit of Z reductions, counts and loads answer for missing,
// empty and foreign registers.

#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "fiscaldata/fiscal_data_controller.h"
#include "fiscaldata/mf_reducao_z.h"
#include "foundation/clock.h"
#include "foundation/fiscal_values.h"
#include "modes/mode_requests.h"
#include "modes/recording_mode_requests.h"
#include "platform/host/host_env.h"
#include "platform/host/memory_file_system.h"
#include "platform/host/software_crypto_chip.h"
#include "storage/mf_manager.h"
#include "storage/mf_public_keys.h"
#include "storage/mf_registers.h"
#include "storage/mf_settings_registers.h"

namespace {

using velqara::MemoryFileSystem;
using velqara::ScopedMemoryFileSystem;

const unsigned long kDayStart = 1700000000;  // start of the movement
const unsigned long kEmission = 1700050000;  // start of the day's emission

// Binds a controller to a fresh model and the global m_MFManager to an in-memory volume, so each
// store writes a file that a test can read back, replace or make fail. The clock stands still, and
// mode requests are recorded so they can be counted.
class FiscalMemoryBridgeTest : public ::testing::Test {
 protected:
  FiscalMemoryBridgeTest()
      : clock_(1, 3, 2024, 10, 0, 0),
        install_(&fs_),
        model_(new FiscalDataModel) {}

  void SetUp() override {
    ASSERT_TRUE(install_.installed());
    // The volume has to be installed before this, as the manager loads from whatever file system
    // is in place.
    ASSERT_EQ(0, m_MFManager.MFLoadFromFile("memory"));
    model_->Init(1);
    fdc_.Init(model_.get());
    // The mode manager's record outlives a test, and the intervention store reads its causes, so
    // they are cleared both here and in TearDown.
    ModeManagerRecord().m_Causes = 0;
  }
  void TearDown() override {
    ModeManagerRecord().m_Causes = 0;
    // Runs before the members are destroyed, so the manager lets go while the in-memory volume is
    // still installed.
    m_MFManager.MFFree();
  }

  // A fiscal day whose movement started at kDayStart.
  void StartMovement() {
    // The day is begun, then enabled, then its movement started, at 100 and 50 seconds before
    // kDayStart and at kDayStart itself. A failed ASSERT here leaves only this helper; the calling
    // test goes on.
    Jornada* day = model_->GetJornada();
    ASSERT_EQ(1, day->Inicia_Jornada(1, 1, Moment(kDayStart - 100)));
    ASSERT_EQ(1, day->Habilita_MovimentoFiscal(Moment(kDayStart - 50)));
    ASSERT_EQ(1, day->Inicia_MovimentoFiscal(Moment(kDayStart)));
  }

  // The file of register `index` of a folder, as the store names it.
  static std::string FileOf(MFRegisterType type, int index) {
    char name[40];
    // Four digits with leading zeros: index 1 gives "<folder>/0001", and 9999 is the last index
    // that keeps this width.
    snprintf(name, sizeof(name), "%s/%04d", MFRegisterFolder(type), index);
    return name;
  }

  // Checks the common stamp on a register read back.
  void ExpectStamp(const MFRegister& reg, int crz) {
    EXPECT_EQ(0, reg.Get_CRC());
    EXPECT_EQ(crz, reg.Get_CRZ());
    // Holds only after StartMovement. The zero Z time on the next line does not fit Z registers,
    // which carry a real one, so the Z tests check their fields themselves.
    EXPECT_EQ(kDayStart, reg.Get_dataMovimento().timeStamp.Seconds());
    EXPECT_EQ(0u, reg.Get_timeReducaoZ().timeStamp.Seconds());
  }

  // The order of these members matters: install_ takes the address of fs_ and must be destroyed
  // before it, and mode_requests_ is built from services_.
  velqara::ScopedFixedClock clock_;
  MemoryFileSystem fs_;
  ScopedMemoryFileSystem install_;
  std::unique_ptr<FiscalDataModel> model_;
  FiscalDataController fdc_;
  velqara_test::ScopedFirmwareServices services_;
  velqara_test::RecordingModeRequests mode_requests_{services_};
};

// A write time named on a thread stamps the registers that thread writes,
// and only those: one another thread writes meanwhile (as the mode manager
// does during a command's run) keeps the clock's reading, as does the
// thread's own once the name is taken back.
TEST_F(FiscalMemoryBridgeTest, AWriteTimeNamedOnAThreadStampsOnlyThatThreadsRegisters) {
  OwnModel own;
  StartMovement();
  RtcAbsoluteTime named;
  named = kDayStart + 7;
  fdc_.StampRegistersAt(named);
  ASSERT_EQ(1, fdc_.Moeda_MFStore());
  // The name is still in place on the main thread while this one stores. Joining before the name
  // is taken back also settles the order of the registers: 0 from this test, 1 from the other
  // thread, 2 from this test again.
  std::thread other([this] {
    OwnModel own_there;
    EXPECT_EQ(1, fdc_.Moeda_MFStore());
  });
  other.join();
  // A default-constructed time takes the name back.
  fdc_.StampRegistersAt(RtcAbsoluteTime());
  ASSERT_EQ(1, fdc_.Moeda_MFStore());

  RtcAbsoluteTime clock;
  clock.GetCurrentDateTime();
  // If the two times were equal, the expectations below could not tell a named stamp from the
  // clock's.
  ASSERT_NE(named.Seconds(), clock.Seconds());
  const uint32_t expected[] = {named.Seconds(), clock.Seconds(), clock.Seconds()};
  for (int i = 0; i < 3; ++i) {
    MFMoedas reg;
    ASSERT_EQ(0, fdc_.Moeda_MFLoad(&reg, i));
    EXPECT_EQ(expected[i], reg.Get_timeStamp().timeStamp.Seconds()) << "register " << i;
  }
}

TEST_F(FiscalMemoryBridgeTest, StoreStampsTheCurrentCRZAndWritesTheNextRegister) {
  OwnModel own;
  StartMovement();
  fdc_.Contador_Set(COUNTER_CRZ, 12);
  fdc_.Contador_Set(COUNTER_CRO, 3);
  ASSERT_EQ(1, fdc_.ProgramaCnpjIeIm("11222333000181", "123456789", "IM1",
                                     "SP", "ABC"));
  EXPECT_EQ(0, fdc_.DadosContribuinte_MFGetRegistersCount());

  ASSERT_EQ(1, fdc_.DadosContribuinte_MFStore(2));
  EXPECT_EQ(1, fdc_.DadosContribuinte_MFGetRegistersCount());
  // Changed between the stores to show that the CRZ is read when a register is written: the first
  // keeps 12 and the second gets 13.
  fdc_.Contador_Set(COUNTER_CRZ, 13);
  ASSERT_EQ(1, fdc_.DadosContribuinte_MFStore(1));
  EXPECT_EQ(2, fdc_.DadosContribuinte_MFGetRegistersCount());
  std::string data;
  // Numbering starts at 0, so the second of two registers is the file ending in 0001.
  EXPECT_TRUE(fs_.GetFile(FileOf(MFDADOSUSUARIO, 1), &data));

  MFDadosUsuario first;
  ASSERT_EQ(0, fdc_.DadosContribuinte_MFLoad(&first, 0));
  ExpectStamp(first, 12);
  EXPECT_STREQ("11222333000181", first.Get_CNPJ());
  EXPECT_STREQ("123456789", first.Get_IE());
  EXPECT_STREQ("IM1", first.Get_IM());
  EXPECT_STREQ("SP", first.Get_UF());
  EXPECT_STREQ("ABC", first.Get_Flags());
  // The argument given to DadosContribuinte_MFStore, 2 for the first register and 1 for the
  // second, comes back as the user type.
  EXPECT_EQ(2, first.Get_TipoUsuario());
  EXPECT_EQ(3, first.Get_CRO());
  MFDadosUsuario second;
  ASSERT_EQ(0, fdc_.DadosContribuinte_MFLoad(&second, 1));
  EXPECT_EQ(13, second.Get_CRZ());
  EXPECT_EQ(1, second.Get_TipoUsuario());
}

TEST_F(FiscalMemoryBridgeTest, StoresWriteTheirKindsFieldsFromTheModel) {
  OwnModel own;
  StartMovement();
  // Each counter gets a different value, so a register field filled from the wrong counter shows
  // up.
  fdc_.Contador_Set(COUNTER_CRZ, 7);
  fdc_.Contador_Set(COUNTER_CTM, 21);
  fdc_.Contador_Set(COUNTER_CRO, 4);
  fdc_.Contador_Set(COUNTER_CFD, 9);
  fdc_.Contador_Set(COUNTER_COO, 555);
  ASSERT_EQ(1, fdc_.CodificacaoGT_SetCodificacaoGT("PAULISTANO", 10));
  fdc_.Conf_SetMoeda("US$");
  DadosECF* ecf = model_->GetDadosECF();
  ecf->Setm_sMarca("VELQARA        ", SIZE_FAB_MARCA);
  ecf->Setm_sModelo("VQ7100RXSZ          ", SIZE_FAB_MODELO);
  ecf->Setm_sTipo("ECF-IF ", SIZE_FAB_TIPO);
  ecf->Setm_sNumSerie("VQ0123456789ABCDEFGH", SIZE_FAB_SERIE);
  ecf->Setm_sVersao("09.99.99", 8);  // not what the register gets

  ASSERT_EQ(1, fdc_.CodGT_MFStore());
  ASSERT_EQ(1, fdc_.CTM_MFStore());
  ASSERT_EQ(1, fdc_.DadosECF_MFStore());
  ASSERT_EQ(1, fdc_.Moeda_MFStore());
  ASSERT_EQ(1, fdc_.SB_MFStore());
  ASSERT_EQ(1, fdc_.Totalizador_MFStore(3, 1, 18.0));
  char nome[] = "Cartao Debito";
  // The length passed with the name, 13, counts the characters of "Cartao Debito" without the
  // terminating zero.
  ASSERT_EQ(1, fdc_.MeioPagamento_MFStore(5, nome, 13, 1));
  ASSERT_EQ(1, fdc_.Guilhotina_MFStore(2, 7));

  MFCodificacaoGT cod;
  ASSERT_EQ(0, fdc_.CodGT_MFLoad(&cod, 0));
  ExpectStamp(cod, 7);
  EXPECT_STREQ("PAULISTANO", cod.Get_Codificacao());
  MFContadorCTM ctm;
  ASSERT_EQ(0, fdc_.CTM_MFLoad(&ctm, 0));
  ExpectStamp(ctm, 7);
  EXPECT_EQ(21, ctm.Get_CTM());
  EXPECT_EQ(4, ctm.Get_CRO());
  MFDadosECF dados;
  ASSERT_EQ(0, fdc_.DadosECF_MFLoad(&dados, 0));
  EXPECT_STREQ("VELQARA        ", dados.Get_Marca());
  EXPECT_STREQ("VQ7100RXSZ          ", dados.Get_Modelo());
  EXPECT_STREQ("ECF-IF", dados.Get_Tipo());  // the register keeps six
  EXPECT_STREQ("VQ0123456789ABCDEFGH", dados.Get_Serial());
  MFMoedas moeda;
  ASSERT_EQ(0, fdc_.Moeda_MFLoad(&moeda, 0));
  EXPECT_STREQ("US$", moeda.Get_Moeda());
  MFSoftwareBasico sb;
  ASSERT_EQ(0, fdc_.SB_MFLoad(&sb, 0));
  // The model's version was set to 09.99.99 above, so this text does not come from DadosECF.
  EXPECT_STREQ("01.00.02", sb.Get_VersaoSB());
  MFAliquotas aliquota;
  ASSERT_EQ(0, fdc_.Totalizador_MFLoad(&aliquota, 0));
  EXPECT_EQ(3, aliquota.Get_IndiceAliquota());
  EXPECT_EQ(1, aliquota.Get_Imposto());
  EXPECT_EQ(18.0, aliquota.Get_ValorPercentual());
  MFMeioPagamento meio;
  ASSERT_EQ(0, fdc_.MeioPagamento_MFLoad(&meio, 0));
  EXPECT_EQ(5, meio.Get_Indice());
  EXPECT_STREQ("Cartao Debito", meio.Get_Nome());
  EXPECT_EQ(1, meio.Get_VinculacaoCCD());
  MFGuilhotina guilhotina;
  ASSERT_EQ(0, fdc_.Guilhotina_MFLoad(&guilhotina, 0));
  EXPECT_EQ(2, guilhotina.GetPaperCutType());
  // The store was given 7 and the register answers 1, while the cut type of 2 comes back
  // unchanged.
  EXPECT_EQ(1, guilhotina.GetPaperBackConfig());
  ExpectStamp(guilhotina, 7);
}

TEST_F(FiscalMemoryBridgeTest, ReprintKeepsItsOwnSummerTimeFlag) {
  OwnModel own;
  StartMovement();
  fdc_.Contador_Set(COUNTER_CFD, 9);
  fdc_.DadosReimpressao_SetCOOInicial(100);
  fdc_.DadosReimpressao_SetCOOFinal(120);
  // The second argument is the summer-time flag of the reprint date. It is set to 1 against the
  // clock's 0, so the two dates in the register show which source each one follows.
  fdc_.DadosReimpressao_SetData(Moment(kEmission), 1);
  ASSERT_EQ(1, fdc_.DadosReimpressao_MFStore());

  MFFitaDetalhe reg;
  ASSERT_EQ(0, fdc_.DadosReimpressao_MFLoad(&reg, 0));
  EXPECT_EQ(9, reg.Get_CFD());
  EXPECT_EQ(100, reg.Get_ulFirstCOO());
  EXPECT_EQ(120, reg.Get_ulLastCOO());
  EXPECT_EQ(kEmission, reg.Get_dataReimpressao().timeStamp.Seconds());
  EXPECT_EQ(1, reg.Get_dataReimpressao().verao);
  // The movement date carries the clock's flag, never in summer time here.
  EXPECT_EQ(0, reg.Get_dataMovimento().verao);
}

TEST_F(FiscalMemoryBridgeTest, InterventionFlagsLostOperatingTimeFromBit28) {
  OwnModel own;
  StartMovement();
  fdc_.Contador_Set(COUNTER_COO, 555);
  fdc_.Contador_Set(COUNTER_CRO, 4);
  fdc_.Contador_Set(COUNTER_CRZ, 30);
  // 0x10000000 is bit 28 alone, and 0x10080000 adds bit 19, which must not disturb the flag.
  // MC_MBD_MF_MFD_FULL and 0 show that other causes, or none, leave it at 0.
  const struct {
    uint32_t causes;
    int flag;
  } cases[] = {{0x10000000u, 1}, {0x10080000u, 1}, {MC_MBD_MF_MFD_FULL, 0},
               {0, 0}};
  int index = 0;
  for (const auto& c : cases) {
    // The store takes no causes as an argument; it picks them up from this record, so they must be
    // set before each call.
    ModeManagerRecord().m_Causes = c.causes;
    ASSERT_EQ(1, fdc_.Intervencoes_MFStore(MF_MIL, Moment(kEmission)));
    MFIntervencoes reg;
    // Every pass appends one register, so the index moves in step with the cases and ends at the
    // count of 4 checked after the loop.
    ASSERT_EQ(0, fdc_.Intervencoes_MFLoad(&reg, index++));
    EXPECT_EQ(c.flag, reg.Get_FlagPerdaMT()) << std::hex << c.causes;
    EXPECT_EQ(MF_MIL, reg.Get_Tipo());
    EXPECT_EQ(555, reg.Get_COO());
    EXPECT_EQ(4, reg.Get_CRO());
    EXPECT_EQ(30, reg.Get_CRZInt());
    EXPECT_EQ(kEmission, reg.Get_timeIntervencao().timeStamp.Seconds());
    ExpectStamp(reg, 30);
  }
  EXPECT_EQ(4, fdc_.Intervencoes_MFGetRegistersCount());
}

TEST_F(FiscalMemoryBridgeTest, CallersRegistersAreStampedOrCopied) {
  OwnModel own;
  StartMovement();
  fdc_.Contador_Set(COUNTER_CRZ, 12);

  MFFisco fisco;
  fisco.setUrlEnderecoEletronico("https://sefaz.example/rtd");
  // Deliberately wrong values: the store must overwrite them with a CRC of 0 and the current CRZ
  // of 12.
  fisco.Set_CRC(77);
  fisco.Set_CRZ(1);
  ASSERT_EQ(1, fdc_.Fisco_MFStore(&fisco));
  ExpectStamp(fisco, 12);  // the caller's own object
  MFFisco fisco_read;
  ASSERT_EQ(0, fdc_.Fisco_MFLoad(&fisco_read, 0));
  EXPECT_STREQ("https://sefaz.example/rtd", fisco_read.getUrlEnderecoEletronico());

  MFHardware hardware;
  hardware.setFlagMountedModem(MODEM_MOUNTED);
  ASSERT_EQ(1, fdc_.Hardware_MFStore(&hardware));
  ExpectStamp(hardware, 12);
  MFCmbdTest test;
  test.SetExtFlags(0x1234);
  ASSERT_EQ(1, fdc_.CMBDTest_MFStore(&test));
  ExpectStamp(test, 12);

  MFPriority priority;
  priority.SetPriority(3);
  ASSERT_EQ(1, fdc_.Priority_MFStore(&priority));
  // The stamp of 12 is found only on the register read back further down, so callers of this store
  // cannot rely on their own object being stamped.
  EXPECT_EQ(0, priority.Get_CRZ());  // a copy was written, not the caller's

  ModeManagerDataStruct mode_record = {};
  mode_record.m_Mode = MODE_MIT;
  mode_record.m_Causes = 0x42;
  MFMode mode;
  // The 1 comes back from GetMode as the entering flag, next to the mode and the causes of the
  // record.
  mode.SetMode(1, &mode_record);
  ASSERT_EQ(1, fdc_.Mode_MFStore(&mode));

  MFHardware hardware_read;
  ASSERT_EQ(0, fdc_.Hardware_MFLoad(&hardware_read, 0));
  EXPECT_EQ(MODEM_MOUNTED, hardware_read.getFlagMountedModem());
  MFCmbdTest test_read;
  ASSERT_EQ(0, fdc_.CMBDTest_MFLoad(&test_read, 0));
  EXPECT_EQ(0x1234u, test_read.GetExtFlags());
  MFPriority priority_read;
  ASSERT_EQ(0, fdc_.Priority_MFLoad(&priority_read, 0));
  int value = 0;
  priority_read.GetPriority(&value);
  EXPECT_EQ(3, value);
  ExpectStamp(priority_read, 12);
  MFMode mode_read;
  ASSERT_EQ(0, fdc_.Mode_MFLoad(&mode_read, 0));
  int entering = 0;
  ModeManagerDataStruct read_record = {};
  mode_read.GetMode(&entering, &read_record);
  EXPECT_EQ(1, entering);
  EXPECT_EQ(MODE_MIT, read_record.m_Mode);
  EXPECT_EQ(0x42u, read_record.m_Causes);
  ExpectStamp(mode_read, 12);

  // A null register is refused with 0. The Fisco count of 1 below shows that the refused call
  // wrote nothing to that folder.
  EXPECT_EQ(0, fdc_.Fisco_MFStore(nullptr));
  EXPECT_EQ(0, fdc_.Mode_MFStore(nullptr));
  EXPECT_EQ(0, fdc_.Priority_MFStore(nullptr));
  EXPECT_EQ(1, fdc_.Fisco_MFGetRegistersCount());
}

TEST_F(FiscalMemoryBridgeTest, PublicKeysComeFromTheSignatureDevice) {
  OwnModel own;
  StartMovement();
  fdc_.Contador_Set(COUNTER_CRZ, 12);
  // This platform's device fails closed: the register goes with no keys.
  ASSERT_EQ(1, fdc_.PublicKeys_MFStore());
  {
    // Constructing the chip is what lets the second store find keys; nothing else refers to it, so
    // it has to stay alive across the call.
    velqara::SoftwareCryptoChip chip;
    ASSERT_EQ(1, fdc_.PublicKeys_MFStore());
  }
  EXPECT_EQ(2, fdc_.PublicKeys_MFGetRegistersCount());

  MFPublicKeys without;
  ASSERT_EQ(0, fdc_.PublicKeys_MFLoad(&without, 0));
  // Its cleared table reads back as zeros.
  EXPECT_STREQ("00000000", reinterpret_cast<char*>(without.m_public_keys.File_Key.Expoente));
  // Keys read back as two hexadecimal digits a byte, so the 32-byte modulus of Doc_Key gives 64
  // zeros.
  EXPECT_EQ(std::string(64, '0'),
            reinterpret_cast<char*>(without.m_public_keys.Doc_Key.Modulo));
  MFPublicKeys with;
  ASSERT_EQ(0, fdc_.PublicKeys_MFLoad(&with, 1));
  ExpectStamp(with, 12);
  // Read back as hexadecimal text: 32 and 128 modulus bytes, exponent 65537.
  EXPECT_EQ(64u, strlen(reinterpret_cast<char*>(with.m_public_keys.Doc_Key.Modulo)));
  EXPECT_EQ(256u, strlen(reinterpret_cast<char*>(with.m_public_keys.File_Key.Modulo)));
  // 65537 is 0x10001, written out as four bytes and therefore eight digits.
  EXPECT_STREQ("00010001", reinterpret_cast<char*>(with.m_public_keys.Doc_Key.Expoente));
  EXPECT_STREQ("00010001", reinterpret_cast<char*>(with.m_public_keys.File_Key.Expoente));
}

TEST_F(FiscalMemoryBridgeTest, ZStoreCarriesTheDayAndStampsItsCRZ) {
  OwnModel own;
  StartMovement();
  fdc_.Contador_Set(COUNTER_CRZ, 41);
  fdc_.Contador_Set(COUNTER_COO, 1234);
  fdc_.Contador_Set(COUNTER_CRO, 2);
  fdc_.Conf_SetMoeda("R$");
  // Differs from the clock's flag, which is 0, so the dates in the register reveal which of the
  // two flags each one carries.
  fdc_.Conf_SetHorarioVerao(1);
  // A sale in the fiscal base of the last Z and a non-fiscal entry.
  Totalizador* tot = model_->GetBaseContabil(BC_IND_FISCAL_ULTIMA_RZ)
                         ->GetTotalizador(BC_IND_FISCAL_BI_IND_ICMS, 0);
  tot->SetProgramado(1);
  tot->SetPercTrib(1800);
  tot->Add(Money("100,00"));
  Totalizador* entrada = model_->GetBaseContabil(BC_IND_NAO_FISCAL_ULTIMA_RZ)
                             ->GetTotalizador(BC_IND_NAO_FISCAL_BI_ENTRADA, 0);
  entrada->SetProgramado(1);
  entrada->Add(Money("25,00"));
  // This amount goes into the running fiscal base, not the one of the last Z, and is expected back
  // as GT_FISCAL_ACUM.
  model_->GetBaseContabil(BC_IND_FISCAL)->Init(Money("5000,00"));

  ASSERT_EQ(1, fdc_.ReducaoZ_MFStore(Moment(kEmission), 1));
  EXPECT_EQ(1, fdc_.ReducaoZ_MFGetRegistersCount());

  std::unique_ptr<MFReducaoZ> reg(new MFReducaoZ);
  ASSERT_EQ(0, fdc_.ReducaoZ_MFLoad(reg.get(), 0));
  EXPECT_EQ(41, reg->Get_CRZ());
  EXPECT_EQ(0, reg->Get_CRC());
  // The CRZ is held twice, in the common stamp and among the copied counters, and both must say
  // 41.
  EXPECT_EQ(1234, reg->Get_Contadores(COUNTER_COO).Getm_nValue());
  EXPECT_EQ(41, reg->Get_Contadores(COUNTER_CRZ).Getm_nValue());
  EXPECT_EQ(2, reg->Get_Contadores(COUNTER_CRO).Getm_nValue());
  EXPECT_STREQ("R$", reg->Get_Moeda());
  // The second argument of ReducaoZ_MFStore; the test of a day without movement passes 0 and reads
  // 0.
  EXPECT_EQ(1, reg->Get_TR());
  // Movement date with the configured flag; emission and Z time with the
  // clock's.
  EXPECT_EQ(kDayStart, reg->Get_dataMovimento().timeStamp.Seconds());
  EXPECT_EQ(1, reg->Get_dataMovimento().verao);
  EXPECT_EQ(kEmission, reg->Get_timeStampInicioEmissao().timeStamp.Seconds());
  EXPECT_EQ(kEmission, reg->Get_timeReducaoZ().timeStamp.Seconds());
  EXPECT_EQ(0, reg->Get_timeReducaoZ().verao);
  EXPECT_EQ(Money("100,00"), reg->GetTotBC(0, BC_IND_FISCAL_BI_IND_ICMS, 0));
  EXPECT_EQ(Money("25,00"), reg->Get_SomaTotalizadores(ENTRADA));
  EXPECT_EQ(Money("0,00"), reg->Get_SomaTotalizadores(SAIDA));
  // Compared with the controller's own sum and not with a literal, so this proves that the value
  // is carried over, not how the tax is worked out.
  EXPECT_EQ(fdc_.Totalizador_GetSoma_TotTrib(BC_IND_FISCAL_ULTIMA_RZ, 0),
            reg->Get_SomaTotalizadores(ULT_RZ_ICMS));
  EXPECT_EQ(Money("0,00"), reg->Get_SomaTotalizadores(ULT_RZ_ISSQN));
  EXPECT_EQ(Money("5000,00"), reg->Get_SomaTotalizadores(GT_FISCAL_ACUM));
}

TEST_F(FiscalMemoryBridgeTest, ZStoreOnADayWithoutMovementUsesTheEmissionStart) {
  OwnModel own;
  // StartMovement is left out on purpose. With no movement start to use, the movement date becomes
  // the emission start passed to the store, so ExpectStamp would not fit here.
  fdc_.Contador_Set(COUNTER_CRZ, 1);
  ASSERT_EQ(1, fdc_.ReducaoZ_MFStore(Moment(kEmission), 0));
  std::unique_ptr<MFReducaoZ> reg(new MFReducaoZ);
  ASSERT_EQ(0, fdc_.ReducaoZ_MFLoad(reg.get(), 0));
  EXPECT_EQ(kEmission, reg->Get_dataMovimento().timeStamp.Seconds());
  EXPECT_EQ(0, reg->Get_TR());
}

TEST_F(FiscalMemoryBridgeTest, LastZReductionRaisesTheFullMemoryCause) {
  OwnModel own;
  // The limit is 3650: 3649 raises nothing, 3650 does, and 3700 shows that the test is "at or
  // above" and not "equal to". The store answers 1 on both sides of the limit, so reaching it does
  // not stop the register from being written.
  const struct {
    uint32_t crz;
    bool raised;
  } cases[] = {{3648, false}, {3649, false}, {3650, true}, {3700, true}};
  for (const auto& c : cases) {
    fdc_.Contador_Set(COUNTER_CRZ, c.crz);
    // The recorder keeps counting from one pass to the next, so each case is judged by the
    // difference.
    int before = mode_requests_.Count(MODE_REQUEST_MF_MAX_RZ_ERROR);
    EXPECT_EQ(1, fdc_.ReducaoZ_MFStore(Moment(kEmission), 1)) << c.crz;
    EXPECT_EQ(c.raised ? before + 1 : before,
              mode_requests_.Count(MODE_REQUEST_MF_MAX_RZ_ERROR))
        << c.crz;
  }
  EXPECT_EQ(4, fdc_.ReducaoZ_MFGetRegistersCount());
  std::unique_ptr<MFReducaoZ> reg(new MFReducaoZ);
  // Index 2 is the third case, the first one at the limit; its register is there and complete
  // enough to load.
  ASSERT_EQ(0, fdc_.ReducaoZ_MFLoad(reg.get(), 2));
  EXPECT_EQ(3650, reg->Get_CRZ());
}

TEST_F(FiscalMemoryBridgeTest, LimitIsRaisedEvenWhenTheZWriteFails) {
  OwnModel own;
  fdc_.Contador_Set(COUNTER_CRZ, 3650);
  // A hundred failures and not one, so that further writes made within the same store fail too.
  fs_.FailNextWrites(100);
  int before = mode_requests_.Count(MODE_REQUEST_MF_MAX_RZ_ERROR);
  EXPECT_EQ(0, fdc_.ReducaoZ_MFStore(Moment(kEmission), 1));
  // The request depends on the CRZ alone: the store answers 0 here, yet exactly one request is
  // added.
  EXPECT_EQ(before + 1, mode_requests_.Count(MODE_REQUEST_MF_MAX_RZ_ERROR));
  fs_.FailNextWrites(0);
}

TEST_F(FiscalMemoryBridgeTest, StoresAnswerZeroWhenTheWriteFails) {
  fs_.FailNextWrites(100);
  EXPECT_EQ(0, fdc_.CTM_MFStore());
  EXPECT_EQ(0, fdc_.SB_MFStore());
  // Takes back what is left of the hundred failures; otherwise the next store would fail as well.
  fs_.FailNextWrites(0);
  // The next store goes after whatever the failed one left behind.
  ASSERT_EQ(1, fdc_.SB_MFStore());
  MFSoftwareBasico sb;
  // The last register is found through the count, because the failed store may have left a file
  // and index 0 need not be the good one.
  ASSERT_EQ(0, fdc_.SB_MFLoad(&sb, fdc_.SB_MFGetRegistersCount() - 1));
  EXPECT_STREQ("01.00.02", sb.Get_VersaoSB());
}

TEST_F(FiscalMemoryBridgeTest, LoadsOfMissingRegistersFail) {
  OwnModel own;
  fdc_.Contador_Set(COUNTER_CRZ, 5);
  ASSERT_EQ(1, fdc_.ReducaoZ_MFStore(Moment(kEmission), 1));

  // A negative index reads nothing.
  std::unique_ptr<MFReducaoZ> z(new MFReducaoZ);
  // A marker value: if it is still 99 after the refused load, the target was not touched.
  z->Set_CRZ(99);
  EXPECT_EQ(1, fdc_.ReducaoZ_MFLoad(z.get(), -1));
  EXPECT_EQ(99, z->Get_CRZ());
  // One register exists, at index 0, so 1 is the first index past the end. 9999 is the last
  // four-digit number, and 2147483647 is the largest int, to which not even 1 can be added.
  EXPECT_EQ(1, fdc_.ReducaoZ_MFLoad(z.get(), 1));
  EXPECT_EQ(1, fdc_.ReducaoZ_MFLoad(z.get(), 9999));
  EXPECT_EQ(1, fdc_.ReducaoZ_MFLoad(z.get(), 2147483647));
  EXPECT_EQ(1, fdc_.ReducaoZ_MFLoad(nullptr, 0));

  // Kinds with nothing written, with and without the folder refresh.
  MFMoedas moeda;
  EXPECT_EQ(1, fdc_.Moeda_MFLoad(&moeda, 0));
  MFPublicKeys keys;
  EXPECT_EQ(0, fdc_.PublicKeys_MFGetRegistersCount());
  EXPECT_EQ(1, fdc_.PublicKeys_MFLoad(&keys, 0));
  MFFisco fisco;
  EXPECT_EQ(1, fdc_.Fisco_MFLoad(&fisco, 0));
}

TEST_F(FiscalMemoryBridgeTest, HostileFilesAnswerTheLoadFailures) {
  // An empty file, and a file holding another kind's text.
  ASSERT_TRUE(fs_.AddFile(FileOf(MFMOEDAS, 0), ""));
  ASSERT_EQ(1, fdc_.SB_MFStore());
  std::string sb_file;
  // A well-formed register of another kind, put under the currency folder's name, so the load must
  // judge the content and not the file name.
  ASSERT_TRUE(fs_.GetFile(FileOf(MFSOFTWAREBASICO, 0), &sb_file));
  ASSERT_TRUE(fs_.AddFile(FileOf(MFMOEDAS, 1), sb_file));
  // Bytes that do not inflate.
  ASSERT_TRUE(fs_.AddFile(FileOf(MFMOEDAS, 2), "not a register"));

  // The count goes by file names and not by contents, so all three unusable files are included.
  EXPECT_EQ(3, fdc_.Moeda_MFGetRegistersCount());
  MFMoedas moeda;
  // An empty file answers 2, while foreign or unreadable content answers 1, the same as a missing
  // register.
  EXPECT_EQ(2, fdc_.Moeda_MFLoad(&moeda, 0));
  EXPECT_EQ(1, fdc_.Moeda_MFLoad(&moeda, 1));
  EXPECT_EQ(1, fdc_.Moeda_MFLoad(&moeda, 2));
}

TEST_F(FiscalMemoryBridgeTest, CountFromAForgedFileNameIsNeverNegative) {
  // Read as a number this name is -123, and one more than that would be a count of -122; the
  // answer has to be 0 instead.
  ASSERT_TRUE(fs_.AddFile(std::string(MFRegisterFolder(MFREDUCOESZ)) + "/-123", "x"));
  EXPECT_EQ(0, fdc_.ReducaoZ_MFGetRegistersCount());
  // A name claiming the last number: the registers below it are missing.
  ASSERT_TRUE(fs_.AddFile(FileOf(MFREDUCOESZ, 9999), "x"));
  // The count is the highest number plus one, not the number of files: 9999 gives 10000 with
  // almost every register absent. Callers that walk up to the count must therefore expect loads to
  // fail.
  EXPECT_EQ(10000, fdc_.ReducaoZ_MFGetRegistersCount());
  std::unique_ptr<MFReducaoZ> z(new MFReducaoZ);
  EXPECT_EQ(1, fdc_.ReducaoZ_MFLoad(z.get(), 0));
  // This file does exist, but "x" is not a register, so it answers 1 just as the missing register
  // 0 does.
  EXPECT_EQ(1, fdc_.ReducaoZ_MFLoad(z.get(), 9999));
}

}  // namespace
