// The day script's reference (tools/simulator/day_script_reference.md)
// against what the programs know: every code the driver takes and every
// code and control request the day maker writes has its entry, and each
// entry's parameter count and name are the firmware's.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include "commands/command_codes.h"
#include "commands/frame_builder.h"
#include "commands/frame_scanner.h"
#include "commands/replay_buffer.h"
#include "gtest/gtest.h"
#include "replay/temp_dir.h"
#include "simulator/day_maker.h"
#include "simulator/printer_simulator.h"

namespace {

std::string ReadReference() {
  std::string text;
  FILE* file = fopen(VELQARA_SCRIPT_REFERENCE, "rb");
  if (file == nullptr) return text;
  char chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof(chunk), file)) > 0) text.append(chunk, n);
  fclose(file);
  return text;
}

// One "### CODE NAME: what it does (COUNT)" entry and the highest
// parameter number of its table (-1 without one).
struct Entry {
  std::string name;
  std::string count;  // the heading's parenthesis
  int last_row = -1;
};

std::map<int, Entry> Entries(const std::string& reference) {
  std::map<int, Entry> entries;
  static const std::regex kHeading("^### ([0-9]+) (CMD_[A-Z0-9_]+): .*\\(([^()]*)\\)$");
  static const std::regex kRow("^\\| ([0-9]+)(-([0-9]+))? \\|.*");
  std::istringstream lines(reference);
  Entry* current = nullptr;
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (std::regex_match(line, match, kHeading)) {
      current = &entries[atoi(match[1].str().c_str())];
      current->name = match[2];
      current->count = match[3];
    } else if (line.compare(0, 3, "## ") == 0 || line.compare(0, 4, "### ") == 0) {
      current = nullptr;
    } else if (current != nullptr && std::regex_match(line, match, kRow)) {
      current->last_row = atoi((match[3].matched ? match[3] : match[1]).str().c_str());
    }
  }
  return entries;
}

// The codes a host frame may carry through the printer's port.
std::set<int> PortCodes() {
  std::set<int> codes;
  for (int code = 1; code <= 255 + 255; ++code) {
    const bool taken =
        code < 255 ? IsScannedOneByteCode(static_cast<uint8_t>(code))
                   : code > 255 && IsScannedExtensionByte(static_cast<uint8_t>(code - 255));
    if (taken) codes.insert(code);
  }
  return codes;
}

// A private key of the maker's kind, so that the day maker writes its
// intervention too.
bool WriteMakerKey(const std::string& path) {
  EVP_PKEY* key = EVP_RSA_gen(1024);
  FILE* file = fopen(path.c_str(), "w");
  const bool written = key != nullptr && file != nullptr &&
                       PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  if (file != nullptr) fclose(file);
  EVP_PKEY_free(key);
  return written;
}

TEST(DayScriptReferenceTest, EveryCodeTheDriverTakesHasItsEntryAndNoOtherDoes) {
  const std::map<int, Entry> entries = Entries(ReadReference());
  ASSERT_FALSE(entries.empty()) << "no entry read from " << VELQARA_SCRIPT_REFERENCE;
  const std::set<int> port = PortCodes();
  for (int code : port) EXPECT_EQ(1u, entries.count(code)) << "no entry for " << code;
  for (const auto& entry : entries) {
    EXPECT_EQ(1u, port.count(entry.first)) << entry.first << " is not taken by the port";
    // The heading's name is the code's own.
    char name[kCmdNameBufferSize] = {};
    PrintCmdName(static_cast<EEscCmd>(entry.first), name);
    const std::string printed = name;
    if (printed.find("cmd_default") == std::string::npos) {
      EXPECT_NE(std::string::npos, printed.find("\n\r" + entry.second.name))
          << entry.first << " is named " << entry.second.name << ", the firmware prints "
          << printed.substr(printed.find("CMD_"));
    }
  }
}

