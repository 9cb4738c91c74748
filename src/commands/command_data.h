// The command frame of the fiscal protocol and its typed parameter readers.
//
// A frame is six control bytes (SOH, sequence, command byte, extension byte,
// parameter length low and high), up to 1024 parameter bytes of
// '|'-terminated fields and a checksum: the 8-bit sum of control bytes 1 to 5
// and the parameter bytes. The command code is the command byte, or 255 plus
// the extension byte when the command byte is 0xFF (the bytes:
// protocol/host_frame.h).
//
// Frames are plain fixed-size values (trivially copyable): the writer (the
// journal reader or the serial scanner) fills one completely, calls Validate
// and hands it to Dispatch. Frame contents are untrusted: every reader stays
// inside the frame's buffers whatever m_CmdLength holds (a length above 1024
// counts as 1024) and writes no more than the documented size into its
// destination. A frame owns no memory outside itself and belongs to one
// thread at a time.
#ifndef VELQARA_COMMANDS_COMMAND_DATA_H_
#define VELQARA_COMMANDS_COMMAND_DATA_H_

#include <stdint.h>

#include "fiscaldata/error_types.h"
#include "foundation/rtc_time.h"
#include "protocol/host_frame.h"

class BigInt;
class CommandManager;
class Financial;

// Command codes (defined with the command classes); 32-bit signed.
enum EEscCmd : int32_t;

// The protocol of a frame; there is one.
enum EEscProtocol { PROT_ESC_FISCO = 0 };

// The protocol-independent part of a received frame.
class CommandData {
 public:
  // No manager, PROT_ESC_FISCO, CMD_UNKNOWN, checksum not OK.
  CommandData();

  CommandManager* m_CmdManager;  // receiving interface; null for journal frames
  EEscProtocol m_Protocol;
  EEscCmd m_Cmd;   // the command code; -2, -1, 0 for the scanner's own frames
  BOOL m_CmdIsOK;  // 1 when the last checksum test passed
};

// A tax situation read from a parameter: "T" or "S" with an index of 1 to
// 30, or "F", "I", "N", "FS", "IS", "NS" with an index of 1 to 3.
struct SSitTributaria {
  char m_cTipo[3];
  int32_t m_iIndice;
};

// One frame of the fiscal protocol.
//
// Readers take a zero-based field number (the field after `index`
// separators) and return 1 on success, 0 on failure (GetParameterBOOLEAN:
// -1). On failure the output may be unchanged or partly written. Length
// rules shared by all readers but GetParameterBYTEPAR and GetParameterBYTE:
// a field longer than iMaxLength fails; an empty field fails when
// iMinLength is above 0 and succeeds (length 0) otherwise; a field shorter
// than iMinLength fails. A field number beyond the separators reads empty.
// Digit readers accept only '0'-'9' (no sign, blank, point or comma).
class CommandDataFisco : public CommandData {
 public:
  static constexpr uint32_t kMaxParameterBytes = host_frame::kMaxParameters;

  // Control, parameter and work bytes zero, length 0, checksum byte 0.
  CommandDataFisco();

  // The code named by control bytes 2 and 3.
  EEscCmd DecodeCommandCode() const;
  // m_CmdIsOK = whether the sum of control bytes 1-5 and the parameter bytes
  // equals m_Checksum.
  void Validate();
  // Stores that sum into m_Checksum.
  void RecalculateChecksum();
  // m_CmdLength = ctrl[4] + 256 * ctrl[5] of the six control bytes given
  // (not limited here; every reader treats a value above 1024 as 1024).
  void SetCommandLength(const unsigned char* ctrl);
  // Control byte 1: the sequence number (the SPR byte of a status request).
  int GetCmdSeq() const;

  // The number of '|' bytes among the parameter bytes.
  int GetCountParameter() const;
  // Compares the parameter count with iQtParameters: equal gives 1 and
  // ERR_NO_ERROR, more gives 0 and ERR_PAR_EXCESSO_PARAMETROS, fewer 0 and
  // ERR_PAR_FALTA_PARAMETROS. Does not look at m_CmdIsOK.
  BOOL CheckQtParameters(int iQtParameters, EErrorType* eError) const;
  // ERR_PRT_CHECKSUM_INVALIDO (0) when the checksum failed, else
  // CheckQtParameters(0, eError).
  BOOL CheckNoParameters(EErrorType* eError) const;
  // iNum / 10^iCasas for iCasas 1 to 6; iNum for any other iCasas.
  static double IntToDouble(int64_t iNum, int iCasas);

