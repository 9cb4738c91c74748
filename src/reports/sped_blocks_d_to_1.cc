// SPED Fiscal blocks D, E, G, H, K and 1: fixed lines, and the ICMS
// assessment of the period.
#include "reports/sped_manager.h"

void SpedManager::EmptyBlock(const char* opening, const char* closing,
                             int32_t* block) {
  Write(opening, block, nullptr);
  Closing(closing, block);
}

BOOL SpedManager::SpedBlocoD() {
  EmptyBlock("|D001|1|", "D990", &qtdeRegBlocoD);  // RegistroD001, RegistroD990
  return 1;
}

BOOL SpedManager::SpedBlocoE(RtcAbsoluteTime absDataIni,
                             RtcAbsoluteTime absDataFin) {
  Write("|E001|0|", &qtdeRegBlocoE, nullptr);  // RegistroE001
  char ini[32], fin[32];
  absDataIni.ToStrDate("ddmmyyyy", ini);
  absDataFin.ToStrDate("ddmmyyyy", fin);
  Start("E100");  // RegistroE100
  Field(ini);
  Field(fin);
  Write(line_, &qtdeRegBlocoE, nullptr);
  const std::string total = sped::FormatValorSped(
      std::to_string(acumuladoICMS).c_str(), 32, 2);
  // RegistroE110
  Write("|E110|" + total + "|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|" +
            total + "|0,00|" + total + "|0,00|0,00|",
        &qtdeRegBlocoE, nullptr);
  Closing("E990", &qtdeRegBlocoE);  // RegistroE990
  return 1;
}

BOOL SpedManager::SpedBlocoG() {
  EmptyBlock("|G001|1|", "G990", &qtdeRegBlocoG);  // RegistroG001, RegistroG990
  return 1;
}

BOOL SpedManager::SpedBlocoH() {
  EmptyBlock("|H001|1|", "H990", &qtdeRegBlocoH);  // RegistroH001, RegistroH990
  return 1;
}

BOOL SpedManager::SpedBlocoK() {
  EmptyBlock("|K001|1|", "K990", &qtdeRegBlocoK);  // RegistroK001, RegistroK990
  return 1;
}

BOOL SpedManager::SpedBloco1() {
  Write("|1001|0|", &qtdeRegBloco1, nullptr);  // Registro1001
  Write("|1010|N|N|N|N|N|N|N|N|N|", &qtdeRegBloco1, nullptr);  // Registro1010
  Closing("1990", &qtdeRegBloco1);  // Registro1990
  return 1;
}
