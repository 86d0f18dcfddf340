#pragma once
// Runs the built tool as a child process, for tests of the whole program.

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct ToolOutcome {
  std::string standardOutput;
  std::string standardError;
  int exitStatus = -1;  ///< -1 when ended by a signal
  int signal = 0;       ///< the ending signal, or 0
};

struct ToolInvocation {
  std::filesystem::path executable{};        ///< default: the built ppm
  std::vector<std::string> arguments{};      ///< words after word 0
  std::optional<std::string> word0{};        ///< default: the executable's path
  std::filesystem::path workingDirectory{};  ///< default: the test's current directory
  std::map<std::string, std::optional<std::string>> environment{};  ///< set, or unset when nullopt
  std::string standardInput{};
  /// Runs in the child just before the tool is started, its streams and environment in place:
  /// to close a stream, set a resource limit or change the signal mask.
  std::function<void()> inChild{};
};

/// The build tree, from the PPM_BUILD_DIR that CTest sets.
std::filesystem::path buildDirectory();
/// The built ppm in it.
std::filesystem::path builtTool();
/// The program of that name in the directories of PATH, if any.
std::optional<std::filesystem::path> findOnPath(const std::string& name);
/// The project's source folder.
std::filesystem::path sourceDirectory();
/// Whether the tool is started through an emulator (a cross build's CMAKE_CROSSCOMPILING_EMULATOR):
/// limits set in the child then bind the emulator too.
bool toolRunsUnderEmulator();
/// Whether the tests and the tool are built with the address sanitizer, whose reservations of
/// address space do not fit under a limit of it.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif
/// The words that start the tool at this path: the emulator's first, if any. For a test that
/// has another program (a shell, setpriv) start the tool; runToolProcess adds them itself.
std::vector<std::string> toolCommand(const std::filesystem::path& tool);

ToolOutcome runToolProcess(const ToolInvocation& invocation);

/// The command run by /bin/sh -c in the directory (default: the test's current one), given
/// `input` on its standard input.
ToolOutcome runShell(const std::string& command, const std::filesystem::path& workingDirectory = {},
                     const std::string& input = {});
/// What the shell command writes on standard output, given `input`; throws if it fails.
std::string shellOutput(const std::string& command, const std::string& input);
/// The words as a test's name: their letters and digits, "_" between them ("threads_4" for
/// "--threads 4"), "none" for no words.
std::string wordsAsName(const std::vector<std::string>& words);
/// The shell script run in `work` with the words that start the built tool as "$@" (exec "$@"
/// runs it); `inChild` as in ToolInvocation.
ToolOutcome runToolScript(const std::filesystem::path& work, const std::string& script,
                          std::function<void()> inChild = {});

/// A fresh empty directory under the system's temporary folder, removed by the destructor.
class TemporaryDirectory {
 public:
  TemporaryDirectory();
  ~TemporaryDirectory();
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

/// Writes the bytes to the file, replacing it.
void writeFile(const std::filesystem::path& file, const std::string& bytes);
/// The file's bytes.
std::string readFile(const std::filesystem::path& file);
