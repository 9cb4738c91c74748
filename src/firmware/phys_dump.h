// The physical fiscal-memory dump: the host's page-by-page XML image of the
// fiscal-memory flash chip, sent one record per reply package (the
// exporter MF_PhysExport, commands/command_resources.h; the reply
// CmdPhysDownload::FillReply). Its layout:
//
//   <?xml ...?><PhysicalImage>\n<MF>\n<Information>\n ... </Information>\n
//   <Page><Number>n</Number>\n<Status>s</Status>\n<Content>\n<Hexadecimal>\n
//   32 upper-case hexadecimal digits per 16 bytes, a line each
//   </Hexadecimal></Content></Page>\n            (one record per page)
//   </MF>\n</PhysicalImage>\n                    (with the footer, digested)
//   the information footer of kind PHYS_MF        (the last package)
//
// A dump a power failure cut between its packages ends, after the
// power-on, with ERR_INT_RECUPERACAO_MF (the fiscal memory's error for a
// reading that cannot go on) in an empty last package; one that had sent
// its footer answers an empty last package without error.
#ifndef VELQARA_FIRMWARE_PHYS_DUMP_H_
#define VELQARA_FIRMWARE_PHYS_DUMP_H_

#include <stdint.h>

namespace phys_dump {

constexpr uint32_t kBytesPerLine = 16;
// The largest page whose record fits the 4096-byte record buffer.
constexpr uint32_t kMaxPageSize = 1920;
// Closes the elements the information record opened.
constexpr char kClosing[] = "</MF>\n</PhysicalImage>\n";
constexpr char kFooterKind[] = "PHYS_MF";

}  // namespace phys_dump

#endif  // VELQARA_FIRMWARE_PHYS_DUMP_H_
