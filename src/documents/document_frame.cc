// The frame of every printed document: the header with the taxpayer's
// identification (and the logo, and the banner of a journal reprint), the
// consumer and application identification blocks, and the footer with the
// signature, the printer's identification, the coded grand total, the date
// and the serial number. All of it is written through the command's
// m_PrinterDevice from the command's FDController.
#include <stdio.h>
#include <string.h>

#include <memory>

#include "commands/command.h"
#include "commands/fiscal_commands_enums.h"
#include "documents/document_frame.h"
#include "fiscaldata/base_contabil.h"
#include "fiscaldata/codificacao_gt.h"
#include "fiscaldata/config.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "fiscaldata/mf_reducao_z.h"
#include "foundation/financial.h"
#include "foundation/util.h"
#include "platform/devices/prn_buffer.h"
#include "platform/services/nvram_config.h"
#include "printer/bitmap.h"
#include "printer/printer_device.h"
#include "storage/logger_service.h"
#include "storage/mf_registers.h"

namespace {

// Graphics are measured in dots: a character column is 12 dots, a line 576.
constexpr int kDotsPerColumn = 12;
// kColumns times kDotsPerColumn: 48 x 12 = 576.
constexpr int kDotsPerLine = 576;
// The identification line of the header is condensed, 64 columns.
constexpr int kCondensedColumns = 64;
// The taxpayer's texts and the lines of the logo-left header.
constexpr int kTextSize = 133;
// Indexes 0 to 2 hold the taxpayer's three texts, 3 to 5 the CNPJ, IE and IM.
constexpr int kLogoLeftLines = 6;
// A 24-dot stripe: three bytes a column.
constexpr int kStripeRows = 24;
// The gap between the logo and the texts: 12 blank columns of a stripe.
constexpr int kGapBytes = 36;
// The coded grand total: 18 letters or more, within a 48-column line.
constexpr int kCodedGTSize = 49;

// The mark printed after the serial number.
const uint8_t kBRMark[30] = {0x01, 0x00, 0x07, 0x00, 0x59, 0x00, 0x69, 0x00, 0x49, 0x00,
                             0x4A, 0x00, 0x54, 0x00, 0x21, 0x00, 0x06, 0x00, 0x58, 0x00,
                             0x68, 0x00, 0x4C, 0x00, 0x4A, 0x00, 0x51, 0x00, 0x20, 0x00};

const char* Masked(const char* number, char* mask, int mask_size) {
  return MaskedCpfCnpj(number, mask, mask_size);
}

// One of the taxpayer's three texts: raw bytes (escape codes kept) for a
// printed medium, plain text otherwise; returns its length.
enum TaxpayerText { kRazaoSocial, kNomeFantasia, kEndereco };
// The buffer is zeroed first, so callers can test text[0] for an empty text. The raw length is the
// getter's own count, kept within 0 and `size`; at `size` there may be no terminator, so a raw
// text must be printed with its length.
int ReadTaxpayerText(FiscalDataController* fdc, TaxpayerText which, EMidia midia, char* text,
                     int size) {
  memset(text, 0, size);
  if (midia == IMPRESSAO) {
    int length = 0;
    switch (which) {
      case kRazaoSocial: length = fdc->DadosContribuinte_GetRawRazaoSocial(text, size); break;
      case kNomeFantasia: length = fdc->DadosContribuinte_GetRawNomeFantasia(text, size); break;
      case kEndereco: length = fdc->DadosContribuinte_GetRawEndereco(text, size); break;
    }
    if (length < 0) return 0;
    return length < size ? length : size;
  }
  switch (which) {
    case kRazaoSocial: fdc->DadosContribuinte_GetRazaoSocial(text, size); break;
    case kNomeFantasia: fdc->DadosContribuinte_GetNomeFantasia(text, size); break;
    case kEndereco: fdc->DadosContribuinte_GetEndereco(text, size); break;
  }
  text[size - 1] = '\0';
  return static_cast<int>(strlen(text));
}

// A logo name is letters and digits only, short enough for the path.
bool IsValidLogoName(const char* name) {
  // Looks at 14 bytes at most: a name with no terminator among them gives 14, over the limit of
  // 13, and is refused without reading further.
  size_t length = strnlen(name, kLogoNameMax + 1);
  if (length == 0 || length > kLogoNameMax) return false;
  for (size_t i = 0; i < length; ++i) {
    char c = name[i];
    bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    bool digit = c >= '0' && c <= '9';
    // Dots and path separators fail here as well, so a name cannot lead out of the logo directory.
    if (!letter && !digit) return false;
  }
  return true;
}

// Reads "width height " at the head of a logo file; the offset of the pixel
// data, or -1 when the head is not two numbers followed by blanks.
int ParseLogoHead(const char* data, int size, int* width, int* height) {
  int blanks = 0;
  int values[2] = {0, 0};
  int i = 0;
  // Digits build up values[blanks] and each blank moves on to the next number; the second blank
  // ends the head. "128 64 " gives 128, 64 and offset 7. Two blanks in a row leave the second
  // number 0, which LoadLogoImage refuses.
  while (i < size && blanks < 2) {
    char c = data[i++];
    if (c == ' ') {
      ++blanks;
      continue;
    }
    if (c < '0' || c > '9') return -1;
    // Tested before the multiplication, so a value can reach at most 100000 x 10 + 9 = 1000009 and
    // stays within an int.
    if (values[blanks] > 100000) return -1;
    values[blanks] = values[blanks] * 10 + (c - '0');
  }
  if (blanks < 2) return -1;
  *width = values[0];
  *height = values[1];
  return i;
}

// The IE or the IM of the header's identification line, when programmed
// and not empty: a piece that would pass the condensed line starts a new
// one. `used` is the width used so far.
void PrintIdentificationPiece(PrinterDevice* device, FiscalDataController* fdc, int programado,
                              const char* label, char* (FiscalDataController::*get)(char*, int),
                              int* used) {
  // Starts zeroed, so a getter that writes nothing counts as an empty value and prints nothing.
  char value[21] = {};
  (fdc->*get)(value, sizeof(value));
  if (programado != 1 || value[0] == '\0') return;
  int length = static_cast<int>(strlen(label) + strlen(value));
  // A piece is moved whole, never split. With 24 columns used, " IE: " and 20 characters reach 49;
  // " IM: " and 20 more would reach 74, past 64, so the IM starts a new line and the count
  // restarts at 0.
  if (*used + length > kCondensedColumns) {
    device->NewLine(1);
    *used = 0;
  }
  int printed = device->Print("%s%s", label, value);
  if (printed > 0) *used += printed;
}

}  // namespace

