// Texts several report tests share: a field padded with blanks to its width,
// and the message a key of the wrong size gets.
#ifndef VELQARA_TESTS_REPORTS_REPORT_TEXTS_H_
#define VELQARA_TESTS_REPORTS_REPORT_TEXTS_H_

#include <stddef.h>

#include <string>

namespace velqara_test {

// text followed by blanks up to width (text is no longer than width).
inline std::string Pad(const std::string& text, size_t width) {
  return text + std::string(width - text.size(), ' ');
}

// What a signature check logs when the printer's key is not of its size.
const char kKeySize[] =
    "Erro no parametro chave da impressora - O tamanho nao confere com o "
    "esperado!";

}  // namespace velqara_test

#endif  // VELQARA_TESTS_REPORTS_REPORT_TEXTS_H_
