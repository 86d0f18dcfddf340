/*
 * Runs programs as child processes for the tests and collects their output, error text and exit
 * status or signal. The shell helpers only prepare an invocation; runToolProcess does the work: it
 * builds the argument words, forks, sets up the child, lets drain move the bytes through three
 * pipes and then reaps the child. Programs of the tests' own architecture may be started through
 * the words in kToolEmulator, a list ended by a null pointer. Temporary directories and whole-file
 * reads and writes complete the set.
 */
#include "tool_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tool_emulator.h"

namespace fs = std::filesystem;

namespace {

// Throws for an unset variable, since building a path from a null pointer is undefined.
fs::path fromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) throw std::runtime_error(std::string(name) + " is not set; run via ctest");
  return value;
}

// Takes over the three descriptors and closes them as each is finished. It returns once both
// outputs have reached their end, even if the child left part of its input unread.
void drain(int outFd, int errFd, int inFd, const std::string& input, ToolOutcome& outcome) {
  size_t inputSent = 0;
  // With nothing to send, closing at once gives the child end of file instead of a read that waits
  // forever.
  if (input.empty() && inFd >= 0) {
    close(inFd);
    inFd = -1;
  }
  // Non-blocking, so that a large input never blocks the loop while the tool waits for its
  // output to be read.
  if (inFd >= 0) fcntl(inFd, F_SETFL, fcntl(inFd, F_GETFL) | O_NONBLOCK);
  while (outFd >= 0 || errFd >= 0) {
    pollfd fds[3];
    int count = 0;
    // Finished descriptors are left out, so an index in this array doesn't identify a stream; the
    // code below compares descriptor values instead.
    if (outFd >= 0) fds[count++] = {outFd, POLLIN, 0};
    if (errFd >= 0) fds[count++] = {errFd, POLLIN, 0};
    if (inFd >= 0) fds[count++] = {inFd, POLLOUT, 0};
    if (poll(fds, count, -1) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("poll failed");
    }
    for (int i = 0; i < count; ++i) {
      // Any event counts, not just POLLIN: a hang-up must also lead to the read that returns 0 and
      // ends the stream.
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == inFd) {
        // A pipe may accept just part of the data, so the next write continues from inputSent.
        ssize_t n = write(inFd, input.data() + inputSent, input.size() - inputSent);
        if (n > 0) inputSent += static_cast<size_t>(n);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n < 0 || inputSent == input.size()) {
          close(inFd);
          inFd = -1;
        }
        continue;
      }
      char buffer[65536];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      std::string& sink = fds[i].fd == outFd ? outcome.standardOutput : outcome.standardError;
      if (n > 0) {
        // An interrupted read falls through both branches and is tried again after the next poll.
        sink.append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        (fds[i].fd == outFd ? outFd : errFd) = -1;
      }
    }
  }
  if (inFd >= 0) close(inFd);
}

}  // namespace

fs::path buildDirectory() { return fromEnvironment("PPM_BUILD_DIR"); }
fs::path builtTool() { return buildDirectory() / "ppm"; }

// An empty entry in PATH means the current directory. Directories are excluded because their
// search permission also satisfies X_OK.
std::optional<fs::path> findOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream directories(path != nullptr ? path : "");
  for (std::string directory; std::getline(directories, directory, ':');) {
    fs::path candidate = fs::path(directory.empty() ? "." : directory) / name;
    if (access(candidate.c_str(), X_OK) == 0 && !fs::is_directory(candidate)) return candidate;
  }
  return std::nullopt;
}
fs::path sourceDirectory() { return PPM_SOURCE_DIR; }
bool toolRunsUnderEmulator() { return kToolEmulator[0] != nullptr; }

namespace {

/// The bytes of an ELF header that tell its architecture: magic, class and byte order, machine.
std::optional<std::string> elfArchitecture(const fs::path& file) {
  // Twenty bytes reach just past the machine field at offsets 18 and 19. A shorter file or one
  // without the magic, such as a script, has no architecture here.
  std::ifstream stream(file, std::ios::binary);
  char header[20];
  if (!stream.read(header, sizeof header) || std::string_view(header, 4) != "\177ELF")
    return std::nullopt;
  return std::string(header, 6) + std::string(header + 18, 2);
}

/// Under an emulator, a program of the tests' own architecture (the tool or a copy of it) runs
/// through it; a program of the machine's (a shell, groff, cmake) runs directly.
bool startsThroughEmulator(const fs::path& executable) {
  if (!toolRunsUnderEmulator()) return false;
  static const std::optional<std::string> own = elfArchitecture("/proc/self/exe");
  // Without the check of own, two empty results would compare equal and a script would be sent
  // through the emulator.
  return own && elfArchitecture(executable) == own;
}

}  // namespace

