// The search key of a CF-e document: 44 digits made of the printer's serial
// number (its two leading letters as two-digit numbers), the CCF, the
// receipt's opening date, the 3-digit document number and two modulo-11
// check digits, the second computed over the first.
//
// Pure functions over caller buffers; nothing here touches the model. The
// controller's CF-e operations read the serial, the CCF, the date and the
// number from the model and hand them in.

#ifndef VELQARA_FISCALDATA_CHAVE_DE_BUSCA_H_
#define VELQARA_FISCALDATA_CHAVE_DE_BUSCA_H_

#include "foundation/rtc_time.h"

namespace velqara {

// Length of a search key, without its terminator.
constexpr int kChaveDeBuscaDigits = 44;
// Characters of a key covered by the first check digit.
constexpr int kChaveDeBuscaSemDV = 42;

// The 3-digit document number of a CF-e: the COO modulo 1000 written with
// "%03d" into a_sNumero (4 bytes; a negative counter is cut to fit).
void DocumentNumberFromCOO(int a_nCOO, char* a_sNumero);

// Check digit of a text: characters weighted from the last one leftwards
// with 2, 3, 4, ... (no wrap after 9), each contributing its code minus 48
// taken modulo 256; the digit is (10 x sum) modulo 11, 10 becoming 0. A null
// text gives 0.
int Modulo11(const char* a_sText);

// Writes the key into a_sChave (kChaveDeBuscaDigits + 1 bytes, cleared
// first) and returns it. a_sSerial is the serial number as a terminated
// text in a buffer of at least 3 bytes (its first two bytes are read even
// when the text is shorter); a_sNumero the document number (at most its first 3 characters are
// used). A piece that would run the key past 44 characters is cut there, so
// the buffer is never overrun whatever the counter or the serial hold; such
// a key fails CheckChaveDeBusca.
char* BuildChaveDeBusca(char* a_sChave, const char* a_sSerial, int a_nCCF,
                        RtcAbsoluteTime a_DataAbertura, const char* a_sNumero);

// 1 when a_sChave is a 44-character text (a_nSize must be 44 and the text
// must end right after it) whose two last digits are the check digits of
// what precedes them; 0 otherwise.
int CheckChaveDeBusca(const char* a_sChave, int a_nSize);

}  // namespace velqara

#endif  // VELQARA_FISCALDATA_CHAVE_DE_BUSCA_H_
