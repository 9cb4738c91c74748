// CSignature: the printer's access to its crypto chip ("crypto0"), which
// holds every private and public key; no private key ever passes through
// this program.
//
// Through it the firmware signs download files and their information footer
// (FileXML), signs document blocks, reads and stores public keys, and opens
// the maker's signed intervention and taxpayer-change authorisations and the
// tax authority's signed messages. The hexadecimal and Base64 conversions
// need no chip.
//
// Every operation is static and answers 1 for success and 0 for failure
// unless noted; nothing is logged. The service keeps one chip handle and one
// current session profile for the process and takes no lock: the firmware's
// command executor is its only caller.
//
// Failing closed: the platform's chip refuses every signing, verifying and
// deciphering call, so on this platform no signature is made and no
// authorisation or authority message is ever accepted. Every deciphered
// block is cleared before the chip is asked for it, so a chip that answers
// without writing leaves nothing that could pass a check; an authorisation's
// wildcards ("***", CRO 0xFFFF) count only after the maker's tag in the
// deciphered block matched.
#ifndef VELQARA_PLATFORM_SERVICES_SIGNATURE_H_
#define VELQARA_PLATFORM_SERVICES_SIGNATURE_H_

#include <stdint.h>

#include "foundation/rtc_time.h"  // BOOL, RtcAbsoluteTime

// A public key as the chip hands it out: modulus and exponent, big-endian,
// in fields of 128 bytes (a shorter key fills the front of each field).
struct RSA_KEY {
  unsigned char Modulo[128];
  unsigned char Expoente[128];
};

// The commands that an intervention authorisation allows during the
// technical intervention, in wire form (an extended code as 0xFF00 plus the
// extension byte).
enum { MIL_CMD_LIST_MAX = 29 };
struct MIL_CMD_List {
  BOOL Valid;
  uint8_t Quantity;  // at most MIL_CMD_LIST_MAX
  uint16_t CMD[MIL_CMD_LIST_MAX];
  uint16_t Checksum;
};

// The maker's texts inside its signed authorisations. They are settings whose
// defaults are the values the maker issues authorisations with; they are not
// secrets (what makes an authorisation genuine is the chip's key).
struct SignatureMakerTexts {
  char TagInterface[11];    // intervention tag when the interface is not 0
  char TagNoInterface[11];  // intervention tag when the interface is 0
  char Name[9];             // start of the taxpayer-change authorisation
};

// What the information footer names: the printer's model, type, serial
// number and software version and the taxpayer's CNPJ, IE and IM, each a
// terminated text.
struct SignatureFooterIdentity {
  char Modelo[32];
  char Tipo[16];
  char Fab[32];
  char VersaoSB[32];
  char CNPJ[32];
  char IE[32];
  char IM[32];
};

// Fills the identity for FileXML.
typedef void (*SignatureFooterIdentitySource)(SignatureFooterIdentity* out);

// The source FileXML uses unless the Board's `footer_identity` (platform/
// board.h) is another: the identification
// and taxpayer records of the printer's live model, read through a
// controller bound to it (defined with the fiscal data layer).
void SignatureFooterIdentityFromLiveModel(SignatureFooterIdentity* out);

// Sizes of the blocks the chip works on.
enum {
  SIGNATURE_BLOCK_SIZE = 128,      // file, authorisation and authority blocks
  SIGNATURE_DOC_BLOCK_SIZE = 32,   // document blocks
  SIGNATURE_HEX_SIZE = 256,        // one block as hexadecimal text
  SIGNATURE_BASE64_SIZE = 172,     // one block in Base64, with its '='
  SIGNATURE_KEY_TEXT_SIZE = 267,   // public-key text with its terminator
  SIGNATURE_FOOTER_WORK_SIZE = 2048  // room for one line of the footer
};

// Session profiles (Session's first argument).
enum {
  SIGN_PROFILE_NONE = 0,
  SIGN_PROFILE_AUTHORISATION = 1,
  SIGN_PROFILE_DOC_VERIFY = 2,
  SIGN_PROFILE_DOC_SIGN = 3,
  SIGN_PROFILE_FILE_VERIFY = 4,
  SIGN_PROFILE_FILE_SIGN = 5,
  SIGN_PROFILE_FISCO = 6,
  SIGN_PROFILE_DIGEST = 7,
  SIGN_PROFILE_DLL_DECRYPT = 8,
  SIGN_PROFILE_DLL_ENCRYPT = 9
};

