// Compiled as C++ (never run): the C calls of public_header_check.c, and the
// function that only C++ callers see.
#include "public_header_check.c"

int velqara_header_check_cxx();

int velqara_header_check_cxx() {
  return velqara_header_check_c() +
         VelqGeraSqliteDBPorData("m", "f", "r", "01/01/2024", "02/01/2024");
}
