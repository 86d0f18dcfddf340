#pragma once
// The tool's two output streams. Standard error is written at once, each call. Standard output
// on a terminal likewise; elsewhere its lines are gathered and written a buffer at a time: when
// the buffer is full, at flushStandardOutput (before every read of the log, before the chart is
// drawn, at the end), and before anything is written to standard error, so that the two
// streams come in the order they were printed. A signal that ends the run (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT) writes the gathered lines first.

#include <initializer_list>
#include <string_view>

#include "error.h"

/// Call once at start-up, before anything else opens a file. Opens /dev/null on each of
/// descriptors 0, 1 and 2 that is closed, so that no file of the run becomes a standard stream
/// (using that stream still fails as on a closed one); fails with "open /dev/null: reason" (or
/// "dup2 /dev/null: reason") when that cannot be done. Makes a write to a closed pipe fail with
/// EPIPE instead of ending the process, so that writeStandardOutput can apply its own broken-pipe
/// rule.
Status prepareStandardStreams();

/// Runs `beforeWrite` with the descriptor (1 or 2) before every write to standard output or
/// error from here on, and `afterWrite` after it: a line drawn in place on the terminal is
/// erased first, and not drawn again meanwhile. Neither may allocate (an out-of-memory stop
/// writes through here) nor write through these functions. A write that ends the process (an
/// abnormal stop, the broken-pipe end) runs `beforeWrite` alone.
void setAroundStandardWrite(void (*beforeWrite)(int fd), void (*afterWrite)(int fd));

/// Writes the text, one line (one printed format), to standard output: at once on a terminal,
/// else gathered with the lines before it. Writes wait with poll(2) whenever a non-blocking
/// standard output is full. A failure changes nothing in the run, except that the tenth line in
/// a row that a broken pipe does not take ends the process by SIGPIPE (or, should it survive the
/// signal, with status 141), when its write fails; a line that reaches the pipe starts the count
/// again.
void writeStandardOutput(std::string_view text);

/// Writes the gathered lines now. Allocates nothing.
void flushStandardOutput();

/// Whether standard output is /dev/null, open for writing: what is written there cannot fail
/// and reaches no one, so writeStandardOutput skips it, and the run need not format it.
bool standardOutputDiscarded();

/// The errno value of the first write to standard output that failed for a reason other than
/// a broken pipe, or 0: output was lost, so the run must not end as a success. Lines still
/// gathered are not counted: flush first.
int standardOutputFailure();

/// Whether the open file is a regular file that is standard output too (same device and
/// inode): a log that the run's own output would be appended to.
bool isStandardOutput(int fd);

/// Writes the text to standard error at once, after the gathered output; failures are ignored.
void writeStandardError(std::string_view text);

/// The same without the before-write action and without writing the gathered output first: for
/// the line that action erases, and its erasing. Allocates nothing.
void writeStandardErrorDirectly(std::string_view text);

/// Writes the pieces to standard error as one text, in one system call where the system takes
/// them whole, and without allocating (an out-of-memory stop uses it); failures are ignored. At
/// most eight pieces are written.
void writeStandardErrorPieces(std::initializer_list<std::string_view> pieces);
