// Ctrl-C and SIGTERM during a conversion: the first signal is noted and wakes
// a wait for input, so that the conversion can finish its container; a
// second one ends the process at once, as usual.
#ifndef VINTREL_TOOLS_INTERRUPT_H
#define VINTREL_TOOLS_INTERRUPT_H

void InstallInterruptHandlers();
// The signal that arrived (SIGINT or SIGTERM), 0 while none did.
int InterruptSignal();
// Readable once a signal arrived; -1 before the handlers are installed.
int InterruptWakeFd();

#endif