// The result points into one of the caller's two buffers, so it is valid only as long as they are;
// nothing is allocated.
const char* MaskedCpfCnpj(const char* number, char* mask, int mask_size) {
  if (Util::GetMask_CPF_CNPJ(mask, mask_size, number) == 0) return mask;
  return number;
}

// snprintf cuts at `size`: the 19 characters of date and time, the flag and the terminator need 21
// bytes, and a shorter buffer loses the flag first.
void DocumentDateTime(RtcAbsoluteTime when, bool with_flag, char flag, char* out, int size) {
  char text[32] = {};
  when.ToStrDateTime(text);
  if (with_flag) {
    snprintf(out, size, "%s%c", text, flag);
  } else {
    snprintf(out, size, "%s", text);
  }
}

void CutPaper(PrinterDevice* device) {
  int type = nvramConfig.GetPaperCutType();
  int option = type == PrinterDevice::FULL_PAPER_CUT ? nvramConfig.GetPaperBackConfig() : 5;
  device->PaperCut(static_cast<PrinterDevice::EPaperCutType>(type), option);
}

int LogoFilePath(const char* name, char* path, int size) {
  if (path == nullptr || size < kLogoPathSize || name == nullptr || !IsValidLogoName(name)) {
    return 0;
  }
  // The longest path just fits: 5 characters of "\LOGO", one separator and 13 of name make 19, and
  // the terminator fills the 20th byte.
  snprintf(path, kLogoPathSize, "%s%s%s", "\\LOGO", "\\", name);
  return 1;
}

int LoadLogoImage(const char* data, int size) {
  if (data == nullptr || size <= 0) return 0;
  int width = 0;
  int height = 0;
  int offset = ParseLogoHead(data, size, &width, &height);
  // A file shorter than the picture it declares is refused.
  if (offset < 0 || width <= 0 || height <= 0 ||
      Bitmap::ByteCount(width, height) > size - offset) {
    return 0;
  }
  // Reached only after all checks have passed, so refused data leaves the store as it was.
  BitmapStatic* store = BitmapStatic::getInstance();
  store->SetBitmap(width, height, reinterpret_cast<const uint8_t*>(data + offset));
  return store->IsValid() ? 1 : 0;
}

int RecoverBitmapFromMFD(const char* name) {
  char path[kLogoPathSize];
  if (!LogoFilePath(name, path, sizeof(path))) return 0;
  int handle = OpenReadFile(path);
  if (handle < 0) return 0;
  int result = 0;
  int size = GetReadFileSize(handle);
  // An empty file or a failed size query skips the allocation; the null buffer then skips the
  // read, and the handle is still closed below.
  PRN_BUFFER* buffer = size > 0 ? AllocatePrnBuffer(static_cast<unsigned>(size)) : nullptr;
  if (buffer != nullptr) {
    char* data = buffer->m_Data;
    // Anything but a full read counts as a failure, so a partly filled buffer is never parsed.
    if (VyrReadFile(handle, reinterpret_cast<unsigned char*>(data), size) == size) {
      result = LoadLogoImage(data, size);
    }
    // Must stay after LoadLogoImage, which reads straight from this buffer.
    ReleasePrnBuffer(buffer);
  }
  CloseReadFile(handle);
  return result;
}

