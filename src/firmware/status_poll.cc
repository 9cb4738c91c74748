// The host's status poll and synchronisation request, answered at once on
// the interpreter thread. The poll is how every reply longer than one
// package reaches the host: each poll whose SPR is one past the current
// package's asks the command in the reply slot for its next package; a
// repeated SPR gets the same package again; WAK (result 0) while the
// command runs or the next package is not ready yet. After a power
// failure, whose start marks the reply slot's command cut, a poll with any
// other SPR has that command end its reply (a download's empty last
// package with its error).
//
// A reading streamed to the host makes its first package, empty, before
// its report is printed into the stream; the first part of the text then
// replaces it as package 0. While that empty package stands and its
// command still runs, every poll gets WAK: a host that took it would ask
// for package 1 and never see the first part.
#include "commands/command_manager.h"
#include "commands/fiscal_commands.h"
#include "platform/services/firmware_services.h"

namespace {

// Gives the reply-slot command what it needs to build a package on this
// road: this request's controller and printer when it has none (a reply
// kept across a restart forgot the ended run's), and this manager.
void Adopt(Command* slot, const Command& request) REQUIRES(CmdManagerMutex) {
  if (slot->GetFDController() == nullptr && request.GetFDController() != nullptr) {
    slot->SetFDController(request.GetFDController());
  }
  if (slot->GetPrinterDevice() == nullptr) slot->SetPrinterDevice(request.GetPrinterDevice());
  slot->SetCmdManager(request.GetCmdManager());
}

// The ready package is the empty first package of a stream whose command
// is still running: its first part, or its end, is still to come.
bool FirstPartToCome(CommandManager* manager, ProtocoloRespostaFisco* reply)
    REQUIRES(CmdManagerMutex) {
  if (reply->GetState() != PRONTO || !reply->HoldsEmptyFirstPackage()) return false;
  const Command* running = manager->cmdExecQueue.Head();
  return running != nullptr &&
         static_cast<BYTE>(running->GetSequenceCmd() & 0xFF) == reply->GetBuffer()[reply_format::kSeq];
}

bool CutByPowerFailure(CommandManager* manager) REQUIRES(CmdManagerMutex) {
  const Command* slot = manager->GetToReplyLocked();
  return slot != nullptr && slot->GetStatus() == CMD_REPLY_ON_POWERFAIL;
}

// What a poll does: WAK (nothing sent here), the buffered package again,
// the reply slot's next package, or the status-only package.
enum class Poll { kWak, kResend, kNext, kStatusOnly };

Poll Decide(CommandManager* manager, BYTE spr) REQUIRES(CmdManagerMutex) {
  ProtocoloRespostaFisco* reply = manager->GetReplyProtocol();
  if (FirstPartToCome(manager, reply)) return Poll::kWak;
  const BYTE current = reply->GetCurrentSpr();
  // The host lost the last package: it is sent again.
  if (reply->GetState() == PRONTO && spr == current) return Poll::kResend;
  if (reply->GetState() == AGUARDANDO) return Poll::kWak;
  if (spr == static_cast<BYTE>(current + 1)) return Poll::kNext;
  if (reply->GetState() == NAO_INICIALIZADO) return Poll::kStatusOnly;
  // The packages a poll builds are not sealed: after a power failure the
  // reply stands at the last sealed one, behind the package the host asks
  // for. The reply slot's command, marked cut at start-up, ends its reply
  // for that poll instead of leaving the host at WAK for ever.
  return CutByPowerFailure(manager) ? Poll::kNext : Poll::kWak;
}

}  // namespace

// The decision and the sends are made under the command lock; the reply
// slot's next package is built under the executor's lock alone (a package
// may read the journal), its ready state set under both.
BOOL CmdSolicitaStatus::FillReply(BYTE /*spr*/) {
  CommandManager* manager = GetCmdManager();
  if (manager == nullptr) return 0;
  ProtocoloRespostaFisco* reply = manager->GetReplyProtocol();
  Command* slot = nullptr;
  {
    CommandLock lock;
    const Poll poll = Decide(manager, m_SPR);
    if (poll == Poll::kWak) return 0;
    if (poll != Poll::kNext) {
      reply->SendReplyPackage();
      return 1;
    }
    slot = manager->GetToReplyLocked();
    if (slot == nullptr) return 0;
    Adopt(slot, *this);
  }
  BOOL result = 0;
  {
    MainManagerGuard executor;
    result = slot->FillReply(m_SPR);
    // Only a built package is ready: a part not built yet is asked for
    // again with the same SPR, and the one that went before stays current.
    if (result != 0) manager->SetReplyReady();
  }
  if (result != 0) {
    CommandLock lock;
    reply->SendReplyPackage();
  }
  return result;
}
// The answer is the sequence of the host frame the printer holds. A frame
// in the execution queue is held from its admission on, also across a
// power failure, before its reply (or the reply slot) shows it: answering
// the older reply then would have the host send the frame again. A command
// without a frame sequence (one of the firmware's own, or an empty slot)
// answers 0, which no frame carries.
BOOL CmdSolicitaSincronismo::FillReply(BYTE /*spr*/) {
  CommandManager* manager = GetCmdManager();
  if (manager == nullptr) return 0;
  ProtocoloRespostaFisco* reply = manager->GetReplyProtocol();
  CommandLock lock;
  int seq = -1;
  if (const Command* held = manager->cmdExecQueue.Head()) {
    seq = held->GetSequenceCmd();
  } else if (reply->GetState() == PRONTO) {
    return reply->SendSYN();
  } else if (Command* slot = manager->GetToReplyLocked()) {
    Adopt(slot, *this);
    seq = slot->GetSequenceCmd();
  }
  return reply->SendSYN(seq >= 0 ? static_cast<BYTE>(seq & 0xFF) : 0);
}
