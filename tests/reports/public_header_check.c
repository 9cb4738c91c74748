/* Compiled as C and, through public_header_check.cpp, as C++ (never run):
 * every C function of the public header can be
 * called with the documented argument types. */
#include <stddef.h>

#include "velqara.h"

/* The (void) makes this a prototype in C, where empty parentheses said nothing about the
   parameters before C23. It means the same in C++, so one text serves both languages. */
int velqara_header_check_c(void);

int velqara_header_check_c(void) {
  /* Writable arrays stand where a parameter may be a plain char*: C++ does not convert a string
     literal to that, while an array converts to both char* and const char*. */
  char t[64] = "";
  char a[16] = "", b[16] = "", c[16] = "", d[32] = "", e[16] = "";
  const char* k = "key";
  /* Adding the results up makes the compiler check the return types too, as a function declared
     void could not stand in the sum. */
  int sum = 0;
  sum += VelqGeraRegistrosTipoE("m", "f", "r", "01/01/2024", "02/01/2024", "", k);
  sum += VelqGeraRegistrosTipoE_V2("m", "f", "r", "01/01/2024", "02/01/2024", "", k);
  sum += VelqGeraRegistrosTipoE_CAT52("m", "f", "r", "01/01/2024", "02/01/2024", "", k);
  sum += VelqGeraRegistrosTipoE_CAT52_V2("m", "f", "r", "01/01/2024", "02/01/2024", "", k);
  sum += VelqGeraSpedFiscalECF("m", "r", "01/01/2024", "02/01/2024", "A", "5102",
                               "", "", "", k);
  sum += VelqGeraSpedFiscalCompleto("m", "r", "01/01/2024", "02/01/2024", "A",
                                    "5102", "", "", "", "e", "3550308", k);
  /* The one buffer t stands for every text argument, which is enough where nothing runs and only
     the types count. */
  sum += VelqGeraSintegra(t, t, 2024, 1, t, t, 10, t, t, t, t, t, t, t, 0x0F);
  sum += VelqGeraTxtTotal("m", "r", k);
  sum += VelqGeraTxtPorCOO("m", "r", 1, 2, k);
  sum += VelqGeraTxtPorCRZ("m", "r", 1, 2, k);
  sum += VelqGeraTxtPorData("m", "r", "01/01/2024", "02/01/2024", k);
  sum += VelqGeraSqliteDBTotal("m", "f", "r");
  sum += VelqGeraSqliteDBPorCOO("m", "f", "r", 1, 2);
  sum += VelqGeraTxtMFPorCRZ("f", "r", 1, 2, 1);
  sum += VelqGeraTxtMFPorData("f", "r", "01/01/2024", "02/01/2024", 2);
  sum += VelqGeraXmlCfePorCOO("m", "dir", 1, 2, k);
  sum += VelqGeraXmlCfePorData("m", "dir", "01/01/2024", "02/01/2024", NULL);
  sum += VelqLeituraAssinaturaDoc("code", "mod", "exp", a, b, d, t, e);
  sum += VelqValidate("m", k);
  sum += VelqValidaCFe("x.xml", k);
  sum += VelqFindDateDownloadCOO("m", "1", "2", a, b);
  sum += VelqFindDateDownloadCRZ("m", "1", "2", a, c);
  sum += VelqGeraInfoArquivoMfdTdm("m", "r");
  sum += VelqGeraDiagnosticoFitaDetalhe("fd", "r");
  sum += VelqGetVersao(t);
  sum += VelqLeituraPDF417(NULL, NULL);
  return sum;
}