  // The field's bytes, NUL-terminated, into `ret` (iMaxLength + 1 bytes);
  // its length into *retLen on success (retLen may be null).
  BOOL GetParameter(unsigned char* ret, int* retLen, int index, int iMinLength,
                    int iMaxLength);
  // Digits as a decimal number (0 for an empty field). Callers read at most
  // 9 (INTEGER) and 8 (UINT32) digits.
  BOOL GetParameterINTEGER(int* num, int index, int iMinLength, int iMaxLength);
  BOOL GetParameterUINT32(uint32_t* num, int index, int iMinLength, int iMaxLength);
  // At most one character, '0' or '1'; -1 on failure, else the field length.
  int GetParameterBOOLEAN(int* num, int index, int iMinLength);
  // IntToDouble(digits, iCasasDec).
  BOOL GetParameterDOUBLE(double* val, int index, int iMinLength, int iMaxLength,
                          int iCasasDec);
  // Digits with iCasasDec implied decimals ("1234" with 2 is 12.34).
  BOOL GetParameterFINANCIAL(Financial* value, int index, int iMinLength,
                             int iMaxLength, int iCasasDec);
  // Digits as a whole number.
  BOOL GetParameterBIGINT(BigInt* value, int index, int iMinLength, int iMaxLength);
  // Replaces the date (iTipo 'D', DDMMYYYY) or the time ('H', HHMMSS) of
  // *value, keeping the other half, so that a date and a time read one after
  // the other combine. With iMinLength 0 a date of 7 digits or fewer (a time
  // of 5 or fewer) succeeds leaving *value unchanged. An impossible moment
  // fails leaving *value unchanged.
  BOOL GetParameterDATETIME(RtcAbsoluteTime* value, int index, int iMinLength,
                            int iMaxLength, char iTipo);
  // 2 to 4 characters: the type letters, then the index digits. The type and
  // index are written as soon as known, also when a later check fails.
  BOOL GetParameterSitTributaria(SSitTributaria* value, int index);
  // Bytes 0x20 and above except '|' and DEL, NUL-terminated into `txt`
  // (iMaxLength + 1 bytes).
  BOOL GetParameterSTRING(char* txt, int index, int iMinLength, int iMaxLength);
  // Digits as text, NUL-terminated into `txt` (iMaxLength + 1 bytes).
  BOOL GetParameterSTRINGNumerico(char* txt, int index, int iMinLength,
                                  int iMaxLength);
  // Exactly one byte, 0x20 or above, not '|' or DEL; an empty field fails.
  BOOL GetParameterCHAR(char* ch, int index, int iMinLength);
  // Any bytes. With iRetLength non-null the length goes there and no
  // terminator is written (`txt` holds iMaxLength bytes); with it null a NUL
  // follows (`txt` holds iMaxLength + 1 bytes).
  BOOL GetParameterHEX(unsigned char* txt, int index, int iMinLength,
                       int iMaxLength, int* iRetLength);
  // iLength raw bytes from the start of field `index`, separators included,
  // cut at the end of the parameter bytes; the count into *piRetLength
  // (may be null). Always 1.
  BOOL GetParameterBYTEPAR(unsigned char* ret, int index, int iLength,
                           int* piRetLength);
  // The first iLength parameter bytes (at most 1024). Always 1.
  BOOL GetParameterBYTE(unsigned char* ret, int iLength);

  unsigned char m_CtrlBuffer[host_frame::kControlBytes];
  unsigned char m_CmdBuffer[kMaxParameterBytes];
  unsigned char par[kMaxParameterBytes];  // the readers' work area
  uint8_t m_Checksum;
  uint32_t m_CmdLength;  // parameter bytes in use

 private:
  uint32_t ParameterLength() const;
  uint8_t Sum() const;
  // Collects field `index` into `par` by the length rules; its length into
  // *length on success.
  BOOL ReadField(int index, int iMinLength, int iMaxLength, int* length);
  // ReadField, then every byte a decimal digit.
  BOOL ReadDigits(int index, int iMinLength, int iMaxLength, int* length);
};

#endif  // VELQARA_COMMANDS_COMMAND_DATA_H_
