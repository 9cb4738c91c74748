// The library's stand-in for the firmware runtime's user-cancel flags until
// that subsystem exists.
//
// Each of the two command interfaces (0 and 1) has a cancel flag, read and
// written under the user-cancel mutex. On the firmware's road the dispatcher
// raises it when the host interrupts a long operation; nothing on the
// library's road does, so there every answer is 0.
#ifndef VELQARA_PLATFORM_STAND_INS_FIRMWARE_RUNTIME_H_
#define VELQARA_PLATFORM_STAND_INS_FIRMWARE_RUNTIME_H_

#include "foundation/financial.h"

// The cancel request of interface iface (0 or 1); 0 for any other number.
int IsUserCancelled(int iface);
// Raise or clear the cancel request of interface iface; other numbers are
// ignored.
void SetUserCancel(int iface);
void ClearUserCancel(int iface);

// What the data-capture reply tells of the last documents: the COO of the
// last fiscal receipt opened, the payments registered in it and the COO of
// the last credit/debit voucher. Written by the receipt and voucher steps of
// the live road (and the journal recovery); the library never writes them.
extern int g_COOUltimoCupomFiscal;
extern Financial g_ValorPagoUltimoCupom;
extern int g_COOUltimoCCD;

// Take and release MainManagerMutex, which serialises the executor's command
// execution with the host's synchronous replies and report printing. The
// executor holds it while a command runs; a streamed report releases it
// while it streams and takes it back before it ends. Releasing it while no
// one holds it does nothing.
void MainManagerLock();
void MainManagerUnLock();

class CommandManager;
class FiscalDataController;

// The executor's check of the fiscal data model: 1 when the model's digest
// holds. The stand-in rebuilds nothing (the recovery replay is not here),
// so a model whose digest fails answers 0.
int CheckRecoverFiscalData(FiscalDataController* a_FDController, CommandManager* a_CmdManager,
                           int a_iForceMFDRecover);

#endif  // VELQARA_PLATFORM_STAND_INS_FIRMWARE_RUNTIME_H_
