// The CF-e XML export: one XML file for every CF-e signature record that
// the printer journalled within a COO or date range, regenerated from the
// replayed fiscal data with the recorded signature inserted.
//
// The work is done by the orchestrator (CVelqara::GeraXmlCfe runs the
// replay and picks the records, CVelqara::CreateNewXML writes one file);
// LibraryCfeXmlExporter() puts it behind the exporter interface of the
// entry points.
//
// A file is named "AD" (sale) or "ADC" (cancellation), the receipt's
// 44-digit search key and ".xml", inside the host's folder. A key that is
// not 44 digits never becomes part of a file name.
#ifndef VELQARA_REPORTS_CFE_XML_EXPORT_H_
#define VELQARA_REPORTS_CFE_XML_EXPORT_H_

#include <string>

#include "reports/report_writers.h"

namespace velqara {

// The size of the document buffer handed to the generator.
constexpr int kCfeXmlBufferSize = 20480;

// Whether key is exactly 44 decimal digits.
bool IsCfeSearchKey(const char* key);

// The path of a document's file: folder (or ".." when null or empty), '/',
// "AD" for a sale (tipo 0) or "ADC", the key and ".xml".
std::string CfeXmlFileName(const char* folder, int tipo, const char* key);

// The library's exporter: g_Velqara's GeraXmlCfe.
CfeXmlExporter& LibraryCfeXmlExporter();

}  // namespace velqara

#endif  // VELQARA_REPORTS_CFE_XML_EXPORT_H_
