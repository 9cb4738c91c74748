// The pre-execution checks of the interventions: the maker's signed
// authorisations to enter the logical intervention and to leave the
// technical one, the clock and paper conditions, and leaving by mode.
#include <string.h>

#include <array>
#include <string>

#include <gtest/gtest.h>

#include "check_times.h"
#include "commands/fiscal_commands.h"
#include "fiscal_check_fixture.h"
#include "foundation/clock.h"
#include "platform/host/host_env.h"
#include "foundation/md5.h"
#include "modes/mode_record.h"
#include "platform/host/software_crypto_chip.h"
#include "printer/recording_printer_device.h"

namespace {

using velqara::SoftwareCryptoChip;

using Block = std::array<unsigned char, 128>;

const char kSerial[] = "VQ012345678901234567";  // the bench's, cut to 20
const char kBenchCnpj[] = "11222333000181";

using velqara_test::Noon;
using velqara_test::Plus;

// An intervention authorisation block as the maker issues it for the host
// port.
struct Authorisation {
  std::string serial = kSerial;
  std::string cnpj = kBenchCnpj;
  // The nineteen characters fill bytes 47 to 65, right up to the CRO at byte 66, so a replacement
  // must keep the same length.
  std::string deadline = "31/12/2030 23:59:59";
  uint16_t cro = 3;
  // Lays the fields end to end at fixed offsets: the serial's 20 characters from 13 to 32, the
  // CNPJ's 14 from 33 to 46 and the deadline from 47. Each text is copied with its own length, so
  // a case that swaps one in must keep that length, or it leaves a gap or runs into the next
  // field.
  Block Make() const {
    Block b = {};
    memcpy(&b[0], "VQINTERV00", 10);
    memcpy(&b[10], "010", 3);
    memcpy(&b[13], serial.data(), serial.size());
    memcpy(&b[33], cnpj.data(), cnpj.size());
    memcpy(&b[47], deadline.data(), deadline.size());
    // High byte first: CRO 3 becomes 0x00 0x03.
    b[66] = static_cast<unsigned char>(cro >> 8);
    b[67] = static_cast<unsigned char>(cro & 0xFF);
    // A count of two, then two commands of two bytes each, high byte first: 0x0015 and 0xFF01. The
    // first test finds the same count and the second command in nvram_MIL_CMD_List.
    b[68] = 2;
    b[69] = 0x00;
    b[70] = 0x15;
    b[71] = 0xFF;
    b[72] = 0x01;
    return b;
  }
};

// Members are built in declaration order: bench, printer, the fixed clock and then the copy of the
// mode record; only after them does the constructor body change the mode. The record is global, so
// the destructor must put the copy back or the next test would start in this one's mode.
class InterventionBench {
 public:
  InterventionBench() : clock_(4, 3, 2024, 12, 0, 0), saved_(ModeManagerRecord()) {
    ModeManagerRecord().m_Mode = MODE_MO;
    // The CRO that Authorisation carries by default, so an unchanged block matches this printer.
    bench.fdc()->Contador_Set(COUNTER_CRO, 3);
    // One hour before noon, so the time of one minute past noon that Enter gives an entry is later
    // than the last command.
    bench.fdc()->Jornada_SetDataUltimoComando(Plus(Noon(), -3600));
  }
  ~InterventionBench() { ModeManagerRecord() = saved_; }

  CheckOutcome Enter(CmdEntradaMIL& entry, const std::string& signature) {
    strncpy(entry.m_cAssinaturaDigital, signature.c_str(), sizeof(entry.m_cAssinaturaDigital) - 1);
    // A time the test has already set is kept; that is how the clock case sends an entry no later
    // than the last command.
    if (entry.m_DataHora.s == 0) entry.m_DataHora = Plus(Noon(), 60);
    entry.SetPrinterDevice(&printer);
    return bench.Check(entry);
  }

  CheckBench bench;
  velqara_test::RecordingPrinterDevice printer;

