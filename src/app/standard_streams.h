#pragma once
// The tool's two output streams, written without buffering: every call is written at once.

#include <string_view>

/// Makes a write to a closed pipe fail with EPIPE instead of ending the process, so that
/// writeStandardOutput can apply its own broken-pipe rule. Call once at start-up.
void prepareStandardStreams();

/// Writes the text to standard output at once. A failure changes nothing in the run, except
/// that the tenth consecutive write that fails on a broken pipe ends the process by SIGPIPE.
void writeStandardOutput(std::string_view text);

/// The errno value of the first write to standard output that failed for a reason other than
/// a broken pipe, or 0: output was lost, so the run must not end as a success.
int standardOutputFailure();

/// Writes the text to standard error at once; failures are ignored.
void writeStandardError(std::string_view text);
