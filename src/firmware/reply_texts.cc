/*
 * Builds the texts that replies carry and, for some commands, the reply itself. A ReplyText owns
 * one print buffer for its lifetime: pieces are appended whole or refused, the length is retaken
 * after each successful append, and text and length then go to FillReplyProtocolBuffer while the
 * object still exists. The tax helpers append to a buffer of the caller instead, which must
 * already hold a terminated text. Buffers and mode flags come from the installed service table
 * where its field is set, else from the library.
 */
#include "firmware/reply_texts.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "commands/fiscal_commands.h"
#include "live_services/uploader.h"
#include "fiscaldata/base_contabil.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "fiscaldata/mf_reducao_z.h"
#include "fiscaldata/totalizador.h"
#include "modes/mode_requests.h"
#include "platform/devices/hardware.h"
#include "platform/services/firmware_services.h"

namespace {

// The mode manager's flag text: GetMsgFlag's answer (0 with nothing written
// while the manager's thread does not run).
int ModeFlagText(char* buf, unsigned size) {
  // The table is asked at each call, so a function installed there takes the place of GetMsgFlag.
  if (auto text = InstalledFirmwareServices().mode_flag_text) return text(buf, size);
  return GetMsgFlag(buf, size);
}

PRN_BUFFER* AllocateReplyText(unsigned size) {
  if (auto allocate = InstalledFirmwareServices().allocate_reply_text) return allocate(size);
  return AllocatePrnBuffer(size);
}

// Appends the whole formatted piece or nothing, so a reply field is not cut in the middle. One
// byte of the room is for the terminator: with size 10 and 6 used the room is 4, so 3 characters
// fit and 4 are refused. The arguments must not point into buf, which is being written.
bool VAppendBounded(char* buf, int size, const char* format, va_list args) {
  if (buf == nullptr || size <= 0) return false;
  const size_t used = strnlen(buf, static_cast<size_t>(size));
  if (used >= static_cast<size_t>(size)) return false;  // not a terminated text
  const size_t room = static_cast<size_t>(size) - used;
  va_list copy;
  // Measuring consumes a va_list, so it runs on a copy and leaves args for the real write.
  va_copy(copy, args);
  const int needed = vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (needed < 0 || static_cast<size_t>(needed) >= room) return false;
  vsnprintf(buf + used, room, format, args);
  return true;
}

}  // namespace

bool AppendBounded(char* buf, int size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const bool appended = VAppendBounded(buf, size, format, args);
  va_end(args);
  return appended;
}

ReplyText::ReplyText(unsigned size) : buffer_(nullptr), size_(size), length_(0) {
  buffer_ = AllocateReplyText(size);
  // A buffer without data or of size 0 is given back at once: from here on a non-null buffer_ has
  // at least one byte to write.
  if (buffer_ != nullptr && (buffer_->m_Data == nullptr || size == 0)) {
    ReleasePrnBuffer(buffer_);
    buffer_ = nullptr;
  }
  // VAppendBounded looks for the end of the text, so the first append needs a terminator in place.
  if (buffer_ != nullptr) buffer_->m_Data[0] = '\0';
}

ReplyText::~ReplyText() { ReleasePrnBuffer(buffer_); }

// A refused piece changes neither the text nor the length, and a later, shorter one may still be
// added; a caller that needs every piece must check the result.
bool ReplyText::Append(const char* format, ...) {
  if (!ok()) return false;
  va_list args;
  va_start(args, format);
  const bool appended = VAppendBounded(buffer_->m_Data, static_cast<int>(size_), format, args);
  va_end(args);
  if (appended) TakeLength();
  return appended;
}

const char* ReplyText::text() const { return ok() ? buffer_->m_Data : ""; }

// Dereferences buffer_ without a check, unlike text(): call it only when ok().
char* ReplyText::Data() { return buffer_->m_Data; }

// The last byte is ended first, so that strlen stays inside the buffer even when a writer filled
// it whole.
void ReplyText::TakeLength() {
  buffer_->m_Data[size_ - 1] = '\0';
  length_ = static_cast<int>(strlen(buffer_->m_Data));
}

const char* MoneyText(const Financial& value, char* buf) {
  // A negative value keeps its sign in buf[0], before the digits returned.
  return value.ToStr(buf, 'x', 3);
}

// Needs 16 bytes: date at 0 to 7, time at 8 to 13, summer flag at 14, terminator at 15. 5 March
// 2024, 14:07:09 in summer time gives 05032024140709V.
const char* StoredMomentText(const LocalTimeStamp& stamp, char* buf) {
  stamp.timeStamp.ToStrDate("ddmmyyyy", buf);
  stamp.timeStamp.ToStrTime("hhmmss", buf + 8);
  buf[14] = stamp.verao ? 'V' : ' ';
  buf[15] = '\0';
  return buf;
}

