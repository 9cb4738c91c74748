// The live road of the dispatcher. The library never receives host frames,
// so a live command is checked by its class and then goes no further: the
// firmware's admission (queues, ACK/NAK/WAK) and the at-once answers take
// their place here when the firmware road is built.
#include "commands/dispatch.h"

void AdmitLiveCommand(Command* /*cmd*/, CommandDataFisco* /*cmd_data*/) {}

void AnswerLiveRequest(Command* /*cmd*/, CommandDataFisco* /*cmd_data*/) {}
