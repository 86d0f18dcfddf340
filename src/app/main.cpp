#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <optional>
#include <system_error>

#include "app/abnormal_stop.h"
#include "app/run.h"
#include "app/standard_streams.h"
#include "chart/fonts/font_search.h"

namespace {

/// The font search list is fixed here, before the command line is looked at: the only time the
/// font-path variable is read and the installed font directory probed.
void prepareFontSearchList() {
  std::error_code error;
  std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  std::optional<std::filesystem::path> installed;
  if (!error) installed = installedFontDirectory(executable);
  setFontSearchList(buildFontSearchList(std::getenv("PPM_FONT_PATH"), installed));
}

}  // namespace

int main(int argc, char** argv) {
  if (Status prepared = prepareStandardStreams(); !prepared) stopAbnormally(prepared.error());
  // Past a file-size limit a write fails with EFBIG, which the run reports, instead of the
  // signal ending the process silently with ppm.png cut short.
  (void)std::signal(SIGXFSZ, SIG_IGN);  // cannot fail for a valid signal
  catchMemoryExhaustionAtTheLast();
  try {
    prepareFontSearchList();
    return runTool(argc, argv);
  } catch (const std::bad_alloc&) {
    stopForWantOfMemory();
  }
}