int Bitmap2Graphics24(const Bitmap* bitmap, int row, unsigned char* out, int out_size) {
  if (bitmap == nullptr || out == nullptr) return -22;
  int width = bitmap->GetWidth();
  // Checked before the first write, as column x fills bytes 3x to 3x + 2: a width of 100 needs 300
  // bytes. `row` is not checked here; the caller steps it by 24.
  if (width < 0 || out_size < 3 * width) return -12;
  for (int x = 0; x < width; ++x) {
    out[3 * x] = bitmap->GetPixelsY(x, row);
    out[3 * x + 1] = bitmap->GetPixelsY(x, row + 8);
    out[3 * x + 2] = bitmap->GetPixelsY(x, row + 16);
  }
  return 0;
}

int Command::PrintHeader(EMidia a_eMidia) {
  if (FDController == nullptr) return 0;
  return PrintCabecalho(FDController->Conf_GetTipoDeCabecalho(), a_eMidia);
}

int Command::PrintCabecalho(ETipoDeCabecalho a_eTipo, EMidia a_eMidia) {
  PrinterDevice* device = m_PrinterDevice;
  if (device == nullptr || FDController == nullptr) return 0;
  int result = 1;
  // Comes before the choice of layout, so that the logo-left header carries the reprint banner
  // too.
  if (m_eInstanceType == IT_REIMPRESSAO) PrintHeaderReimpressao();
  const int cnpj_programado = FDController->DadosContribuinte_GetCNPJProgramado();
  const int ie_programado = FDController->DadosContribuinte_GetIEProgramado();
  const int im_programado = FDController->DadosContribuinte_GetIMProgramado();
  // Without a programmed CNPJ the logo-left type falls through to the plain header below, which
  // prints no logo for it.
  if (a_eTipo == LOGOMARCA_ESQUERDA && cnpj_programado) return PrintLogoLeft(a_eMidia);

  // Centred once the CNPJ is programmed, left-aligned before that. It is a lambda because the
  // alignment has to be chosen again after every text.
  auto align = [&]() {
    if (cnpj_programado) {
      device->CenterAlign();
    } else {
      device->LeftAlign();
    }
  };
  align();
  if (a_eTipo == LOGOMARCA_CENTRALIZADA) {
    Bitmap* logo = GetLogomarcaHeader();
    if (logo != nullptr) {
      device->PrintBitmap(logo);
      device->HorizontalRule();
    } else {
      // A logo that cannot be had does not stop the header: the texts and the identification line
      // still follow, and only the returned 0 tells the caller.
      result = 0;
    }
  }
  char text[kTextSize];
  for (TaxpayerText which : {kRazaoSocial, kNomeFantasia, kEndereco}) {
    int length = ReadTaxpayerText(FDController, which, a_eMidia, text, sizeof(text));
    // An empty text takes no line on the paper.
    if (text[0] == '\0') continue;
    device->PrintString(text, length);
    device->NewLine(1);
    // Raw texts can carry escape codes, so the device goes back to its defaults after each one,
    // and the alignment is then set anew instead of being relied on.
    device->SetDefaultValues();
    align();
  }

  device->CondensedOn();
  // Counts the condensed columns used; PrintIdentificationPiece reads and updates it to decide
  // where the line breaks, so the CNPJ, the IE and the IM must be printed in this order.
  int used = 0;
  if (cnpj_programado) {
    char value[21] = {};
    char mask[32] = {};
    FDController->DadosContribuinte_GetCNPJ(value, sizeof(value));
    if (value[0] != '\0') {
      int printed = device->Print("CNPJ: %s", Masked(value, mask, sizeof(mask)));
      if (printed > 0) used += printed;
    }
    PrintIdentificationPiece(device, FDController, ie_programado, " IE: ",
                             &FiscalDataController::DadosContribuinte_GetIE, &used);
    PrintIdentificationPiece(device, FDController, im_programado, " IM: ",
                             &FiscalDataController::DadosContribuinte_GetIM, &used);
  } else {
    // Until the CNPJ is programmed only the bare labels are printed, even when an IE or IM has
    // been programmed.
    device->Print("CNPJ:                   ");
    device->Print(" IE:             ");
    device->Print(" IM:");
  }
  device->NewLine(1);
  // Condensed type is switched off before the rule, which is thus printed in normal type.
  device->CondensedOff();
  device->HorizontalRule();
  return result;
}

int Command::PrintHeaderReimpressao() {
  PrinterDevice* device = m_PrinterDevice;
  if (device == nullptr || FDController == nullptr) return 0;
  static const char kRule[] = "------------------------------------------------";
  char when[32] = {};
  // The banner's date, flag and COO range come from the controller's reprint data, not from the
  // clock.
  FDController->DadosReimpressao_GetData().ToStrDateTime(when);
  device->NewLine(3);
  device->Print("%s", kRule);
  device->Print("                  FITA DETALHE                  ");
  device->NewLine(1);
  device->Print("           Emiss\xE3o: %s%c         ", when,
                static_cast<char>(FDController->DadosReimpressao_GetFlagHorarioVerao()));
  device->NewLine(1);
  // The counters are padded with zeros to nine digits: 57 prints as 000000057.
  device->Print("           COOi = %09d COOf = %09d          ",
                FDController->DadosReimpressao_GetCOOInicial(),
                FDController->DadosReimpressao_GetCOOFinal());
  device->NewLine(1);
  device->Print("%s", kRule);
  device->NewLine(2);
  return 1;
}

