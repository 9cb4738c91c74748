// The notice by which an idle executor learns that a command was queued,
// so that it waits for work instead of polling the queues.
//
// NotifyQueuedWork is called after each command entered an execution
// queue (CommandManager does so) and by whoever wants the executor to look
// at its queues at once (a stop). WaitQueuedWork returns when a notice
// came since the previous wait returned, or after max_ms milliseconds of
// the host's steady clock, whichever is first; a notice given while
// nobody waits is kept for the next wait. Both are safe on any thread and
// take only the notice's own lock, a leaf that is never held across
// anything else.
#ifndef VELQARA_COMMANDS_WORK_NOTICE_H_
#define VELQARA_COMMANDS_WORK_NOTICE_H_

void NotifyQueuedWork();
void WaitQueuedWork(unsigned max_ms);

#endif  // VELQARA_COMMANDS_WORK_NOTICE_H_
