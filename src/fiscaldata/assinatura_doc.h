// The document signature code: the 32-byte block that every fiscal document
// carries, packed from the taxpayer's CNPJ, the COO, the document's date and
// time, the printer's serial number, the document value and the summer-time
// flag, signed with the chip's document key (CSignature::Document), and its
// two printed forms: two bar-code texts of 40 digits and 44 Base64
// characters.
//
// The unsigned block (bit 0 the most significant bit of byte 0): serial
// characters 1 and 2 in 8 bits each, then a 69-character digit text (CNPJ
// 14, COO 9, ddmmyyyyhhmmss 14, serial characters 3 to 20, value in cents
// 14) cut into 23 groups of three characters, each read as a decimal number
// and written in 10 bits, then 512 (summer time) or 0 in the last 10 bits.
//
// These are the controller's document-signature operations; they read the
// model only through a FiscalDataController and the receipt status that the
// caller hands in. No failure but the signing itself: every text is bounded
// to its field, and nothing is written past the 32-byte block.
#ifndef VELQARA_FISCALDATA_ASSINATURA_DOC_H_
#define VELQARA_FISCALDATA_ASSINATURA_DOC_H_

#include "foundation/financial.h"
#include "foundation/rtc_time.h"

class FiscalDataController;

enum {
  ASSINATURA_DOC_SIZE = 32,          // bytes of the block
  ASSINATURA_DOC_DIGITS_SIZE = 69,   // the digit text
  ASSINATURA_DOC_BARRAS_SIZE = 40,   // digits of each bar-code text
  ASSINATURA_DOC_BASE64_SIZE = 44    // Base64 characters, the '=' included
};

// What the block packs, as read from the model.
struct AssinaturaDigitalDados {
  char CNPJ[16];              // the taxpayer's CNPJ text (up to 15 chars)
  int COO;                    // the COO counter
  RtcAbsoluteTime DataHora;   // the document's start time
  char NrFabr[21];            // the printer's serial number (up to 20 chars)
  int CupomStatus;            // the receipt status (CURRENT_CUPOM_STATUS)
  Financial ValorTotal;       // the document value
  int HorarioVerao;           // Conf_GetHorarioVerao()
};

// The 69-character digit text (and a terminator: 70 bytes).
void AssinaturaDigital_TextoDigitos(const AssinaturaDigitalDados& a_Dados,
                                    char* a_cDigitos);
// The unsigned 32-byte block.
void AssinaturaDigital_MontaBloco(const AssinaturaDigitalDados& a_Dados,
                                  unsigned char* a_cBloco);
// Packs and signs into a_cBufferOut (32 bytes); 1 when the chip signed it,
// else 0 with the output cleared.
BOOL AssinaturaDigital_Assina(const AssinaturaDigitalDados& a_Dados,
                              char* a_cBufferOut);
// Reads the CNPJ, the COO, the serial number and the summer-time flag
// through the controller, takes the receipt status from the caller, and
// signs as above.
BOOL AssinaturaDigital_Get(FiscalDataController* a_pFD, int a_iCupomStatus,
                           char* a_cBufferOut, RtcAbsoluteTime a_dtExecStart,
                           Financial a_valorTotal);

// Writes the lowest a_ucSizeBitToConvert bits (at most 32) of a_uiValueIn,
// most significant first, from bit position a_ucPosicaoAtualBit of a 32-byte
// block (bit p is bit 7 - p % 8 of byte p / 8), ORing set bits in; bits past
// the block are dropped. Returns the position after the field.
unsigned AssinaturaDigital_ConvertToNBits(char* a_cBufferOut,
                                          unsigned a_ucPosicaoAtualBit,
                                          unsigned a_uiValueIn,
                                          unsigned a_ucSizeBitToConvert);
// Three characters read as the C library's atoi reads them (leading blanks,
// a sign, digits up to the first other character).
int AssinaturaDigital_CharToInt(char c1, char c2, char c3);
// Four byte values as one big-endian unsigned 32-bit number.
unsigned AssinaturaDigital_CharToInt2(int c1, int c2, int c3, int c4);
// Appends the 40 digits of bytes 0-15 to a_cCodBarras1 and those of bytes
// 16-31 to a_cCodBarras2 (terminated texts with room for 40 more); 0.
int AssinaturaDigital_GetCodigoBarras(char* a_cCodBarras1, char* a_cCodBarras2,
                                      const char* a_cAssinaturaDigital);
// Writes the 44 Base64 characters of the 32 bytes (no terminator); 0.
int AssinaturaDigital_GetBase64(char* a_cBufferOut,
                                const char* a_cAssinaturaDigital);

#endif  // VELQARA_FISCALDATA_ASSINATURA_DOC_H_
