/*
 * Builds the information footer as tagged text and appends it to the caller's buffer. FileXML
 * collects the printer and taxpayer identity into a local record, takes the date and time from the
 * clock, and writes the tags in a fixed order, with AppendLine for lines that carry a value and
 * strcat for constant ones. The signature comes last: it is made from the 16-byte MD5 handed in,
 * and the return value tells whether it went into the text.
 */
#include "platform/services/signature.h"

#include <stdio.h>
#include <string.h>

#include "modes/mode_record.h"
#include "platform/devices/board.h"
#include "platform/services/information_footer_format.h"

// The information footer that closes every file the printer signs: the
// file's identification, the signature of its MD5 and, in MBD, no signature
// unless the memories are full.

namespace {

// Appends one formatted line of the footer.
void AppendLine(char* out, const char* format, const char* value) {
  // One static work area serves every call, so each line must be appended before the next is
  // formatted. snprintf ends the text within the work size, so strcat finds a terminator.
  static char work[SIGNATURE_FOOTER_WORK_SIZE];
  snprintf(work, SIGNATURE_FOOTER_WORK_SIZE, format, value);
  strcat(out, work);
}

}  // namespace

int CSignature::FileXML(const char* tipo, const unsigned char* signature_md5,
                        char* signature_XML) {
  // A null output gives 0, the same answer as a footer written without a signature.
  if (signature_XML == nullptr) return 0;
  SignatureFooterIdentity id = {};
  // A board may supply its own identity source; with none set, the live model fills the record.
  SignatureFooterIdentitySource source = velqara::CurrentBoard().footer_identity;
  (source != nullptr ? source : SignatureFooterIdentityFromLiveModel)(&id);
  // Whatever the source wrote, every text ends inside its field.
  id.Modelo[sizeof(id.Modelo) - 1] = id.Tipo[sizeof(id.Tipo) - 1] = '\0';
  id.Fab[sizeof(id.Fab) - 1] = id.VersaoSB[sizeof(id.VersaoSB) - 1] = '\0';
  id.CNPJ[sizeof(id.CNPJ) - 1] = id.IE[sizeof(id.IE) - 1] = '\0';
  id.IM[sizeof(id.IM) - 1] = '\0';
  RtcAbsoluteTime now;
  now.GetCurrentDateTime();
  char date[16] = {}, time[16] = {};
  now.ToStrDate(date);
  now.ToStrTime(time);

  // Everything is appended with strcat, so the buffer must already hold a terminated text and have
  // room for the whole footer after it.
  char* out = signature_XML;
  strcat(out, "\r\n<" FOOTER_INFO ">\n");
  AppendLine(out, "     <" FOOTER_CONTEUDO ">%s</" FOOTER_CONTEUDO ">\n",
             tipo != nullptr ? tipo : "");
  AppendLine(out, "     <" FOOTER_DATA ">%s</" FOOTER_DATA ">\n", date);
  AppendLine(out, "     <" FOOTER_HORARIO ">%s</" FOOTER_HORARIO ">\n", time);
  strcat(out, "     <" FOOTER_ECF ">\n");
  strcat(out, "         <" FOOTER_FABRICANTE ">Velquist S.A.</" FOOTER_FABRICANTE ">\n");
  AppendLine(out, "         <" FOOTER_MODELO ">%s</" FOOTER_MODELO ">\n", id.Modelo);
  AppendLine(out, "         <" FOOTER_TIPO ">%s</" FOOTER_TIPO ">\n", id.Tipo);
  AppendLine(out, "         <" FOOTER_FAB ">%s</" FOOTER_FAB ">\n", id.Fab);
  AppendLine(out, "         <" FOOTER_VERSAO_SB ">%s</" FOOTER_VERSAO_SB ">\n", id.VersaoSB);
  strcat(out, "     </" FOOTER_ECF ">\n");
  strcat(out, "     <" FOOTER_USUARIO ">\n");
  AppendLine(out, "         <" FOOTER_CNPJ ">%s</" FOOTER_CNPJ ">\n", id.CNPJ);
  AppendLine(out, "         <" FOOTER_IE ">%s</" FOOTER_IE ">\n", id.IE);
  AppendLine(out, "         <" FOOTER_IM ">%s</" FOOTER_IM ">\n", id.IM);
  strcat(out, "     </" FOOTER_USUARIO ">\n");
  strcat(out, "</" FOOTER_INFO ">\n");
  strcat(out, "<" FOOTER_ASSINATURA_DIGITAL ">\n");
  AppendLine(out, "     <" FOOTER_ALGORITMO ">%s</" FOOTER_ALGORITMO ">\n", "RSA");
  AppendLine(out, "     <" FOOTER_VERSAO ">%s</" FOOTER_VERSAO ">\n", "RSAES-X509");
  AppendLine(out, "     <" FOOTER_EXTENSAO_CHAVE ">%s</" FOOTER_EXTENSAO_CHAVE ">\n", "1024");
  AppendLine(out, "     <" FOOTER_HASH ">%s</" FOOTER_HASH ">\n", "MD5");

  unsigned char signature[SIGNATURE_BLOCK_SIZE];
  bool signed_ok = signature_md5 != nullptr && File(signature_md5, signature, 16);
  // In MODE_MBD the signature just made is dropped unless the full flag is set, and the call then
  // answers 0 as it does when signing fails.
  if (signed_ok && GetFiscalMode() == MODE_MBD &&
      (GetFlagFiscalMode() & MC_MBD_MF_MFD_FULL) == 0)
    signed_ok = false;
  if (signed_ok) {
    // The array is zeroed and has one byte beyond the hex digits, which keeps the text terminated
    // for AppendLine.
    char hex[SIGNATURE_HEX_SIZE + 1] = {};
    StreamHextoASCII(signature, hex, sizeof(signature));
    AppendLine(out, "     <" FOOTER_ASSINATURA ">%s</" FOOTER_ASSINATURA ">\n", hex);
  } else {
    // An unsigned footer keeps the element, but empty, so the block has the same tags in both
    // cases.
    strcat(out, "     <" FOOTER_ASSINATURA "></" FOOTER_ASSINATURA ">\n");
  }
  strcat(out, "</" FOOTER_ASSINATURA_DIGITAL ">\n");
  return signed_ok ? 1 : 0;
}
