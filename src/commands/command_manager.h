// The firmware's command queues, as far as the library's code uses them.
//
// A CommandManager owns the internal slots of one command interface: the
// fiscal steps of the live road queue their internal commands there (at the
// tail, or at a position) and the executor would run them in queue order.
// The library keeps only the internal execution queue and its backup: ten
// slots of kCommandSlotSize bytes, each command copied in whole with its
// class (Command::CopyInto). Slot copies are never destroyed. Nothing on the
// library's road queues a command; the two process-wide managers stay empty
// there.
//
// The queue checksum words are not kept: Update_Commands_CS only answers
// whether the interface exists.
//
// Each manager also owns the reply-stream device of its interface, through
// which a live report streams its text to the host, and a one-slot reply
// queue holding the copy of the command whose reply is pending.
#ifndef VELQARA_COMMANDS_COMMAND_MANAGER_H_
#define VELQARA_COMMANDS_COMMAND_MANAGER_H_

#include <stdint.h>

#include <cstddef>

#include "commands/command.h"
#include "commands/fill_reply_printer_device.h"

// The command interfaces.
enum EInterfaceType : int32_t {
  _PAF_ = 0,    // the host application's port
  _FISCO_ = 1,  // the tax authority's port
};

// Internal slots of an interface.
constexpr int kInternalCommandSlots = 10;

class CommandManager {
 public:
  // Interface 0, empty queues.
  CommandManager();
  CommandManager(const CommandManager&) = delete;
  CommandManager& operator=(const CommandManager&) = delete;

  void SetInterfaceType(EInterfaceType type) { cmdInterfaceType = type; }
  EInterfaceType GetInterfaceType() const { return cmdInterfaceType; }

  int GetInternalFreeCount() const { return kInternalCommandSlots - internal_count_; }
  int GetInternalExecCount() const { return internal_count_; }

  // Copies the command (whole, with its class; cmdSize is not needed for
  // that and only has to be non-zero) into a free internal slot, at the tail
  // of the internal execution queue or so that it becomes the element at
  // 0-based index a_iPlace (a place at or beyond the count means the tail).
  // 0, nothing queued, for a null command or when no slot is free.
  BOOL AppendCmdToInternalExecQueue(Command* cmd, unsigned cmdSize);
  BOOL InsertCmdToInternalExecQueue(Command* cmd, unsigned cmdSize, unsigned a_iPlace);

  // The queued command at a 0-based index of the internal execution queue;
  // null outside it.
  Command* InternalExecAt(int index);

  // Copies the internal execution queue into the backup queue (the area
  // argument is the firmware's backup slot area; the manager keeps its own).
  void BackupInternalQueue(BYTE* aInternalCommandsBkp);
  int GetBackupInternalExecCount() const { return backup_count_; }
  Command* BackupInternalExecAt(int index);

  // Empties the internal queues and the backup; 1.
  BOOL ResetInternalQueues(BYTE* aCommands);

  // The interface's reply-stream device, owned by the manager.
  FillReplyPrinterDevice* GetFillReplyPrinterDevice() { return &reply_stream_; }
  // Copies the command (whole, with its class) into the reply slot and
  // marks the reply valid; 0, nothing copied, for a null command.
  BOOL CopyToReply(Command* cmd);
  // The command of the pending reply; null while no reply is valid.
  Command* GetReplyCommand() const { return reply_valid_ ? reply_cmd_ : nullptr; }

 private:
  struct alignas(std::max_align_t) Slot {
    unsigned char bytes[kCommandSlotSize];
  };

  EInterfaceType cmdInterfaceType;
  Slot internal_[kInternalCommandSlots];
  Slot backup_[kInternalCommandSlots];
  int order_[kInternalCommandSlots];  // slot of each queue position
  Command* internal_cmd_[kInternalCommandSlots];  // the copy in each slot
  Command* backup_cmd_[kInternalCommandSlots];
  bool used_[kInternalCommandSlots];
  int internal_count_;
  int backup_count_;
  FillReplyPrinterDevice reply_stream_;
  Slot reply_;
  Command* reply_cmd_ = nullptr;
  bool reply_valid_ = false;
};

// The managers of interface 0 and interface 1.
extern CommandManager cmdPafManager;
extern CommandManager cmdFiscoManager;

// The backup slot area of interface 0's internal queue.
extern BYTE PafInternalCommandsBkp[kInternalCommandSlots * kCommandSlotSize];

// Records the queue checksum of an interface after a live queue change: 1
// for interfaces 0 and 1, 0 (nothing done) for any other number.
BOOL Update_Commands_CS(int iInterface);

class FiscalDataController;

// The executor's check of the fiscal data model: 1 when the model's digest
// holds. Nothing is rebuilt here (the recovery replay is not part of the
// library), so a model whose digest fails answers 0.
int CheckRecoverFiscalData(FiscalDataController* a_FDController, CommandManager* a_CmdManager,
                           int a_iForceMFDRecover);

#endif  // VELQARA_COMMANDS_COMMAND_MANAGER_H_
