// The firmware's threads and locks: who starts each thread, what it owns,
// the order in which locks are taken, and which thread may wait on which.
// Every lock's header points here; a new thread or lock is added here
// first. The library's road starts none of these threads.
//
// Threads (kernel names; "sync" = synchronous kernel messages it serves).
// All but the last four are created joinable and end on StopFirmware:
//
//   name                started by                       owns
//   InitCmdInterpreter  UserInit                         the start-up sequence; ends
//   LoggerMonitor       UserInit (StartLogMonitor)       g_oLogger, the journal writer (sync)
//   LoggerErrorMonitor  UserInit (StartLogMonitor)       the journal read-error report (sync)
//   BufferManager       start-up (InitPrnBufferManager)  the print-buffer pools (sync)
//   HashMonitor         start-up (StartHashMonitor)      the digest engine (sync)
//   ModeManager         start-up (InitModeManager)       the mode record, the mode checks (sync)
//   WatchdogTime        start-up (InitModeManager)       the clock watchdog (sync)
//   Executer            start-up (InitExecuter)          the print engine, nf/printerDevice
//   PNES_Check          the print engine                 the paper-near-end sensor watch
//   PafExecuter         start-up (MainManager)           the fiscal data model's changes, the
//                                                        command being run, the reply's filling
//   PafInterpreter      start-up (InterpreterSerial)     the host port's frame scanner, the
//                                                        status poll, frame admission
//   DumpMode            CheckDumpMode (power-on)         the host port while dumping
//   CancelUpload        the firmware uploader            the upload's cancel key
//   Reboot              the firmware uploader            the restart after an upload
//   RebootThread        the USB image upload             the restart after an upload
//   Shell               the simulator's console          one console command
//
// Locks, in the order they are taken (a thread holding one takes only
// locks listed below it; none is recursive). In the code each lock names
// its neighbours in this order (ACQUIRED_AFTER / ACQUIRED_BEFORE of
// foundation/thread_annotations.h, each on the lock of the higher folder)
// and the data it guards (GUARDED_BY); clang's analysis, with its beta
// checks (tools/thread-safety.sh), rejects a lock taken out of order, also
// through the locks in between, and a guarded datum touched without its
// lock:
//
//   1. MainManagerMutex (firmware/executor_locks.h, MainManagerLock of
//      platform/services/firmware_services.h): one command's run against the
//      synchronous replies, the status poll, report printing, the
//      keyboard menu and the console's export. Held by PafExecuter for a
//      whole command, lent out only by ServeWithoutMainManagerLock (a
//      streamed reading). It is the fiscal data model's writers' lock:
//      every write of the live model is made holding it (PafExecuter's
//      commands, start, idle work; ModeManager's counter and version
//      writes, which take it with MainManagerTryLock and leave the write
//      for their next check while it is busy, since PafExecuter waits on
//      ModeManager holding it). ModeManager's periodic tick reads the
//      model under it too, tried the same way: while it is busy the tick
//      keeps what it last read (the business day as PafExecuter told it,
//      holding this lock, before the next frame could be admitted after
//      any step that moved the day). So do ModeManager's binding of
//      g_FDController in its uninitialised step (while busy, the step is
//      left for the next check) and WatchdogTime's read of the day's last
//      document time (while busy, it takes the time it read or PafExecuter
//      told last; before either, it waits for the lock, a minute at
//      most: until PafExecuter's start tells one, the lock is only held
//      for moments). The
//      model's change generation and each controller's kept digest proof
//      are guarded by it (fiscaldata/fiscal_data_controller.h). The
//      executor takes it, and g_FDMutex inside it, only through the scoped
//      guards MainManagerGuard and FiscalDataGuard.
//   2. mutexIsBusy (commands/dispatch.h): frame admission against the
//      power-fail restart of the queues. It guards no datum: it makes the
//      busy test and the enqueue one step. Never held together with
//      MainManagerMutex, although the order places it after.
//   3. g_FDMutex (FiscalDataLock, platform/services/firmware_services.h): taken inside
//      MainManagerMutex around the model's seal and backup and the idle
//      business-day check; ModeManager's writes take it too. No send is
//      made under it. It guards no datum of its own: the model's bytes are
//      the writers' lock's; it serialises their seal and backup.
//   4. mutexFD (fiscaldata/controller_lock.h, ControllerLock): a
//      controller's binding to its model and the first-start defaults
//      (their once-per-process mark is guarded by it).
//   5. CmdManagerMutex, the command lock (commands/command_lock.h,
//      CommandLock): the command areas of both interfaces (queues, slots'
//      links, reply slot, backup, sealed images, checksum words), the
//      count of released slots and days told that admission compares
//      (CommandManager::ReleasedCount, NoteDayMoved), the count each
//      interface's queued frame was judged by (CommandManager::JudgedAt:
//      PafExecuter judges the frame again when it moved) and the mark that holds frames while PafExecuter
//      starts (CommandManager::SetStarting: set by the start-up before it
//      makes PafExecuter, cleared at the end of its start and by
//      StopFirmware), the mark of a command an executor runs
//      (CommandManager::SetRunning: the executor writes that command's
//      slot without this lock, so other threads seal through
//      SealUnlessExecuting, which leaves the seal to the executor
//      meanwhile), the reply protocol's state, and g_pFDController,
//      the live controller the synchronous replies read (commands/dispatch.h: published by
//      PafExecuter's start, reset by StopFirmware). Taken briefly by
//      PafInterpreter (admission, status poll, synchronisation),
//      PafExecuter, ModeManager and the start-up (commands queued, seals,
//      checks); the status poll builds a
//      package under MainManagerMutex alone and takes it after.
//   6. MFMutex, the fiscal-memory lock (storage/mf_lock.h, MFLock): the
//      store's folders, files and register buffers and the export's reads
//      of the volume. Taken by PafExecuter (stores, loads, the export's
//      packages), ModeManager (its record, the store checks) and start-up,
//      for one operation or one package; below it only the volume's lock.
//      No send is made under it: the store's errors are told to ModeManager
//      after it is released.
//   7. Leaves, holding nothing below them: m_MutexUserCancel (the cancel
//      flags), a FillReplyPrinterDevice's lock (the streamed reply), the
//      log file's lock (foundation/log.h), the host board bridge's lock
//      (platform/host/bridge_device.h), the kernel's thread table and each
//      thread's mailbox lock (platform/os/kernel.h), the queued-work notice's
//      lock (commands/work_notice.h), the fiscal-memory volume's lock
//      (platform/devices/mffs.h, held by each call of the volume for its length).
//      The first two are placed after MFMutex for the analysis. The others
//      are each taken and released inside one function of their own unit,
//      out of the analysis' sight (the log's lock is reached through a
//      function, the rest are standard or pthread mutexes).
//
// Shared without a lock, each an atomic with its order:
//
//   printerDevice (printer/printer_device.h): published by the road that
//       installs the device (SetCurrentPrinterDevice, release), read by any
//       thread through CurrentPrinterDevice (acquire), once per use.
//   the day's last document time (mode_manager/mode_watchdog.cc,
//       TellLastDocumentTime): stored under MainManagerMutex by
//       PafExecuter and WatchdogTime, read by WatchdogTime; relaxed (the
//       lock orders the stores, nothing is published with it).
//   gbMBD_mode (modes/mode_requests.h): set by ModeManager, read by the
//       fiscal-memory store on any thread; relaxed (a flag, nothing
//       published with it). So are the mode record's words
//       (modes/mode_record.h) and the console's data-corruption test
//       switches (modes/cmbd_test_switches.h).
//
// Waiting. A synchronous message waits for its receiver; so does a wait
// for a print to finish (on Executer). The threads above may wait only on
// the threads listed here to their right, so that no cycle of waits exists:
//
//   InitCmdInterpreter  -> every service below, PafExecuter's lock
//   Shell               -> MainManagerMutex (PafExecuter), then as PafExecuter
//   PafInterpreter      -> MainManagerMutex (PafExecuter), BufferManager
//   PafExecuter         -> ModeManager, WatchdogTime, LoggerMonitor,
//                          LoggerErrorMonitor, BufferManager, HashMonitor,
//                          Executer
//   WatchdogTime        -> ModeManager
//   LoggerErrorMonitor  -> ModeManager
//   ModeManager         -> LoggerMonitor, BufferManager, HashMonitor, Executer
//   LoggerMonitor       -> BufferManager
//   Executer, PNES_Check, HashMonitor, BufferManager -> nobody
//
// Stopping (StopFirmware, firmware/startup.h). A thread is stopped through
// the kernel (VyrStopThread): its receive answers VYR_STOPPED, or, where it
// polls, VyrStopRequested says so between turns; the stopper then joins it
// (VyrJoinThread). StopFirmware first waits for InitCmdInterpreter to end,
// then stops and joins in this order, which is the reverse of the start
// order except that a thread is stopped before every thread it waits on
// (ModeManager and WatchdogTime before Executer, LoggerMonitor before
// HashMonitor and BufferManager):
//
//   DumpMode, PafInterpreter (it polls; the stop also raises its flag),
//   PafExecuter (between turns), WatchdogTime, ModeManager, Executer (an
//   empty message ends it once what was queued is printed; it stops its
//   own PNES_Check), LoggerErrorMonitor, LoggerMonitor, HashMonitor,
//   BufferManager.
//
// A send to a stopped thread, or by one (also while it waits for the
// reply), answers VYR_STOPPED instead of waiting. CancelUpload, Reboot,
// RebootThread and Shell are not stopped: they end by themselves.
//
// An idle PafExecuter also waits for the queued-work notice, at most a
// tenth of a second at a time, holding no lock: a wait no thread depends on.
//
// No thread sends a synchronous message, or waits on another thread, while
// it holds CmdManagerMutex, except to the lock-free services below (a
// print buffer taken for an admitted frame; the buffers and journal file a
// replaced reply image gives back); CommandLock counts as a no-wait lock,
// so a debug build stops any other send under it. Nor while it holds
// g_FDMutex, mutexFD or MFMutex: ModeManager takes g_FDMutex in its own
// checks and serves messages only between them (a debug build stops such a
// send in VyrSendMessage). The one exception are the lock-free services,
// which take neither lock and wait on no thread that does: HashMonitor,
// BufferManager and LoggerMonitor (declared so with
// VyrDeclareLockFreeService by their starters); model updates may hash,
// take a buffer and journal. LoggerErrorMonitor is not one: it asks
// ModeManager. MainManagerMutex may be held across a send: the one service
// thread that takes it, ModeManager, only ever tries it (never waits).
#ifndef VELQARA_FIRMWARE_THREADS_H_
#define VELQARA_FIRMWARE_THREADS_H_

#endif  // VELQARA_FIRMWARE_THREADS_H_
