// The firmware's kernel on Linux: named threads (POSIX threads), 24-byte
// messages between them, timers, a console writer that tests can replace,
// and inert semaphores, events and shell.
//
// Each thread owns an AF_UNIX stream socket pair; the first descriptor is
// the thread's id (TID). A message body is copied into a 16-slot ring owned
// by the receiving thread and only an 8-byte notice (sender id, ring slot)
// travels through the socket. A ring that is not read loses its oldest
// bodies after 16 messages.
//
// All functions have C linkage and answer negative errno values on failure:
// -3 no such thread, -11 a notice could not be written or read while
// sending, -12 out of memory, -22 invalid argument, -38 a socket or thread
// operation failed. Messages are sent and received by registered threads
// (those created by VyrCreateThread); a put from any other thread carries
// the sender id 0.
//
// Message words and thread arguments are pointer-wide (uintptr_t), so that
// a pointer travels whole on every build; messages never leave the process.
// The firmware's threads, and which may wait on which, are listed in
// firmware/threads.h.
#ifndef VELQARA_PLATFORM_OS_KERNEL_H_
#define VELQARA_PLATFORM_OS_KERNEL_H_

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t TID;  // 0 marks no thread; services keep -1 when not started

typedef struct VYR_MSG {
  uint32_t command;
  uintptr_t param[5];
} VYR_MSG;

// The command that a timed-out (or stopped) peek delivers; the firmware's
// threads also receive it from the timers they arm.
#define VYR_TIMEOUT_COMMAND 0x400055AAu

typedef void (*THREAD_ENTRY_POINT)(uintptr_t arg1, uintptr_t arg2);

typedef struct TIME {
  uint32_t sec;
  uint32_t nsec;
} TIME;

typedef struct SEM {
  int count;
} SEM;

typedef enum TIMER_MODE { ONE_SHOT_TIMER = 1, PERIODIC_TIMER = 2 } TIMER_MODE;

typedef int (*SHELL_FUNCTION)(int argc, char** argv);

// Threads.
// Creates and registers a thread running t_main(arg1, arg2); the stack size
// and the priority (0-5) are ignored: the thread keeps its creator's
// scheduling, never a real-time policy. With the option VYR_THREAD_JOINABLE
// the thread is kept, with its id, until VyrJoinThread; without it the
// thread's resources go when it ends. 0 and
// *tid set; -12 no memory; -38 no socket pair, no thread, or a full thread
// table (nothing is then started or registered).
#define VYR_THREAD_JOINABLE 0x1u
int VyrCreateThread(const char* name, int prio, unsigned t_stack_size,
                    unsigned options, TID* tid, THREAD_ENTRY_POINT t_main,
                    uintptr_t arg1, uintptr_t arg2);
TID VyrGetMyThreadId(void);               // 0 when not registered
TID VyrGetThreadId(const char* name);     // first entry whose name begins so
int VyrGetThreadName(TID tid, char* buffer, unsigned buf_size);
// Removes the calling thread from the table and ends it (only it). A thread
// that is not registered is not ended: -3.
int VyrKillMe(void);
int VyrRemoveThreadFromTable(TID tid);    // 1 removed, 0 not found
int VyrThreadTableEmpty(void);            // 1 when the first entry is free

// Stopping. VyrStopThread asks a thread to end: from then on its
// VyrReceiveMessage and VyrPeekMessage answer VYR_STOPPED (a wait in
// progress is woken), a synchronous send to it or by it (also one waiting
// for its reply) answers VYR_STOPPED, and VyrStopRequested answers 1 on it;
// a thread that polls instead of receiving asks VyrStopRequested. The
// thread's main function is expected to return then. VyrJoinThread waits
// until the main function of a joinable thread has returned and the thread
// is gone, and takes it out of the table. Both find a joinable thread that
// has left the table already, until it is joined. -3 no such thread (for
// the join: none that is joinable and not joined); -35 a thread joining
// itself. No thread joins another while it holds a lock the other may take
// (a debug build stops a join inside a no-wait lock, below).
#define VYR_STOPPED (-125)
int VyrStopThread(TID tid);
int VyrStopRequested(void);  // of the calling thread
int VyrJoinThread(TID tid);
int VyrStopAndJoinThread(TID tid);  // the stop, then the join