 private:
  velqara::ScopedFixedClock clock_;
  ModeManagerDataStruct saved_;
};

TEST(InterventionCheckTest, AMakerSignedEntryIsAcceptedWithItsDeadlineAndCommands) {
  SoftwareCryptoChip chip;
  InterventionBench b;
  // The list is global: clearing it first proves that the two commands come from this check, and
  // clearing it again at the end leaves none for the tests that follow.
  memset(&nvram_MIL_CMD_List, 0, sizeof(nvram_MIL_CMD_List));
  CmdEntradaMIL entry;
  EXPECT_EQ(Accepted(), b.Enter(entry, SoftwareCryptoChip::MakerSign(Authorisation().Make().data())));
  RtcAbsoluteTime deadline;
  deadline.Set(31, 12, 2030, 23, 59, 59);
  EXPECT_EQ(deadline.s, entry.m_DataHora_Timeout.s);
  EXPECT_EQ(0, memcmp("010", entry.m_VersaoSB, 3));
  EXPECT_EQ(2, nvram_MIL_CMD_List.Quantity);
  EXPECT_EQ(0xFF01, nvram_MIL_CMD_List.CMD[1]);
  EXPECT_EQ(1, entry.m_bAtualiza_DataHora);
  memset(&nvram_MIL_CMD_List, 0, sizeof(nvram_MIL_CMD_List));
}

TEST(InterventionCheckTest, EveryAuthorisationFaultRefusesTheEntry) {
  struct Case {
    const char* name;
    Authorisation auth;
    bool forged;
  };
  // Each case departs from the accepted authorisation in one point, so a refusal can be laid to
  // that point alone. The CRO is 4 against the counter's 3, the serial differs in its last digit,
  // the CNPJ shares the first eight digits, and the deadline lies one second before the bench's
  // noon.
  Authorisation other_cro, other_serial, other_cnpj, expired;
  other_cro.cro = 4;
  other_serial.serial = "VQ012345678901234568";
  other_cnpj.cnpj = "11222333000262";
  expired.deadline = "04/03/2024 11:59:59";
  const Case cases[] = {{"other CRO", other_cro, false},
                        {"other serial", other_serial, false},
                        {"other CNPJ", other_cnpj, false},
                        {"deadline passed", expired, false},
                        {"not the maker's key", Authorisation(), true}};
  SoftwareCryptoChip chip;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InterventionBench b;
    Block block = c.auth.Make();
    std::string hex = c.forged ? SoftwareCryptoChip::ForgerSign(block.data())
                               : SoftwareCryptoChip::MakerSign(block.data());
    CmdEntradaMIL entry;
    EXPECT_EQ(Refused(ERR_ASSINATURA_ARQUIVO), b.Enter(entry, hex));
  }
}

TEST(InterventionCheckTest, AChipThatRefusesRefusesTheEntry) {
  // The signature is made while the software chip exists, and the inner scope ends that chip
  // before the check. The first test accepts the same block, so the refusal comes from the chip's
  // absence.
  std::string signed_hex;
  {
    SoftwareCryptoChip chip;
    signed_hex = SoftwareCryptoChip::MakerSign(Authorisation().Make().data());
  }
  InterventionBench b;  // the platform's chip: nothing opens
  CmdEntradaMIL entry;
  EXPECT_EQ(Refused(ERR_ASSINATURA_ARQUIVO), b.Enter(entry, signed_hex));
}

TEST(InterventionCheckTest, TheClockAndThePaperDecideAfterTheAuthorisation) {
  OwnModel own;
  SoftwareCryptoChip chip;
  std::string hex = SoftwareCryptoChip::MakerSign(Authorisation().Make().data());
  {
    InterventionBench b;
    CmdEntradaMIL entry;
    entry.m_DataHora = Plus(Noon(), -3600);  // the last command's time
    // An entry at the very time of the last command is refused, so it must be strictly later.
    EXPECT_EQ(Refused(ERR_REL_DH_ANTERIOR_ULT_DOC), b.Enter(entry, hex));
    EXPECT_EQ(0, entry.m_bAtualiza_DataHora);
  }
  // Without paper, only the day whose fiscal movement has begun refuses the entry; the other three
  // let it through.
  const struct {
    JORNADA_STATUS_INDEX status;
    CheckOutcome outcome;
  } days[] = {
      {JORNADA_INICIADA_MOVIMENTO_FISCAL_PRE_BLOQUEADO, Accepted()},
      {JORNADA_INICIADA_MOVIMENTO_FISCAL_NAO_INICIADO, Accepted()},
      {JORNADA_ENCERRADA_MOVIMENTO_ENCERRADO, Accepted()},
      {JORNADA_INICIADA_MOVIMENTO_FISCAL_INICIADO, Refused(ERR_SEM_PAPEL)},
  };
  for (const auto& d : days) {
    SCOPED_TRACE(d.status);
    InterventionBench b;
    b.bench.PutDayIn(d.status);
    // Set again because PutDayIn ran after the constructor, and the entry's time must still be
    // later than the last command's.
    b.bench.fdc()->Jornada_SetDataUltimoComando(Plus(Noon(), -3600));
    b.printer.can_print = 0;
    CmdEntradaMIL entry;
    EXPECT_EQ(d.outcome, b.Enter(entry, hex));
    // The same bench accepts a fresh entry once it can print, so the refusal before it came from
    // the paper alone.
    b.printer.can_print = 1;
    CmdEntradaMIL with_paper;
    EXPECT_EQ(Accepted(), b.Enter(with_paper, hex));
  }
  InterventionBench b;
  b.bench.OpenReceipt();
  b.printer.can_print = 0;
  CmdEntradaMIL entry;
  EXPECT_EQ(Refused(ERR_SEM_PAPEL), b.Enter(entry, hex));
}

