// The information footer that closes every file the printer signs: its
// element names, shared by the signer (fiscaldata/signature_footer.cc), the
// input identification (replay/input_file.cc) and the validator
// (reports/validate_mfd_file.cc).
//
//   \r\n<InformacoesSobreArquivo>
//        <Conteudo>..</Conteudo> <Data>..</Data> <Horario>..</Horario>
//        <ECF> <Fabricante>..</Fabricante> <Modelo>..</Modelo> <Tipo>..</Tipo>
//              <Fab>..</Fab> <VersaoSB>..</VersaoSB> </ECF>
//        <Usuario> <CNPJ>..</CNPJ> <IE>..</IE> <IM>..</IM> </Usuario>
//   </InformacoesSobreArquivo>
//   <AssinaturaDigital> <Algoritmo>..</Algoritmo> <Versao>..</Versao>
//        <ExtensaoChave>..</ExtensaoChave> <Hash>..</Hash>
//        <Assinatura>256 hexadecimal digits, or empty</Assinatura>
//   </AssinaturaDigital>
//
// The names are macros so that the signer's lines stay single literals.
#ifndef VELQARA_PLATFORM_SERVICES_INFORMATION_FOOTER_FORMAT_H_
#define VELQARA_PLATFORM_SERVICES_INFORMATION_FOOTER_FORMAT_H_

#include <stddef.h>

#define FOOTER_INFO "InformacoesSobreArquivo"
#define FOOTER_CONTEUDO "Conteudo"
#define FOOTER_DATA "Data"
#define FOOTER_HORARIO "Horario"
#define FOOTER_ECF "ECF"
#define FOOTER_FABRICANTE "Fabricante"
#define FOOTER_MODELO "Modelo"
#define FOOTER_TIPO "Tipo"
#define FOOTER_FAB "Fab"
#define FOOTER_VERSAO_SB "VersaoSB"
#define FOOTER_USUARIO "Usuario"
#define FOOTER_CNPJ "CNPJ"
#define FOOTER_IE "IE"
#define FOOTER_IM "IM"
#define FOOTER_ASSINATURA_DIGITAL "AssinaturaDigital"
#define FOOTER_ALGORITMO "Algoritmo"
#define FOOTER_VERSAO "Versao"
#define FOOTER_EXTENSAO_CHAVE "ExtensaoChave"
#define FOOTER_HASH "Hash"
#define FOOTER_ASSINATURA "Assinatura"

// The readers look for the footer in this many bytes at the end of a file.
constexpr size_t kFooterWindow = 1000;

#endif  // VELQARA_PLATFORM_SERVICES_INFORMATION_FOOTER_FORMAT_H_
