// What the lower layers ask of the firmware's runtime: the power-fail
// checkpoint, the user-cancel flags, the main-manager lock and the
// data-capture values of the last documents. The library's answers are
// those of a printer whose firmware threads never run.
//
// Each of the two command interfaces (0 and 1) has a cancel flag, read and
// written under the user-cancel mutex. On the firmware's road the dispatcher
// raises it when the host interrupts a long operation; nothing on the
// library's road does, so there every answer is 0.
#ifndef VELQARA_PLATFORM_FIRMWARE_HOOKS_H_
#define VELQARA_PLATFORM_FIRMWARE_HOOKS_H_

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

// Take and release g_FDMutex, held around every change of the live fiscal
// data model by the executor and the mode manager. Taken only inside
// MainManagerLock when both are needed; not recursive.
void FiscalDataLock();
void FiscalDataUnLock();

// The firmware's power-fail checkpoint, named after the calling step; it
// forwards to the platform's CheckPowerFail(), which does nothing here.
void CheckPowerFail(const char* a_FunctionName);

#endif  // VELQARA_PLATFORM_FIRMWARE_HOOKS_H_