// The exit authorisation: the maker's block ending in the digest of the
// parameter text.
std::string ExitAuthorisation(const std::string& text, bool forged = false) {
  Block block = {};
  block[0] = 0x01;
  unsigned char digest[16];
  MD5_CTX md5;
  MD5Init(&md5);
  // The digest covers the bare characters without a closing zero: day 8, serial 20 and CRO 3,
  // which makes 31 for the texts used here.
  MD5Update(&md5, reinterpret_cast<const unsigned char*>(text.data()),
            static_cast<unsigned>(text.size()));
  MD5Final(digest, &md5);
  // The sixteen bytes end the block exactly: 112 + 16 = 128.
  memcpy(&block[112], digest, 16);
  return forged ? SoftwareCryptoChip::ForgerSign(block.data())
                : SoftwareCryptoChip::MakerSign(block.data());
}

TEST(InterventionCheckTest, LeavingTheTechnicalIntervention) {
  OwnModel own;
  SoftwareCryptoChip chip;
  const std::string text = std::string("04032024") + kSerial + "003";
  struct Case {
    const char* name;
    // At 200 the exit is refused with ERR_SAIR_MIT, although the authorisation in that row is
    // still signed for 003 and would by itself give ERR_PAR_INVALIDO. The counter is therefore
    // judged before the digest.
    int cro_counter;
    // In the rows with another serial or CRO the authorisation is signed for those same values, so
    // command and signature agree and the refusal shows that they must also match the printer.
    std::string serial;
    int cro;
    std::string authorisation;
    CheckOutcome outcome;
    CheckOutcome also = CheckOutcome();  // a second acceptable outcome, if any
  } cases[] = {
      {"signed for this printer", 3, kSerial, 3, ExitAuthorisation(text), Accepted()},
      {"CRO at 200", 200, kSerial, 200, ExitAuthorisation(text), Refused(ERR_SAIR_MIT)},
      {"digest of another text", 3, kSerial, 3,
       ExitAuthorisation(std::string("05032024") + kSerial + "003"), Refused(ERR_PAR_INVALIDO)},
      {"another printer's serial", 3, "VQ012345678901234568", 3,
       ExitAuthorisation(std::string("04032024") + "VQ012345678901234568003"),
       Refused(ERR_PAR_INVALIDO)},
      {"another CRO", 3, kSerial, 4, ExitAuthorisation(std::string("04032024") + kSerial + "004"),
       Refused(ERR_PAR_INVALIDO)},
      // Another key's signature opens to a block without the digest (3), or,
      // when its value is not below the maker's modulus, does not open (87):
      // either way a refusal.
      {"not the maker's key", 3, kSerial, 3, ExitAuthorisation(text, true),
       Refused(ERR_PAR_INVALIDO), Refused(ERR_ASSINATURA_ARQUIVO)},
      {"not an authorisation", 3, kSerial, 3, std::string(256, '!'),
       Refused(ERR_ASSINATURA_ARQUIVO)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InterventionBench b;
    b.bench.fdc()->Contador_Set(COUNTER_CRO, c.cro_counter);
    CmdSaidaMIT exit;
    exit.m_DataHora = Plus(Noon(), 60);
    memcpy(exit.m_cNrFabricacao, c.serial.data(), 20);
    exit.m_iCRO = c.cro;
    strncpy(exit.m_cAssinaturaDigital, c.authorisation.c_str(), 256);
    exit.SetPrinterDevice(&b.printer);
    const CheckOutcome outcome = b.bench.Check(exit);
    // The first outcome is required unless the row names a second one and the check gave exactly
    // that.
    if (c.also == CheckOutcome() || !(outcome == c.also)) {
      EXPECT_EQ(c.outcome, outcome);
    }
  }
}

TEST(InterventionCheckTest, LeavingTheLogicalInterventionByMode) {
  const struct {
    EFiscalMode mode;
    EErrorType error;
  } modes[] = {{MODE_MIL, ERR_NO_ERROR},
               {MODE_MIT, ERR_CON_FORA_INTERVENCAO},
               {MODE_MO, ERR_CON_NECESSITA_INTERVENCAO}};
  for (const auto& m : modes) {
    InterventionBench b;
    // The constructor has just set MODE_MO, so the case's mode must be written after it.
    ModeManagerRecord().m_Mode = m.mode;
    CmdSaidaMIL exit(0);
    CheckOutcome outcome = b.bench.Check(exit);
    if (m.error == ERR_NO_ERROR) {
      EXPECT_EQ(Accepted(), outcome);
    } else {
      // The expected detail is asked of the command itself, so the check must report the one the
      // command gives for that mode.
      EXPECT_EQ(Refused(m.error, exit.GetErrorDetailedMode(m.mode)), outcome) << m.mode;
    }
  }
}

}  // namespace