// Gives the words that start the tool from inside a script, where there may be several of them
// under an emulator.
std::vector<std::string> toolCommand(const fs::path& tool) {
  std::vector<std::string> words;
  if (startsThroughEmulator(tool))
    for (const char* const* word = kToolEmulator; *word != nullptr; ++word) words.push_back(*word);
  words.push_back(tool.string());
  return words;
}

ToolOutcome runToolProcess(const ToolInvocation& invocation) {
  fs::path executable = invocation.executable.empty() ? builtTool() : invocation.executable;
  std::vector<std::string> words;
  std::string word0 = invocation.word0.value_or(executable.string());
  if (startsThroughEmulator(executable)) {
    // qemu-user: its own words, then the tool's word 0 (-0), the tool and its arguments.
    for (const char* const* word = kToolEmulator; *word != nullptr; ++word) words.push_back(*word);
    // This must come before executable is replaced by the emulator, as the tool's own path is
    // still needed here.
    words.insert(words.end(), {"-0", word0, executable.string()});
    executable = kToolEmulator[0];
  } else {
    words.push_back(word0);
  }
  words.insert(words.end(), invocation.arguments.begin(), invocation.arguments.end());

  int out[2], err[2], in[2];
  if (pipe(out) != 0 || pipe(err) != 0 || pipe(in) != 0) throw std::runtime_error("pipe failed");
  pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    // The child must not keep in[1]: while it holds a write end of its own input, it would never
    // see end of file.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    // An ignored SIGPIPE would be inherited through exec, so the default is restored.
    signal(SIGPIPE, SIG_DFL);
    // From here on a relative executable path is resolved against the new directory. A failure
    // shows up as exit status 127; _exit avoids flushing stdio buffers copied from the parent.
    if (!invocation.workingDirectory.empty() && chdir(invocation.workingDirectory.c_str()) != 0)
      _exit(127);
    // A name without a value is removed; variables not listed are inherited.
    for (const auto& [name, value] : invocation.environment) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    // Runs last before exec, with streams, directory and environment already in place.
    if (invocation.inChild) invocation.inChild();
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    execv(executable.c_str(), argv.data());
    _exit(127);
  }
  // If the parent kept the write ends of the outputs, drain would never see them end.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  ToolOutcome outcome;
  // Reading comes before waiting, since a child blocked on a full pipe would never exit.
  drain(out[0], err[0], in[1], invocation.standardInput, outcome);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) outcome.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  return outcome;
}
ToolOutcome runShell(const std::string& command, const fs::path& workingDirectory,
                     const std::string& input) {
  return runToolProcess({.executable = "/bin/sh",
                         .arguments = {"-c", command},
                         .word0 = "sh",
                         .workingDirectory = workingDirectory,
                         .standardInput = input});
}

std::string shellOutput(const std::string& command, const std::string& input) {
  ToolOutcome outcome = runShell(command, {}, input);
  if (outcome.exitStatus != 0)
    throw std::runtime_error(command + " failed: " + outcome.standardError);
  return outcome.standardOutput;
}

// Joins the letters and digits of the words with underscores: {"-w", "1h"} gives "w_1h", and
// {"--"} gives "none". Words that differ just in punctuation give the same name.
std::string wordsAsName(const std::vector<std::string>& words) {
  std::string name;
  for (const std::string& word : words) {
    if (!name.empty()) name += '_';
    for (char c : word) {
      if (std::isalnum(static_cast<unsigned char>(c)) != 0) name += c;
    }
  }
  return name.empty() ? "none" : name;
}

// The "sh" after the script becomes $0, so the tool's command is "$@" inside the script, with or
// without an emulator.
ToolOutcome runToolScript(const fs::path& work, const std::string& script,
                          std::function<void()> inChild) {
  ToolInvocation shell{.executable = "/bin/sh",
                       .arguments = {"-c", script, "sh"},
                       .word0 = "sh",
                       .workingDirectory = work,
                       .inChild = std::move(inChild)};
  for (const std::string& word : toolCommand(builtTool())) shell.arguments.push_back(word);
  return runToolProcess(shell);
}

TemporaryDirectory::TemporaryDirectory() {
  std::string pattern = (fs::temp_directory_path() / "ppm-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so the pattern holds the real name just after this call.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
  std::error_code ignored;
  // Restores the owner's rights on the top directory, without which a test that removed them would
  // leave its files behind. Errors are dropped so that the destructor doesn't throw.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

// Binary mode keeps the bytes as given, and an existing file is replaced.
void writeFile(const fs::path& file, const std::string& bytes) {
  std::ofstream stream(file, std::ios::binary | std::ios::trunc);
  stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!stream) throw std::runtime_error("cannot write " + file.string());
}

std::string readFile(const fs::path& file) {
  std::ifstream stream(file, std::ios::binary);
  if (!stream) throw std::runtime_error("cannot read " + file.string());
  return std::string(std::istreambuf_iterator<char>(stream), {});
}
