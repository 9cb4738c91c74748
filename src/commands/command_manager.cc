#include "commands/command_manager.h"

#include "fiscaldata/fiscal_data_controller.h"

CommandManager cmdFiscoManager;
CommandManager cmdPafManager;
BYTE PafInternalCommandsBkp[kInternalCommandSlots * kCommandSlotSize];

CommandManager::CommandManager()
    : cmdInterfaceType(_PAF_),
      order_(),
      internal_cmd_(),
      backup_cmd_(),
      used_(), internal_count_(0), backup_count_(0) {}

BOOL CommandManager::AppendCmdToInternalExecQueue(Command* cmd, unsigned cmdSize) {
  return InsertCmdToInternalExecQueue(cmd, cmdSize, kInternalCommandSlots);
}

BOOL CommandManager::InsertCmdToInternalExecQueue(Command* cmd, unsigned cmdSize,
                                                  unsigned a_iPlace) {
  if (cmd == nullptr || cmdSize == 0 || internal_count_ >= kInternalCommandSlots) return 0;
  int slot = 0;
  while (used_[slot]) ++slot;
  Command* copy = cmd->CopyInto(internal_[slot].bytes);
  copy->SetNext(nullptr);
  copy->SetState(CMD_INTERNAL_EXEC);
  used_[slot] = true;
  internal_cmd_[slot] = copy;
  int place = a_iPlace < static_cast<unsigned>(internal_count_) ? static_cast<int>(a_iPlace)
                                                                 : internal_count_;
  for (int i = internal_count_; i > place; --i) order_[i] = order_[i - 1];
  order_[place] = slot;
  ++internal_count_;
  return 1;
}

BOOL CommandManager::CopyToReply(Command* cmd) {
  if (cmd == nullptr) return 0;
  reply_cmd_ = cmd->CopyInto(reply_.bytes);
  reply_cmd_->SetState(CMD_TOREPLY);
  reply_valid_ = true;
  return 1;
}

Command* CommandManager::InternalExecAt(int index) {
  if (index < 0 || index >= internal_count_) return nullptr;
  return internal_cmd_[order_[index]];
}

void CommandManager::BackupInternalQueue(BYTE* /*aInternalCommandsBkp*/) {
  backup_count_ = 0;
  for (int i = 0; i < internal_count_; ++i) {
    backup_cmd_[i] = InternalExecAt(i)->CopyInto(backup_[i].bytes);
    backup_cmd_[i]->SetNext(nullptr);
    ++backup_count_;
  }
}

Command* CommandManager::BackupInternalExecAt(int index) {
  if (index < 0 || index >= backup_count_) return nullptr;
  return backup_cmd_[index];
}

BOOL CommandManager::ResetInternalQueues(BYTE* /*aCommands*/) {
  for (bool& used : used_) used = false;
  internal_count_ = 0;
  backup_count_ = 0;
  return 1;
}

BOOL Update_Commands_CS(int iInterface) { return iInterface == _PAF_ || iInterface == _FISCO_ ? 1 : 0; }

int CheckRecoverFiscalData(FiscalDataController* a_FDController, CommandManager*, int) {
  return a_FDController != nullptr && a_FDController->CheckFDModelHash() == 1 ? 1 : 0;
}