// The result is the shared logo store itself or null. Callers must not free it, and the next logo
// loaded replaces what it holds.
Bitmap* Command::GetLogomarcaHeader() {
  if (FDController == nullptr) return nullptr;
  const char* name = FDController->DadosContribuinte_GetLogomarca();
  if (name == nullptr || name[0] != 'L') return nullptr;
  BitmapStatic* store = BitmapStatic::getInstance();
  // A live document reads the file only while the store holds no valid logo. A reprint reads it
  // each time, so that its logo follows the name given by its own controller.
  if (m_eInstanceType == IT_REIMPRESSAO || !store->IsValid()) {
    // One character longer than a valid name plus the terminator: strncpy keeps up to 14
    // characters, so an overlong name arrives with 14 and is refused, where a cut to 13 could pass
    // as another logo's name. The zeroed last byte ends the string.
    char copy[kLogoNameMax + 2] = {};
    strncpy(copy, name, sizeof(copy) - 1);
    if (!RecoverBitmapFromMFD(copy)) return nullptr;
  }
  return store;
}

// Prints logo and texts side by side, one 24-dot stripe and one text line per pass. When they do
// not fit together the texts are printed alone, centred, and the result is 0; when a buffer cannot
// be had it returns 0 before printing anything.
int Command::PrintLogoLeft(EMidia a_eMidia) {
  PrinterDevice* device = m_PrinterDevice;
  if (device == nullptr || FDController == nullptr) return 0;
  static const uint8_t kGap[kGapBytes] = {};
  int result = 1;

  Bitmap* logo = GetLogomarcaHeader();
  PRN_BUFFER* stripe = nullptr;
  PRN_BUFFER* blank = nullptr;
  int stripe_bytes = 0;
  if (logo != nullptr) {
    // Three bytes for each dot column, the size Bitmap2Graphics24 demands: a logo 200 dots wide
    // takes 600 bytes.
    stripe_bytes = 3 * logo->GetWidth();
    stripe = AllocatePrnBuffer(static_cast<unsigned>(stripe_bytes));
    if (stripe == nullptr) return 0;
    blank = AllocatePrnBuffer(static_cast<unsigned>(stripe_bytes));
    if (blank == nullptr) {
      // The first buffer has to be given back here, since the common release at the end is not
      // reached.
      ReleasePrnBuffer(stripe);
      return 0;
    }
    memset(stripe->m_Data, 0, stripe_bytes);
    // `blank` stays zero throughout and stands in for the logo on lines above and below it, so the
    // texts keep the same left edge; `stripe` is refilled for each stripe.
    memset(blank->m_Data, 0, stripe_bytes);
  }

  char lines[kLogoLeftLines][kTextSize];
  int lengths[kLogoLeftLines] = {};
  memset(lines, 0, sizeof(lines));
  // The lengths of the three texts come from the reader and not from strlen, because a raw text
  // may have no terminator.
  lengths[0] = ReadTaxpayerText(FDController, kRazaoSocial, a_eMidia, lines[0], kTextSize);
  lengths[1] = ReadTaxpayerText(FDController, kNomeFantasia, a_eMidia, lines[1], kTextSize);
  lengths[2] = ReadTaxpayerText(FDController, kEndereco, a_eMidia, lines[2], kTextSize);
  if (FDController->DadosContribuinte_GetCNPJProgramado() == 1) {
    char value[21] = {};
    char mask[32] = {};
    FDController->DadosContribuinte_GetCNPJ(value, sizeof(value));
    if (value[0] != '\0') {
      snprintf(lines[3], kTextSize, "CNPJ: %s", Masked(value, mask, sizeof(mask)));
    }
    bool ie_written = false;
    FDController->DadosContribuinte_GetIE(value, sizeof(value));
    if (FDController->DadosContribuinte_GetIEProgramado() && value[0] != '\0') {
      snprintf(lines[4], kTextSize, "IE: %s", value);
      ie_written = true;
    }
    FDController->DadosContribuinte_GetIM(value, sizeof(value));
    if (FDController->DadosContribuinte_GetIMProgramado() && value[0] != '\0') {
      snprintf(lines[ie_written ? 5 : 4], kTextSize, "IM: %s", value);
    }
    // Lines not written are still zeroed and get length 0. When no CNPJ is programmed this is
    // skipped and the three lengths keep their initial 0.
    for (int i = 3; i < kLogoLeftLines; ++i) lengths[i] = static_cast<int>(strlen(lines[i]));
  }

  int longest = 0;
  for (int length : lengths) longest = length > longest ? length : longest;
  int logo_width = logo != nullptr ? logo->GetWidth() : 0;
  // Texts, logo and a gap of one character column must fit in 576 dots. With a logo of 200 dots,
  // 30 characters give 360 + 200 + 12 = 572 and fit; 31 give 584 and the logo is dropped. Without
  // a logo the limit is 47 characters.
  if (kDotsPerColumn * longest + logo_width + kDotsPerColumn > kDotsPerLine) result = 0;

  int stripes = 0;
  int lead_in = 0;
  if (logo != nullptr) {
    // Rounded up so that the last rows are not lost: a height of 50 gives 2 full stripes and 1 for
    // the remaining 2 rows.
    stripes = logo->GetHeight() / kStripeRows + (logo->GetHeight() % kStripeRows ? 1 : 0);
    if (stripes < kLogoLeftLines) {
      // Blank lines that centre a low logo against the six text lines: 1 stripe gets 2, 3 stripes
      // get 1. For 5 stripes the division gives 0 and is raised to 1, which still ends within the
      // six lines.
      lead_in = (kLogoLeftLines - stripes) / 2;
      if (lead_in < 1) lead_in = 1;
    }
  }
  // Logo and text share a line only when left-aligned; texts printed alone are centred.
  if (result == 1 && logo != nullptr) {
    device->LeftAlign();
  } else {
    device->CenterAlign();
  }

  int row = 0;
  int next_line = 0;
  // Each pass prints one paper line, and the loop ends when both stripes and texts are used up. A
  // logo of 3 stripes gives a blank, three stripes and two blanks beside the six texts; one of 8
  // stripes runs on for two lines without text.
  while (stripes > 0 || next_line < kLogoLeftLines) {
    if (logo != nullptr) {
      const uint8_t* graphic = reinterpret_cast<const uint8_t*>(blank->m_Data);
      if (lead_in > 0) {
        --lead_in;
      } else if (stripes > 0) {
        Bitmap2Graphics24(logo, row, reinterpret_cast<unsigned char*>(stripe->m_Data),
                          stripe_bytes);
        graphic = reinterpret_cast<const uint8_t*>(stripe->m_Data);
        row += kStripeRows;
        // Counted down even when the graphic is not printed below; otherwise the loop would not
        // end.
        --stripes;
      }
      // Other media get the texts only, and so does paper when the logo did not fit.
      if (a_eMidia == IMPRESSAO && result == 1) {
        device->PrintGraphic24(graphic, static_cast<uint32_t>(stripe_bytes));
        device->PrintGraphic24(kGap, kGapBytes);
      }
    }
    if (next_line < kLogoLeftLines) {
      // An empty line prints no text but still takes its pass and its line end, so each text keeps
      // its place beside the logo.
      if (lengths[next_line] > 0) device->PrintString(lines[next_line], lengths[next_line]);
      ++next_line;
    }
    device->NewLine(1);
  }
  device->CenterAlign();
  device->HorizontalRule();
  // Both buffers live until here, so a return added inside the loop would have to release them.
  // The logo belongs to the store and is not released.
  if (stripe != nullptr) ReleasePrnBuffer(stripe);
  if (blank != nullptr) ReleasePrnBuffer(blank);
  return result;
}