// The hardware-failure cause of a chip that cannot be reset.
#define SIGNATURE_HW_FAIL_CHIP_STUCK 0x1000000u

class CSignature {
 public:
  // --- Service --------------------------------------------------------------
  // Opens the chip (0 when it does not open), clears the challenge and
  // selects the document-signing profile; the argument has no effect.
  static int Open(int profile);
  static int Close();  // 1
  // 0 when the chip's status is good (7 or 1) or a reset brings it back
  // (the profile is then none); 1, with the hardware failure recorded, when
  // the chip is stuck.
  static int Fail();
  // Selects a profile (key_index only for profile 6). Profile 0 clears the
  // profile without a chip call; above 9, or a refused selection, clears it
  // and answers 0.
  static int Session(unsigned char profile, unsigned char key_index = 0);
  static int CurrentProfile();

  // --- Signing and verifying ------------------------------------------------
  // Signs the digest (1 to 126 bytes) in the file block: zeros, byte 1 = 16,
  // the digest from byte 2. Writes 128 bytes.
  static int File(const unsigned char* signature_md5,
                  unsigned char* signature_crypt, int signatureLen);
  // Signs up to 128 bytes (first byte below 0x80), right-aligned in a zero
  // block. Writes 128 bytes.
  static int FileAny(const unsigned char* data, unsigned char* signature_crypt,
                     int dataLen);
  // Signs a 128-byte block (first byte below 0x80) and writes the result as
  // 256 lower-case hexadecimal digits (no terminator) into an output of
  // signatureLen >= 256 characters.
  static int FileEAD(const unsigned char* signature_md5, char* signature_crypt,
                     int signatureLen);
  // Signs a SHA-1 style digest (1 to 110 bytes, first byte below 0x80) in the
  // CF-e block and writes the result in Base64: 172 characters and a
  // terminator (173 bytes).
  static int FileCFe(const unsigned char* signature_sha1, char* signature_crypt,
                     int signatureLen);
  // Public-key operation of the file key: 128 bytes into signature_md5 (the
  // recovered block, for the caller to compare).
  static int Verify_File(const unsigned char* signature_crypt,
                         unsigned char* signature_md5);
  // Signs a 32-byte document block (first byte below 0x80); 32 bytes out.
  static int Document(const unsigned char* signature_doc,
                      unsigned char* signature_crypt);
  // Public-key operation of the document key: 32 bytes out.
  static int Verify_Document(const unsigned char* signature_crypt,
                             unsigned char* signature_doc);
  static int Digest(const unsigned char* Dig_buf, int Dig_buf_size,
                    unsigned char* Hash, int Hash_size, unsigned char Digest_algo);
  static int Random(unsigned char* buffer);  // 32 bytes

  // --- Keys -----------------------------------------------------------------
  static int Export_File_Key(RSA_KEY* key);      // 128-byte modulus
  static int Export_Document_Key(RSA_KEY* key);  // 32-byte modulus, 4 exp.
  // Public-key texts: 256 hexadecimal digits of modulus, '|', 8 of exponent,
  // '|' and a terminator (SIGNATURE_KEY_TEXT_SIZE bytes).
  static int Export_MIL_MIT_Key(char* buffer);
  static int Read_Fisco_Key(char* buffer, unsigned char index);
  // Appends the texts of authority slots 1.. up to the first unreadable one
  // to a terminated buffer with room for five texts; 1 when one was read.
  static int Export_Fisco_Key(char* buffer);
  // Stores an authority key given as hexadecimal texts in the first free
  // slot 1 to 5: 0 when stored; 1 when no slot is free or the session cannot
  // be opened; -1 when the chip refuses the key, when it is failing, or when
  // the texts are refused (modulus under 256 digits, more than 256 digits,
  // an exponent size with bit 1 or 2 set or over 256, or non-hexadecimal
  // text). Any non-zero answer means "not stored".
  static int Program_Fisco_Key(const char* module, unsigned module_size,
                               const char* expoent, unsigned expoent_size);
  static int Read_Dll_PubKey(char* buffer, int size);  // size >= 270
  // 0 chip name, 1 serial as 16 upper-case hexadecimal digits, 2 firmware
  // version; bufsize must be above 20.
  static int GetId(int id, char* buf, int bufsize);
  // Driver-key operations on a 128-byte staging block (longer input is cut,
  // shorter padded with zeros): the output length, -12 when it exceeds
  // outsize, -5 when the session or the chip fails.
  static int EncryptDLL(const char* inbuf, int insize, char* outbuf, int outsize);
  static int DecryptDLL(const char* inbuf, int insize, char* outbuf, int outsize);

