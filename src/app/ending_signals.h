#pragma once
// The signals that end the run from outside (SIGINT, SIGTERM, SIGHUP, SIGQUIT), caught only to
// leave things as a run without them would have: the gathered output written, the progress
// line erased. Then the signal ends the process as it would have.

#include <csignal>

/// Something to do before an ending signal ends the process. It runs inside the signal handler:
/// it may only make async-signal-safe calls (write(2)), and must not allocate.
using EndingAction = void (*)();

/// Adds the action (at most four are kept, each once) and catches the ending signals from now
/// on, each unless the parent left it ignored.
void doBeforeEndingSignals(EndingAction action);

/// Marks a stretch of code that an ending action must not interrupt (the gathered output being
/// written and taken off the buffer): a signal that arrives meanwhile is held until it ends,
/// and interrupts a system call that waits (a write to a slow reader) so that it ends soon.
void holdEndingSignals();
/// Whether a signal came during that stretch: what waits should stop waiting.
bool endingSignalHeld();
/// Ends that stretch; a signal held meanwhile now ends the process.
void releaseEndingSignals();

/// Runs every action, then ends the process by the signal (unblocked, its default action
/// restored); async-signal-safe.
[[noreturn]] void endBySignal(int signalNumber);
/// Ends the process by the signal as its default action does, even where the parent left it
/// blocked; exits with the status a shell reports for that signal should it not end the process.
/// Async-signal-safe.
[[noreturn]] void endByDefaultAction(int signalNumber);

/// Catches the signal with the handler, the signals of `blocked` blocked while it runs, unless
/// the parent left it ignored (a run started with a signal ignored stays immune to it).
void catchUnlessIgnored(int signalNumber, void (*handler)(int), int flags, const sigset_t& blocked);
