/*
 * Holds the library version text; the included extern declaration gives it external linkage.
 */
#include "foundation/version.h"

namespace velqara {

const char kLibraryVersion[] = "2.2.1.7";

}  // namespace velqara