int Command::PrintCabecalhoFromMF() {
  PrinterDevice* device = m_PrinterDevice;
  if (device == nullptr || FDController == nullptr) return 0;
  // Takes the identification from the last user register of the fiscal memory, not from the
  // controller's current values. Registers count from 0, so the last is count - 1; with none, or
  // when it cannot be loaded, 0 is returned and nothing is printed.
  int count = FDController->DadosContribuinte_MFGetRegistersCount();
  if (count <= 0) return 0;
  MFDadosUsuario user;
  if (FDController->DadosContribuinte_MFLoad(&user, count - 1) == 1) return 0;
  device->CenterAlign();
  char mask[32] = {};
  if (user.Get_CNPJ()[0] != '\0') {
    device->Print("CNPJ:%s", Masked(user.Get_CNPJ(), mask, sizeof(mask)));
    device->NewLine(1);
  }
  if (user.Get_IE()[0] != '\0') {
    device->Print("IE:%s", user.Get_IE());
    device->NewLine(1);
  }
  if (user.Get_IM()[0] != '\0') {
    device->Print("IM:%s", user.Get_IM());
    device->NewLine(1);
  }
  device->HorizontalRule();
  return 1;
}

namespace {

// The consumer block of a receipt or of a voucher.
struct ConsumerSource {
  // The getters that tell the two consumer blocks apart, as member pointers, so that
  // PrintConsumerBlock holds the layout once for both.
  int (FiscalDataController::*programado)();
  char* (FiscalDataController::*cpf_cnpj)(char*, int);
  char* (FiscalDataController::*nome)(char*, int);
  char* (FiscalDataController::*endereco)(char*, int);
};

void PrintConsumerBlock(PrinterDevice* device, FiscalDataController* fdc,
                        const ConsumerSource& source) {
  // With no consumer programmed nothing is printed, not even the closing rule, and the callers
  // still return 1.
  if ((fdc->*source.programado)() != 1) return;
  device->LeftAlign();
  char text[100] = {};
  char mask[32] = {};
  (fdc->*source.cpf_cnpj)(text, sizeof(text));
  if (text[0] != '\0') {
    device->Print("CNPJ/CPF consumidor: %s", Masked(text, mask, sizeof(mask)));
    device->NewLine(1);
  }
  // Cleared before each getter: one that writes nothing then leaves an empty text, and the
  // previous field is not printed again under the wrong label.
  memset(text, 0, sizeof(text));
  (fdc->*source.nome)(text, sizeof(text));
  if (text[0] != '\0') {
    device->Print("NOME: %s", text);
    device->NewLine(1);
  }
  memset(text, 0, sizeof(text));
  (fdc->*source.endereco)(text, sizeof(text));
  if (text[0] != '\0') {
    device->Print("ENDERE\xC7O: %s", text);
    device->NewLine(1);
  }
  device->HorizontalRule();
}

}  // namespace