  // --- Authorisations -------------------------------------------------------
  // Opens 256 hexadecimal characters of authorisation with the intervention
  // key into 128 bytes (cleared first).
  static int MIL_MIT(const unsigned char* signature_crypt,
                     unsigned char* signature_decrypt, unsigned a_Option);
  // Opens and checks an intervention authorisation for this printer: the
  // maker's tag, then (after copying the 3-character version, without a
  // terminator, to m_VersaoSB) serial or "***", CNPJ or "***", CRO or
  // 0xFFFF, the deadline's form and that it is not before datahora_inicio.
  // On success the deadline (0 = none) and the command list are filled.
  static int Manufacturer_MIL_MIT(const unsigned char* AssinaturaDigital,
                                  RtcAbsoluteTime datahora_inicio,
                                  RtcAbsoluteTime* datahora_timeout,
                                  const char* Num_Serie, const char* CNPJ,
                                  unsigned short CRO, MIL_CMD_List* m_MIL_CMD_List,
                                  char* m_VersaoSB, unsigned a_eInterface);
  // Refills the command list from an intervention authorisation; 0 with the
  // list cleared when it cannot be opened or does not carry the maker's tag.
  static int Manufacturer_MIL_CMD_List(const unsigned char* AssinaturaDigital,
                                       MIL_CMD_List* m_MIL_CMD_List);
  // Opens and checks a taxpayer-change authorisation; 1 when every field
  // matches (UF and Municipio are not checked when empty).
  static int Manufacturer_CNPJ_IE_IM(const unsigned char* AssinaturaDigital,
                                     const char* Num_Serie, const char* CNPJ,
                                     const char* IE, const char* IM,
                                     const char* UF, const char* Municipio,
                                     int TipoUsuario);
  // Opens 128 bytes with authority slot `index` (output cleared first).
  static int Fisco(unsigned char index, const unsigned char* signature_fisco,
                   unsigned char* signature_decrypt);
  // Opens the authority's document-quota message (256 hexadecimal
  // characters) with the first slot that names Num_Serie (20 characters);
  // fills the quota and its validity. An empty serial never matches.
  static int ProgramaQtDocAutorizados(const unsigned char* AssinaturaDigital,
                                      char* Num_Serie, int* a_COO,
                                      RtcAbsoluteTime* a_Data_hora_inicial,
                                      RtcAbsoluteTime* a_Data_hora_final);
  // 1 when an authority slot opens the RTD message (256 hexadecimal
  // characters) naming numSerie and the CRZ crz. An empty serial never
  // matches.
  static int VerifyRTD(const unsigned char* rtd, const char* numSerie, int crz);

  // --- Text conversions (no chip) -------------------------------------------
  // Size hexadecimal characters into Size / 2 bytes; 0 at the first
  // character that is not a digit or letter (bytes before it are written).
  static int StreamASCIItoHex(const char* StrIn, unsigned char* StrOut, int Size);
  // 2 * Size lower-case hexadecimal digits, no terminator.
  static int StreamHextoASCII(const unsigned char* StrIn, char* StrOut, int Size);
  // 1 when the bytes named by Size (at most 514) hexadecimal characters
  // equal StrIn2.
  static int StreamCmpASCIItoHex(const char* StrIn1, const unsigned char* StrIn2,
                                 int Size);
  // Base64 (RFC 4648 alphabet) of InSize bytes followed by one '='; no
  // terminator. 172 characters for 128 bytes, 44 for 32.
  static int StreamHexToBase64(const unsigned char* StrIn, char* StrOut, int InSize);

  // --- Information footer ---------------------------------------------------
  // Appends the information footer of a download file of kind `tipo` to the
  // terminated text signature_XML (which needs room for about 1000 more
  // characters plus the lengths of tipo and the identity texts), signing the
  // file's 16-byte MD5. Answers 1 when the footer holds a signature; a failed
  // signature gives the empty signature element and 0.
  static int FileXML(const char* tipo, const unsigned char* signature_md5,
                     char* signature_XML);

  // --- Settings -------------------------------------------------------------
  static void SetMakerTexts(const SignatureMakerTexts& texts);
  static SignatureMakerTexts GetMakerTexts();
  static SignatureMakerTexts DefaultMakerTexts();
};

#endif  // VELQARA_PLATFORM_SERVICES_SIGNATURE_H_
