// Declaration shorthands of the command classes.
//
// Every command class derives directly from Command, declares its in-place
// copy (the base's COMMAND_IN_PLACE_COPY) and its parameter check
// (CMD_CLASS), and then the aspects it replaces; the aspects it does not
// name keep the base versions. The definitions live with the subsystem that
// owns each aspect: InitCheck in commands/, FiscalCheck, Fiscal and
// FiscalPostPrint in fiscal/, Print in documents/, Log and FillReply in
// firmware/, DBLogger in replay/.
#ifndef VELQARA_COMMANDS_FISCAL_COMMANDS_DECLARE_H_
#define VELQARA_COMMANDS_FISCAL_COMMANDS_DECLARE_H_

#include "commands/command.h"
#include "commands/command_data.h"

#define CMD_CLASS(Class)    \
  COMMAND_IN_PLACE_COPY(Class) \
  BOOL InitCheck(CommandDataFisco* cmd_data) override

#define CMD_DESTROY void Destroy() override
#define CMD_FORGET_PREVIOUS_RUN void ForgetPreviousRun() override
#define CMD_FISCAL_CHECK BOOL FiscalCheck() override
#define CMD_FISCAL BOOL Fiscal() override REQUIRES(main_manager_lock)
#define CMD_PRINT BOOL Print() override
#define CMD_DB_LOGGER BOOL DBLogger(sqlite3* db) override
#define CMD_FISCAL_POST_PRINT \
  BOOL FiscalPostPrint() override REQUIRES(main_manager_lock)
#define CMD_LOG BOOL Log() override REQUIRES(main_manager_lock)
#define CMD_FILL_REPLY BOOL FillReply(BYTE spr) override

// Every aspect but DBLogger.
#define CMD_ASPECTS_BUT_DB_LOGGER \
  CMD_FISCAL_CHECK;               \
  CMD_FISCAL;                     \
  CMD_PRINT;                      \
  CMD_FISCAL_POST_PRINT;          \
  CMD_LOG;                        \
  CMD_FILL_REPLY

// Every aspect.
#define CMD_ALL_ASPECTS        \
  CMD_ASPECTS_BUT_DB_LOGGER;   \
  CMD_DB_LOGGER

// Every aspect but DBLogger and FiscalPostPrint.
#define CMD_ASPECTS_BUT_DB_LOGGER_POST_PRINT \
  CMD_FISCAL_CHECK;                          \
  CMD_FISCAL;                                \
  CMD_PRINT;                                 \
  CMD_LOG;                                   \
  CMD_FILL_REPLY

// Inside a constructor of a command the firmware builds itself: the
// parameters count as accepted and the command waits for execution.
#define CMD_SET_ACCEPTED_STATE() \
  do {                           \
    m_bValidCmd = 1;             \
    m_eError = ERR_NO_ERROR;     \
    m_eStatusCmd = CMD_INIT_OK;  \
    m_State = CMD_EXEC;          \
  } while (0)

// Inside a constructor of a command the firmware builds itself: the code
// given, valid, ERR_NO_ERROR.
#define CMD_SET_CHECKED(code)  \
  do {                         \
    m_eCmdType = (code);       \
    m_bValidCmd = 1;           \
    m_eError = ERR_NO_ERROR;   \
  } while (0)

// Inside a constructor of a command the firmware builds itself with its
// admission fields already set: the mode mask and parameter count given,
// valid, the code given, sequence 0.
#define CMD_SET_PRESET_ADMISSION(mode, count, code) \
  do {                                              \
    m_iMode = (mode);                               \
    m_iQtParameters = (count);                      \
    m_bValidCmd = 1;                                \
    m_eCmdType = (code);                            \
    m_iCmdSeq = 0;                                  \
  } while (0)

#endif  // VELQARA_COMMANDS_FISCAL_COMMANDS_DECLARE_H_