int Command::PrintConsumerId() {
  if (m_PrinterDevice == nullptr || FDController == nullptr) return 0;
  static const ConsumerSource kReceipt = {
      &FiscalDataController::DadosConsumidor_GetProgramado,
      &FiscalDataController::DadosConsumidor_GetCPFCNPJ,
      &FiscalDataController::DadosConsumidor_GetNome,
      &FiscalDataController::DadosConsumidor_GetEndereco};
  PrintConsumerBlock(m_PrinterDevice, FDController, kReceipt);
  return 1;
}

int Command::PrintConsumerCCDId() {
  if (m_PrinterDevice == nullptr || FDController == nullptr) return 0;
  static const ConsumerSource kVoucher = {
      &FiscalDataController::DadosConsumidorCCD_GetProgramado,
      &FiscalDataController::DadosConsumidorCCD_GetCPFCNPJ,
      &FiscalDataController::DadosConsumidorCCD_GetNome,
      &FiscalDataController::DadosConsumidorCCD_GetEndereco};
  PrintConsumerBlock(m_PrinterDevice, FDController, kVoucher);
  return 1;
}

int Command::PrintIdPafEcf() {
  PrinterDevice* device = m_PrinterDevice;
  if (device == nullptr || FDController == nullptr) return 0;
  char id[100] = {};
  FDController->DadosPDV_GetIdAplicativo(id, sizeof(id));
  if (id[0] != '\0') {
    device->LeftAlign();
    device->HorizontalRule();
    device->Print("%s", id);
    device->NewLine(1);
  }
  // Printed in both cases: an identification stands between two rules, and an empty one leaves
  // this single rule.
  device->HorizontalRule();
  return 1;
}

namespace {

// The grand-total line: the coded GT at the left, the date ending at
// column 48.
void PrintGrandTotalLine(PrinterDevice* device, const char* gt,
                         const char* date) {
  // The blanks are worked out from the columns really printed: a GT of 18 letters and a date of 19
  // characters with its flag leave 48 - 18 - 20 = 10.
  int left = device->Print("%s", gt);
  device->PrintRepeat(" ", kColumns - (left > 0 ? left : 0) - static_cast<int>(strlen(date)));
  device->Print("%s", date);
  device->NewLine(1);
}

// The grand total of a fiscal-memory image, coded as a footer prints it:
// the GT of its last Z reduction (0 when that register cannot be read),
// coded with its newest readable GT coding (the controller's word when it
// holds none).
void CodedGTFromMF(FiscalDataController* fdc, char* out, int size) {
  Financial gt;
  const int z_count = fdc->ReducaoZ_MFGetRegistersCount();
  if (z_count > 0) {
    std::unique_ptr<MFReducaoZ> z(new MFReducaoZ);
    z->Init();
    // Only a return of 0 counts as loaded; otherwise `gt` keeps its initial value.
    if (fdc->ReducaoZ_MFLoad(z.get(), z_count - 1) == 0) {
      gt = z->Get_BaseContabil(0)->GetFinGT();
    }
  }
  char word[CodificacaoGT::m_GT_SIZE + 1] = {};
  // Read first as the fallback; the loop below overwrites it as soon as a stored coding can be
  // used.
  fdc->CodificacaoGT_GetCodificacaoGT(word, sizeof(word));
  // Goes from the last register back and stops at the first that loads and has the full size: with
  // 3 registers it tries 2, 1, 0. With none, r starts at -1 and the controller's word stays.
  for (int r = fdc->CodGT_MFGetRegistersCount() - 1; r >= 0; --r) {
    MFCodificacaoGT coding;
    if (fdc->CodGT_MFLoad(&coding, r) == 0 &&
        coding.Get_CodificacaoSize() == CodificacaoGT::m_GT_SIZE) {
      // Copies exactly m_GT_SIZE bytes, so the zero at the end of `word` remains in place.
      memcpy(word, coding.Get_Codificacao(), CodificacaoGT::m_GT_SIZE);
      break;
    }
  }
  CodificacaoGT coded;
  coded.Setm_sCodificacaoGT(word, CodificacaoGT::m_GT_SIZE);
  coded.Getm_sGTCodificado(gt, out, size);
}

// "FAB: " and the serial in bold, the mark at the end of the line.
void PrintSerialLine(PrinterDevice* device, const char* serial) {
  int used = device->Print("FAB: ");
  device->BoldOn();
  int printed = device->Print("%s", serial);
  device->BoldOff();
  used = (used > 0 ? used : 0) + (printed > 0 ? printed : 0);
  // Three columns are kept for the mark: "FAB: " and a serial of 20 characters use 25, so 48 - 25
  // - 3 = 20 blanks follow.
  device->PrintRepeat(" ", kColumns - used - 3);
  device->PrintGraphic8(kBRMark, sizeof(kBRMark));
  device->NewLine(1);
}

}  // namespace

