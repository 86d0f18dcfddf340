#include "app/ending_signals.h"

#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdlib>

namespace {

constexpr std::array<int, 4> kEndingSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};

std::array<EndingAction, 4> actions{};
volatile std::sig_atomic_t actionCount = 0;
bool caught = false;

volatile std::sig_atomic_t holding = 0;
volatile std::sig_atomic_t heldSignal = 0;

extern "C" void onEndingSignal(int signalNumber) {
  if (holding != 0) {
    heldSignal = signalNumber;
    return;
  }
  endBySignal(signalNumber);
}

/// Without SA_RESTART: a write that waits for a slow reader returns at the signal, so that the
/// signal held meanwhile takes effect at once.
void catchEndingSignals() {
  sigset_t ending;
  sigemptyset(&ending);
  for (int signalNumber : kEndingSignals) sigaddset(&ending, signalNumber);  // one at a time
  for (int signalNumber : kEndingSignals)
    catchUnlessIgnored(signalNumber, onEndingSignal, 0, ending);
}

}  // namespace

void doBeforeEndingSignals(EndingAction action) {
  const auto count = static_cast<size_t>(actionCount);
  for (size_t i = 0; i < count; ++i) {
    if (actions[i] == action) return;
  }
  if (count < actions.size()) {
    actions[count] = action;
    actionCount = static_cast<std::sig_atomic_t>(count + 1);
  }
  if (!caught) catchEndingSignals();
  caught = true;
}

void holdEndingSignals() { holding = 1; }

bool endingSignalHeld() { return heldSignal != 0; }

void releaseEndingSignals() {
  holding = 0;
  if (int held = heldSignal; held != 0) endBySignal(held);
}

void endBySignal(int signalNumber) {
  holding = 1;  // a second signal meanwhile changes nothing
  for (std::sig_atomic_t i = 0; i < actionCount; ++i) actions[static_cast<size_t>(i)]();
  endByDefaultAction(signalNumber);
}

void endByDefaultAction(int signalNumber) {
  // None of these can fail for a valid signal; if one did, the exit below still ends the run.
  (void)std::signal(signalNumber, SIG_DFL);
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, signalNumber);
  (void)sigprocmask(SIG_UNBLOCK, &ending, nullptr);
  (void)std::raise(signalNumber);
  std::_Exit(128 + signalNumber);  // not reached for the signals whose default action ends
}

void catchUnlessIgnored(int signalNumber, void (*handler)(int), int flags,
                        const sigset_t& blocked) {
  struct sigaction action {};
  if (::sigaction(signalNumber, nullptr, &action) != 0 || action.sa_handler == SIG_IGN) return;
  action = {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  action.sa_mask = blocked;
  (void)::sigaction(signalNumber, &action, nullptr);
}