// Adds the entries numbered i, first of base 0, then of base 1: for i = 2 the codes are F2, I2,
// N2, FS2, IS2, NS2, less those that are not programmed.
void executa_imposto(FiscalDataController* FDController, char* buffer_temp, int i,
                     int ind_fiscal) {
  if (FDController == nullptr || buffer_temp == nullptr) return;
  static const char* const kCodes[2][3] = {{"F", "I", "N"}, {"FS", "IS", "NS"}};
  for (int b = 0; b < 2; ++b) {
    for (const char* code : kCodes[b]) {
      const int index = FDController->ResolveTotIndex(
          static_cast<BASE_CONTABIL_FISCAL_BASE_IMPOSTO_INDEXES>(0), code, i);
      // The sign is tested first, so a code without a totalizer never reaches the lookup as a
      // negative index.
      if (index < 0 || !FDController->Totalizador_GetTotProgramado(ind_fiscal, b, index)) continue;
      char money[40];
      sprintf(buffer_temp + strlen(buffer_temp), "%s%d|%s|", code, i,
              MoneyText(FDController->Totalizador_GetTot(ind_fiscal, b, index), money));
    }
  }
}

// Returns 0 as soon as an entry is refused, with the earlier ones left in the buffer; 1 when all
// fitted, and also when there was no input to list. a_nMaxSize limits what is added here, not the
// text already there.
int BaseImpostoResumoMF(MFReducaoZ* a_MFReducaoZ, char* a_sBufferOut, int a_nMaxSize) {
  if (a_MFReducaoZ == nullptr || a_sBufferOut == nullptr) return 1;
  const BaseContabil* base = a_MFReducaoZ->Get_BaseContabil(0);
  if (base == nullptr) return 1;
  int added = 0;
  // Appends one entry unless it would bring the added length to the limit.
  auto append = [&](const char* entry) {
    const int length = static_cast<int>(strlen(entry));
    added += length;
    // Reaching the limit is already too much, which leaves a byte for the terminator: with a limit
    // of 40, a second entry of 20 characters is refused.
    if (added >= a_nMaxSize) return false;
    memcpy(a_sBufferOut + strlen(a_sBufferOut), entry, static_cast<size_t>(length) + 1);
    return true;
  };
  static const char kFixedLetters[] = "FFFIIINNN";
  for (int b = 0; b < 2; ++b) {
    char entry[80];
    char money[40];
    for (int n = 0; n < 30; ++n) {
      const Totalizador* tot = base->GetTotalizador(b, n);
      if (tot == nullptr || tot->GetProgramado() == 0) continue;
      Financial value = tot->GetFinVL();
      value.Arredonda(2);
      // The rate is in hundredths of a percent: 705 prints as 07.05.
      const int perc = tot->GetPercTrib();
      snprintf(entry, sizeof(entry), "%c|%02d.%02d|%s|", b == 0 ? 'T' : 'S', perc / 100,
               perc % 100, MoneyText(value, money));
      if (!append(entry)) return 0;
    }
    int k = 0;
    int number = 1;
    for (int n = 30; n < 39; ++n) {
      const Totalizador* tot = base->GetTotalizador(b, n);
      if (tot == nullptr) continue;
      if (tot->GetProgramado() != 0) {
        Financial value = tot->GetFinVL();
        value.Arredonda(2);
        snprintf(entry, sizeof(entry), "%c%s%d|%02d.%02d|%s|", kFixedLetters[k],
                 b == 1 ? "S" : "", number, 0, 0, MoneyText(value, money));
        if (!append(entry)) return 0;
      }
      // Letter and number advance past an unprogrammed total too, so the label follows the
      // position: with every total present, n = 34 has k = 4 and number = 2, giving I2 in base 0
      // and IS2 in base 1.
      k = k == 8 ? 0 : k + 1;
      number = number == 3 ? 1 : number + 1;
    }
  }
  return 1;
}

void FillStatusFabricante(char* buf, int size) {
  if (buf == nullptr || size <= 0) return;
  buf[0] = '\0';
  const int mode_text = ModeFlagText(buf, static_cast<unsigned>(size));
  buf[size - 1] = '\0';
  // The terminator just written keeps used below size, so the hardware text is offered at least
  // one byte.
  const size_t used = strlen(buf);
  const int hardware_text =
      hardware_fail_get_msg(buf + used, static_cast<unsigned>(static_cast<size_t>(size) - used));
  buf[size - 1] = '\0';
  // Written only when both sources answered 0; the closing bar follows in either case, if it still
  // fits.
  if (mode_text == 0 && hardware_text == 0) AppendBounded(buf, size, "No Flags\n");
  AppendBounded(buf, size, "|");
}