int Command::PrintFooter(int a_bCupomFiscal, int corte) {
  PrinterDevice* device = m_PrinterDevice;
  if (device == nullptr || FDController == nullptr) return 0;
  // The end time is taken only when none is set yet, so a time already recorded for the command is
  // the one printed.
  if (m_dtExecEnd.Seconds() == 0) m_dtExecEnd.GetCurrentDateTime();
  device->CenterAlign();
  if (m_bSignedDoc == 1) {
    // The signature's bar code text comes in two parts of 40 characters, each with room for its
    // terminator, and is printed as two CODE128 codes followed by the base64 form.
    char code1[41] = {};
    char code2[41] = {};
    FiscalDataController::AssinaturaDigital_GetCodigoBarras(code1, code2,
                                                            m_sAssinaturaDigitalDocumento);
    device->SetBarcodeSize(24, 2);
    device->SetBarcodeFont(PrinterDevice::FONT_DEFAULT, PrinterDevice::HRI_POSITION_NONE);
    device->PrintBarcode(PrinterDevice::BC_CODE128, code1, 40, 0);
    device->PrintBarcode(PrinterDevice::BC_CODE128, code2, 40, 0);
    char base64[46] = {};
    FiscalDataController::AssinaturaDigital_GetBase64(base64, m_sAssinaturaDigitalDocumento);
    device->Print("%s", base64);
    device->NewLine(1);
    device->LeftAlign();
  }
  device->LeftAlign();
  device->CondensedOn();
  char text[49] = {};
  // One buffer serves field after field, so each value has to be printed before the next getter
  // overwrites it.
  device->Print("MARCA: %s", FDController->DadosECF_GetMarca(text, sizeof(text)));
  device->Print(" MOD: %s", FDController->DadosECF_GetModelo(text, sizeof(text)));
  device->Print(" %s  ", FDController->DadosECF_GetTipoECF(text, sizeof(text)));
  device->Print("VERS\xC3O: %s  ", FDController->DadosECF_GetVersaoSB(text, sizeof(text)));
  device->NewLine(1);
  // Needs its own buffer, because it is printed in the same call that fills `text` with the
  // sequence number.
  char loja[49] = {};
  FDController->DadosPDV_GetLoja(loja, sizeof(loja));
  device->Print("ECF: %3s LJ: %4s", FDController->DadosECF_GetNrOrdemSeq(text, sizeof(text)),
                loja);
  device->Print(" OPR: %s", FDController->DadosPDV_GetNomeOperador(text, sizeof(text)));
  device->CondensedOff();
  device->NewLine(1);

  char date[32] = {};
  // The flag is added only while summer time is configured, so the date takes 20 columns then and
  // 19 otherwise; PrintGrandTotalLine adjusts the blanks to it.
  DocumentDateTime(m_dtExecEnd, FDController->Conf_GetHorarioVerao() == 1,
               static_cast<char>(FDController->Conf_GetFlagHorarioVerao()), date, sizeof(date));
  char gt[kCodedGTSize] = {};
  FDController->CodificacaoGT_GetGTcodificado(gt, sizeof(gt));
  PrintGrandTotalLine(device, gt, date);

  if (a_bCupomFiscal != 0) {
    char key[45] = {};
    FDController->CFe_GetChaveDeBusca(key, sizeof(key));
    // The loop below runs to the terminator, so one is forced into the last byte whatever the
    // getter wrote.
    key[sizeof(key) - 1] = '\0';
    for (int i = 0; key[i] != '\0'; ++i) {
      // A blank before characters 11, 22 and 33 splits a key of 44 into four groups of 11; with
      // the 3 blanks it takes 47 of the 48 columns.
      if (i == 11 || i == 22 || i == 33) device->Print(" ");
      device->Print("%c", key[i]);
    }
    device->Print("\n");
  }

  FDController->DadosECF_GetNrFabrECF(text, sizeof(text));
  PrintSerialLine(device, text);

  // Only a normally executed command with `corte` 1 cuts the paper. An IT_DLL instance feeds five
  // lines instead, and in all other cases the document ends with the serial line.
  if (m_eInstanceType == IT_EXEC_NORMAL && corte == 1) {
    device->PaperCut(static_cast<PrinterDevice::EPaperCutType>(nvramConfig.GetPaperCutType()),
                     nvramConfig.GetPaperBackConfig());
  } else if (m_eInstanceType == IT_DLL) {
    device->NewLine(5);
  }
  return 1;
}

