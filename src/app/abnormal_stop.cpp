#include "app/abnormal_stop.h"

#include <cstdlib>
#include <exception>
#include <new>

#include "app/standard_streams.h"

namespace {

std::terminate_handler previousTerminateHandler = nullptr;

/// A std::bad_alloc that no caller caught becomes the abnormal stop; anything else goes to the
/// handler that was in place before.
[[noreturn]] void terminateForWantOfMemory() {
  if (std::exception_ptr pending = std::current_exception()) {
    try {
      std::rethrow_exception(pending);
    } catch (const std::bad_alloc&) {
      stopForWantOfMemory();
    } catch (...) {
    }
  }
  if (previousTerminateHandler != nullptr) previousTerminateHandler();
  std::abort();
}

}  // namespace

void stopAbnormally(const Error& error) {
  // In pieces, so that a stop for want of memory needs none.
  writeStandardErrorPieces({"ppm: error: ", error.text, "\n"});
  std::_Exit(2);
}

void stopForWantOfMemory() {
  writeStandardErrorPieces({"ppm: error: out of memory\n"});
  std::_Exit(2);
}

void catchMemoryExhaustionAtTheLast() {
  previousTerminateHandler = std::set_terminate(terminateForWantOfMemory);
}