// An entry that names its count ("N parameters") lists N rows, and the
// firmware's check takes exactly N: one more is "too many", one fewer "too
// few" (the last-a-block ones take more). The check runs as a replayed
// command does, without the operating mode's admission, in the layout the
// live road reads: the constructors' version 2, but version 1 for the
// quota, whose replayed records of version 2 carry a COO the host never
// sends. The data capture has no replayed class: its count is checked on
// the live road only.
TEST(DayScriptReferenceTest, TheParameterCountsAreTheFirmwaresOwn) {
  const std::map<int, Entry> entries = Entries(ReadReference());
  static const std::regex kCounted("^([0-9]+) parameters?(, the last a block)?$");
  int checked = 0;
  for (const auto& entry : entries) {
    std::smatch match;
    if (!std::regex_match(entry.second.count, match, kCounted)) continue;
    SCOPED_TRACE(std::to_string(entry.first) + " " + entry.second.name);
    const int count = atoi(match[1].str().c_str());
    const bool block = match[2].matched;
    EXPECT_EQ(count - 1, entry.second.last_row) << "the table's rows";
    if (entry.first == CMD_CAPTURA_ELETRONICA_DADOS) continue;
    const unsigned char version = entry.first == CMD_PROGRAMA_QT_DOC_AUTORIZADOS ? 1 : 2;
    auto error_with = [&](int pipes) {
      velqara_test::ReplayBuffer buffer;
      CommandDataFisco frame = velqara_test::BuildFrame(entry.first, std::string(pipes, '|'), 1);
      return buffer.Dispatch(&frame, version)->GetError();
    };
    if (!block) {
      EXPECT_EQ(ERR_PAR_EXCESSO_PARAMETROS, error_with(count + 1));
    }
    if (count > 0) {
      EXPECT_EQ(ERR_PAR_FALTA_PARAMETROS, error_with(count - 1));
    }
    ++checked;
  }
  EXPECT_GE(checked, 60);
}

// A day made with every part the day maker writes: its command codes and
// downloads have their entries, its control requests theirs and the
// simulator's list.
TEST(DayScriptReferenceTest, EveryCodeAndRequestTheDayMakerWritesIsInIt) {
  const std::string reference = ReadReference();
  const std::map<int, Entry> entries = Entries(reference);
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  velqara_sim::DayOptions options;
  options.sample.days = 2;
  options.sample.receiptsPerDay = 3;
  options.sample.itemsPerReceipt = 2;
  options.maker_key = dir.File("maker.pem");
  ASSERT_TRUE(WriteMakerKey(options.maker_key));
  std::string script, error;
  ASSERT_TRUE(velqara_sim::MakeDayScript(options, &script, &error)) << error;
  unlink(options.maker_key.c_str());

  static const std::regex kCommand("^-?([0-9]+)( .*)?$");
  static const std::regex kDownload("^download (mf|mfd|tdm) .*$");
  std::set<int> codes;
  std::set<std::string> requests;
  std::istringstream lines(script);
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (std::regex_match(line, match, kCommand)) {
      codes.insert(atoi(match[1].str().c_str()));
    } else if (std::regex_match(line, match, kDownload)) {
      codes.insert(match[1] == "mf" ? CMD_DOWNLOAD_MF
                                    : match[1] == "mfd" ? CMD_DOWNLOAD_MFD : CMD_DOWNLOAD_TDM);
      EXPECT_NE(std::string::npos, reference.find("`download " + match[1].str() + " P`"));
    } else if (line.compare(0, 2, "! ") == 0) {
      requests.insert(line.substr(2, line.find(' ', 2) - 2));
    }
  }
  EXPECT_GE(codes.size(), 15u);
  for (int code : {CMD_ENTRADA_MIL, CMD_AJUSTA_RELOGIO, CMD_SAIDA_MIL, CMD_REDUCAO_Z}) {
    EXPECT_EQ(1u, codes.count(code)) << "the day lacks " << code;
  }
  for (int code : codes) EXPECT_EQ(1u, entries.count(code)) << "no entry for " << code;
  EXPECT_FALSE(requests.empty());
  for (const std::string& request : requests) {
    EXPECT_NE(std::string::npos, reference.find("| `" + request)) << request;
    EXPECT_NE(std::string::npos,
              std::string(velqara_sim::PrinterSimulator::kRequestList).find(request))
        << request;
  }
}

}  // namespace