int Command::PrintFooterFromMF() {
  PrinterDevice* device = m_PrinterDevice;
  if (device == nullptr || FDController == nullptr) return 0;
  device->HorizontalRule();
  if (m_dtExecEnd.Seconds() == 0) m_dtExecEnd.GetCurrentDateTime();
  device->LeftAlign();
  int count = FDController->DadosECF_MFGetRegistersCount();
  // The rule is already on the paper at this point, so a returned 0 can mean a footer that was
  // begun and not completed.
  if (count <= 0) return 0;
  MFDadosECF ecf;
  if (FDController->DadosECF_MFLoad(&ecf, count - 1) == 1) return 0;
  MFSoftwareBasico software;
  int software_count = FDController->SB_MFGetRegistersCount();
  // A software register is optional: with none stored, the footer is still printed, with the
  // version `software` holds from its construction.
  if (software_count > 0) FDController->SB_MFLoad(&software, software_count - 1);

  int left = device->Print("MARCA: %s", ecf.Get_Marca());
  char model[40] = {};
  // Built in full before printing, because its width sets the blanks that make it end at column
  // 48: "MARCA: ABC" and "MOD: X1" leave 48 - 10 - 7 = 31.
  snprintf(model, sizeof(model), "MOD: %s", ecf.Get_Modelo());
  device->PrintRepeat(" ", kColumns - (left > 0 ? left : 0) - static_cast<int>(strlen(model)));
  device->Print("%s", model);
  device->NewLine(1);
  device->Print("%s  ", ecf.Get_Tipo());
  device->Print("VERS\xC3O: %s  ", software.Get_VersaoSB());
  // ECF, LJ and OPR appear as labels only; no values are looked up for them here.
  device->Print("ECF:      LJ:    ");
  device->NewLine(1);
  device->Print("OPR: ");
  device->NewLine(1);

  char date[32] = {};
  // No summer-time flag here, unlike in PrintFooter, so the date is one column shorter.
  DocumentDateTime(m_dtExecEnd, false, ' ', date, sizeof(date));
  char gt[kCodedGTSize] = {};
  CodedGTFromMF(FDController, gt, sizeof(gt));
  PrintGrandTotalLine(device, gt, date);
  PrintSerialLine(device, ecf.Get_Serial());
  device->NewLine(3);
  return 1;
}

char* MoneyText(const Financial& value, char* text, int size) {
  return value.ToString(text, size, FIN_STR_DEFAULT);
}

int PrintValueLineNoEnd(PrinterDevice* device, const char* label, const char* value, char sign,
                        int reserved) {
  int used = device->Print("%s", label);
  if (used < 0) used = 0;
  int value_width = static_cast<int>(strlen(value)) + (sign != 0 ? 1 : 0);
  // The sign counts as part of the value: "TOTAL" with "1.234,56" and '-' gets 48 - 5 - 9 = 34
  // blanks and ends at column 48. With 2 columns reserved it gets 32 and ends at 46.
  used += device->PrintRepeat(" ", kColumns - reserved - used - value_width);
  int printed = sign != 0 ? device->Print("%c%s", sign, value) : device->Print("%s", value);
  // A print that reports a negative count adds nothing, so the returned width never shrinks
  // because of it.
  return used + (printed > 0 ? printed : 0);
}

void PrintValueLine(PrinterDevice* device, const char* label, const char* value, char sign) {
  PrintValueLineNoEnd(device, label, value, sign);
  device->NewLine(1);
}

void PrintValueLine(PrinterDevice* device, const char* label, const Financial& value, char sign) {
  // Above the 40 bytes MoneyText asks for, and alive until the line is printed, which matters
  // because MoneyText returns this same buffer.
  char text[50] = {};
  PrintValueLine(device, label, MoneyText(value, text, sizeof(text)), sign);
}

void PrintDocumentLine(PrinterDevice* device, FiscalDataController* fdc, RtcAbsoluteTime start,
                       const char* counter_format, int counter) {
  char when[32] = {};
  start.ToStrDateTime(when);
  device->Print("%s%c", when, static_cast<char>(fdc->Conf_GetFlagHorarioVerao()));
  // This parameter really is used as a format, so it must hold exactly one int conversion and must
  // not come from stored text.
  device->Print(counter_format, counter);
  device->BoldOn();
  // The COO is read at the moment of printing, so the counter must already have this document's
  // number. Date and flag take 20 columns, " GNF:%09d" 14 and this part 14: exactly 48.
  device->Print(" COO:%09d", fdc->Contador_Get(COUNTER_COO));
  device->BoldOff();
}

void PrintMessageBlock(PrinterDevice* device, int cmd_version, bool centred,
                       const unsigned char* text, int length, int capacity) {
  device->HorizontalRule();
  device->SetMaxLines(cmd_version <= 1 ? 8 : 20);
  if (centred) {
    device->CenterAlign();
  } else {
    device->LeftAlign();
  }
  if (length < 0) length = 0;
  // The text is printed by length, not up to a terminator, so the length has to stay within the
  // buffer: with a capacity of 100, 150 becomes 99.
  if (length > capacity - 1) length = capacity - 1;
  device->PrintString(reinterpret_cast<const char*>(text), length);
  device->NewLine(1);
  // The line limit and the alignment set above are meant for this message alone, so the defaults
  // return once its line has ended.
  device->SetDefaultValues();
}
