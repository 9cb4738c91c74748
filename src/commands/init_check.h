// The shape of a command's standard parameter check.
//
// Command::StandardInitCheck runs, in this order: the class's mask,
// conditions and parameter count into the command; the frame's code and
// sequence byte; the checksum verdict (ERR_PRT_CHECKSUM_INVALIDO); on the
// live road only (IT_EXEC_NORMAL) and only for classes admitted by mode,
// CheckMode; the parameter count; the parameter rows (ERR_PAR_INVALIDO at
// the first failure); then valid with ERR_NO_ERROR. A class's own
// cross-checks follow it in its InitCheck.
#ifndef VELQARA_COMMANDS_INIT_CHECK_H_
#define VELQARA_COMMANDS_INIT_CHECK_H_

#include <stddef.h>
#include <stdint.h>

#include <array>

#include "commands/parameter_rows.h"
#include "fiscaldata/error_types.h"
#include "modes/mode_record.h"

// How the parameter count is checked.
enum CountRule : uint8_t {
  kCountExact,             // exactly `parameters` separators
  kCountExcessTolerated,   // at least `parameters` (a trailing raw block)
  kCountNone,              // not checked
};

struct InitCheckRules {
  int32_t mode;        // EFiscalMode bits the command may run in
  int32_t conditions;  // ECondicoes bits CheckDefault tests
  int32_t parameters;  // m_iQtParameters
  CountRule count;
  bool mode_admission;  // false: CheckMode never runs, on either road
  // Reported in place of CheckMode's error when the mode refuses the
  // command; ERR_NO_ERROR keeps CheckMode's (its detail is kept either way).
  EErrorType mode_refusal = ERR_NO_ERROR;
};

// Default-condition masks (ECondicoes bits) that many commands share.
constexpr int32_t kConditionsPrinting = 94;   // NVRAM, RTC, CAN_PRINT, COO, HW
constexpr int32_t kConditionsNoCounter = 78;  // NVRAM, RTC, CAN_PRINT, HW

// Rules of a command admitted by mode (normal operation unless `mode` says
// otherwise).
constexpr InitCheckRules Rules(int32_t conditions, int32_t parameters,
                               CountRule count = kCountExact, int32_t mode = MODE_MO) {
  return InitCheckRules{mode, conditions, parameters, count, true};
}

// The same rules with a mode refusal reported as `code`.
constexpr InitCheckRules RefusingModeWith(InitCheckRules rules, EErrorType code) {
  rules.mode_refusal = code;
  return rules;
}

// Commands without parameters that accept whatever the frame carries.
constexpr InitCheckRules Parameterless(int32_t mode, int32_t conditions) {
  return InitCheckRules{mode, conditions, 0, kCountNone, true};
}

// The consumer identification that several documents carry from parameter
// `first` on: CPF or CNPJ digits (0-14), name (0-30), address (0-79).
template <size_t kCpf, size_t kName, size_t kAddress>
std::array<ParamRow, 3> ConsumerRows(int first, char (&cpf)[kCpf], char (&name)[kName],
                                     char (&address)[kAddress]) {
  return {{DigitText<0, 14>(first, cpf), Text<0, 30>(first + 1, name),
           Text<0, 79>(first + 2, address)}};
}

#endif  // VELQARA_COMMANDS_INIT_CHECK_H_
