#include "platform/signature.h"

#include <stdio.h>
#include <string.h>

#include "modes/mode_record.h"

// The information footer that closes every file the printer signs: the
// file's identification, the signature of its MD5 and, in MBD, no signature
// unless the memories are full.

namespace {

SignatureFooterIdentitySource footer_identity = nullptr;

// Appends one formatted line of the footer.
void AppendLine(char* out, const char* format, const char* value) {
  static char work[SIGNATURE_FOOTER_WORK_SIZE];
  snprintf(work, SIGNATURE_FOOTER_WORK_SIZE, format, value);
  strcat(out, work);
}

}  // namespace

int CSignature::FileXML(const char* tipo, const unsigned char* signature_md5,
                        char* signature_XML) {
  if (signature_XML == nullptr) return 0;
  SignatureFooterIdentity id = {};
  SignatureFooterIdentitySource source = footer_identity;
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

  char* out = signature_XML;
  strcat(out, "\r\n<InformacoesSobreArquivo>\n");
  AppendLine(out, "     <Conteudo>%s</Conteudo>\n", tipo != nullptr ? tipo : "");
  AppendLine(out, "     <Data>%s</Data>\n", date);
  AppendLine(out, "     <Horario>%s</Horario>\n", time);
  strcat(out, "     <ECF>\n");
  strcat(out, "         <Fabricante>Velquist S.A.</Fabricante>\n");
  AppendLine(out, "         <Modelo>%s</Modelo>\n", id.Modelo);
  AppendLine(out, "         <Tipo>%s</Tipo>\n", id.Tipo);
  AppendLine(out, "         <Fab>%s</Fab>\n", id.Fab);
  AppendLine(out, "         <VersaoSB>%s</VersaoSB>\n", id.VersaoSB);
  strcat(out, "     </ECF>\n");
  strcat(out, "     <Usuario>\n");
  AppendLine(out, "         <CNPJ>%s</CNPJ>\n", id.CNPJ);
  AppendLine(out, "         <IE>%s</IE>\n", id.IE);
  AppendLine(out, "         <IM>%s</IM>\n", id.IM);
  strcat(out, "     </Usuario>\n");
  strcat(out, "</InformacoesSobreArquivo>\n");
  strcat(out, "<AssinaturaDigital>\n");
  AppendLine(out, "     <Algoritmo>%s</Algoritmo>\n", "RSA");
  AppendLine(out, "     <Versao>%s</Versao>\n", "RSAES-X509");
  AppendLine(out, "     <ExtensaoChave>%s</ExtensaoChave>\n", "1024");
  AppendLine(out, "     <Hash>%s</Hash>\n", "MD5");

  unsigned char signature[SIGNATURE_BLOCK_SIZE];
  bool signed_ok = signature_md5 != nullptr && File(signature_md5, signature, 16);
  if (signed_ok && GetFiscalMode() == MODE_MBD &&
      (GetFlagFiscalMode() & MC_MBD_MF_MFD_FULL) == 0)
    signed_ok = false;
  if (signed_ok) {
    char hex[SIGNATURE_HEX_SIZE + 1] = {};
    StreamHextoASCII(signature, hex, sizeof(signature));
    AppendLine(out, "     <Assinatura>%s</Assinatura>\n", hex);
  } else {
    strcat(out, "     <Assinatura></Assinatura>\n");
  }
  strcat(out, "</AssinaturaDigital>\n");
  return signed_ok ? 1 : 0;
}

void CSignature::SetFooterIdentitySource(SignatureFooterIdentitySource source) {
  footer_identity = source;
}