// Messages. A synchronous send waits on the receiver: no thread sends one
// while it holds a lock the receiver may take for itself (the fiscal-data
// lock, the fiscal data model's lock). Such locks count themselves on
// their holder's thread with VyrEnterNoWaitLock/VyrLeaveNoWaitLock, and a
// debug build stops at a send made inside one, unless the receiver has
// declared itself a lock-free service: one that never takes such a lock
// and never waits on a thread that may (the digest, print-buffer and
// journal-writer services are declared so by their starters, before their
// ids are published). -3 for an unknown thread.
int VyrSendMessage(TID dest, VYR_MSG* msg);
void VyrEnterNoWaitLock(void);
void VyrLeaveNoWaitLock(void);
int VyrNoWaitLocksHeld(void);  // on the calling thread
int VyrDeclareLockFreeService(TID tid);
int VyrPutMessage(TID dest, VYR_MSG* msg);
int VyrReplyMessage(TID sender, VYR_MSG* msg);
int VyrReceiveMessage(VYR_MSG* msg, TID* from);
int VyrPeekMessage(VYR_MSG* msg, TID* from, unsigned Timeout);
void VyrStopPeekMessage(void);

// Time and inert services.
int Sleep(unsigned msec);
// Sets the printer's clock to `seconds` (local time, RtcAbsoluteTime):
// the Env's `set_time` (foundation/env.h) when a host filled it, else the
// library's stub: nothing set, 0.
int SetTime(uint32_t seconds);
int GetTime(TIME* time);  // 0; the record is left untouched
// Timers send the thread that arms them the message VYR_TIMEOUT_COMMAND
// with param[0] = msg_param (sender 0) after period_msec, once or every
// period. Arming a (thread, msg_param) pair again replaces its timer;
// cancelling removes the calling thread's timer of that parameter. A thread
// outside the table arms nothing (0). -22 for an unknown mode or a periodic
// timer of period 0.
int VyrSetTimer(unsigned period_msec, TIMER_MODE mode, uint32_t msg_param);
int VyrCancelTimer(uint32_t msg_param);
int InitSemaphore(SEM* sem, int resources);
int PostSemaphore(SEM* sem);
int WaitSemaphore(SEM* sem, unsigned timeout);
int CheckSemaphore(SEM* sem);
int VyrSetEvent(void);
int VyrClearEvent(void);
int VyrWaitEvent(void);
void CPUTS(const char* str);
char* CGETS(void);
int CDUP(void);
int RegisterCommand(const char* cmd, SHELL_FUNCTION callback,
                    const char* desc);
int ExecuteCommand(void);

#ifdef __cplusplus
}  // extern "C"

namespace velqara {

// Id of the thread in table entry `index` (0-63), 0 for a free entry.
TID ThreadIdAtTableEntry(int index);

// The kernel's pacing is the Env's (foundation/env.h, KernelPacing). Paced
// (the default, the printer's own): every lookup of a thread by id sleeps
// lookup_sleep_ms (50) after each of its scans, which paces the firmware's
// message traffic, and an empty peek sleeps peek_sleep_ms (90) at every
// hundredth poll; tests shorten both. Prompt (the printer simulator's fast
// mode): no sleep; a lookup that misses waits for the thread's
// registration, and an empty peek for a message or the stop flag, each at
// most as long as the paced form's sleeps and no longer than it takes to
// come.

// Lowers the stop flag that VyrStopPeekMessage raises (for tests).
void ClearStopPeekFlag();

// The timers' clock is the Env's manual_timer_clock. With the manual clock
// on, time moves only by AdvanceTimerClock, which delivers the expiries it
// passes on the calling thread (nothing with the host's clock). The first
// timer call after a switch of the clock drops every armed timer.
void AdvanceTimerClock(unsigned ms);
// Waits until at least `count` timers are armed, at most timeout_ms.
bool WaitForArmedTimers(size_t count, unsigned timeout_ms);

// What Sleep does, where CPUTS writes and where RegisterCommand records the
// console's shell commands are the Env's `sleep`, `console_write` and
// `register_command` (foundation/env.h): by default a real sleep, nowhere
// and nowhere (RegisterCommand then answers 0). Tests install a sleep that
// moves a fixed clock on, so that waits measured on the platform clock cost
// no time, and a console writer that captures the console's text; the
// printer simulator records the shell commands.

}  // namespace velqara
#endif

#endif  // VELQARA_PLATFORM_OS_KERNEL_H_
