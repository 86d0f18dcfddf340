#pragma once

/// The whole run: command line, reading and tally, chart. Returns the exit status; an
/// abnormal stop ends the process inside.
int runTool(int argc, char** argv);