// The programmed rates with their state codes: one totalizer by its
// position (1 to 60, the tax by m_eImposto) or, without one, every
// programmed totalizer of the tax m_eImposto names. The text goes out
// whatever the outcome, which travels in CAT and RET beside it.
BOOL CmdRetornaUFAliquota::FillReply(BYTE spr) {
  ReplyText text;
  if (!text.ok()) {
    m_eError = ERR_UNKNOWN;
    return 0;
  }
  int first = 0;
  int last = 59;
  // The position counts from 1 and p from 0: position 35 gives p = 34, index 4, and is listed as
  // 05.
  if (m_iIndice != 0) first = last = m_iIndice - 1;
  if (first < 0 || last > 59 || FDController == nullptr) first = 1, last = 0;  // nothing to list
  for (int p = first; p <= last; ++p) {
    int base;
    if (m_iIndice != 0) {
      // With a position given, the tax alone chooses the base, so 5 and 35 name the same
      // totalizer.
      base = m_eImposto != ICMS ? 1 : 0;
    } else {
      // Without a position, p below 30 walks base 0 and the rest base 1; the half that does not
      // belong to the asked tax is skipped.
      base = p < 30 ? 0 : 1;
      if (m_eImposto != (base == 0 ? ICMS : ISSQN)) continue;
    }
    const int index = p % 30;
    if (!FDController->Totalizador_GetTotProgramado(0, base, index)) continue;
    const int perc = FDController->Totalizador_GetTotPercTrib(0, base, index);
    char uf[3] = {};
    FDController->Totalizador_GetTotUF(0, base, index, uf, sizeof(uf));
    uf[sizeof(uf) - 1] = '\0';
    text.Append("%02d|%s|%02d%02d|%s|", index + 1, base == 1 ? "S" : "T", perc / 100,
                perc % 100, uf);
    if (m_iIndice != 0) break;
  }
  FillReplyProtocolBuffer(m_eCmdType, spr, text.length(),
                          reinterpret_cast<BYTE*>(const_cast<char*>(text.text())), 1);
  return 1;
}

// The command set's version without its point and the first two characters
// of the serial number.
BOOL CmdPesquisaVersaoCmds::FillReply(BYTE spr) {
  return SendTextReply(this, spr, [this](ReplyText& text) {
    char version[30] = {};
    char serial[30] = {};
    FDController->GetVersaoESC_ECF(version, sizeof(version));
    FDController->DadosECF_GetNrFabrECF(serial, sizeof(serial));
    char out[20];
    // Position 2, the point, is left out: version 01.00 with a serial number starting AB gives
    // 0100|AB|.
    snprintf(out, sizeof(out), "%c%c%c%c|%c%c|", version[0], version[1], version[3], version[4],
             serial[0], serial[1]);
    text.Append("%s", out);
  });
}

// Always a success: the text tells the printer's state.
BOOL CmdStatusFabricante::FillReply(BYTE spr) {
  // Clears an error left by the execution, so that the package reports success; only a missing
  // buffer sets one again.
  m_eError = ERR_NO_ERROR;
  ReplyText text;
  if (!text.ok()) {
    m_eError = ERR_UNKNOWN;
    return 0;
  }
  text.WriteWith([](char* buf, int size) { FillStatusFabricante(buf, size); });
  FillReplyProtocolBuffer(m_eCmdType, spr, text.length(),
                          reinterpret_cast<BYTE*>(const_cast<char*>(text.text())), 1);
  return 1;
}

// The uploader's answer, only to a successful upload packet and never in
// the reply rebuilt after a power failure.
BOOL CmdUploadSB::FillReply(BYTE spr) {
  // Unless the condition below holds, the package goes out with a null text of length 0.
  const char* answer = nullptr;
  int length = 0;
  if (m_eStatusCmd != CMD_REPLY_ON_POWERFAIL && m_eError == ERR_NO_ERROR) {
    answer = Uploader::getInstance()->getReturnCommand();
    length = Uploader::getInstance()->getReturnCommandLen();
  }
  FillReplyProtocolBuffer(m_eCmdType, spr, length,
                          reinterpret_cast<BYTE*>(const_cast<char*>(answer)), 1);
  return 1;
}

