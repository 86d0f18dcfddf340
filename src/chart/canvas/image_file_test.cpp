/*
 * Tests saving a chart image from end to end: creating the file, drawing on a raster canvas,
 * encoding and closing. The fixture gives each test an empty directory, and saveImage() runs the
 * steps in the order that the tests rely on, so that a failure can be told by its text and by what
 * is left on disk. Cases that change the identity or the limits of the process run in a forked
 * child, which reports its text through a pipe.
 */
#include "chart/canvas/image_file.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "chart/canvas/png_writer.h"
#include "chart/canvas/raster_canvas.h"

namespace fs = std::filesystem;

namespace {

// Each test runs in a fresh working directory, as the tool writes "ppm.png" into its own.
class ImageFile : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    char name[] = "/tmp/ppm_image_file_XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(previous_);
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    // A directory is visited before it is entered, so one left without write permission gets it
    // back before its entries are listed and removed.
    for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
    }
    fs::remove_all(dir_);
  }
  fs::path previous_, dir_;
};

Status drawNoise(RasterCanvas& canvas) {
  // The fixed seed makes runs repeatable. Random bytes hardly compress, so the encoding of the 384
  // x 384 canvas, 442368 bytes raw, far exceeds the file-size limits tested below.
  std::mt19937 random(9);
  Image noise = canvas.image();
  for (uint8_t& byte : noise.pixels) byte = static_cast<uint8_t>(random());
  canvas.setImage(std::move(noise));
  return success();
}

// Runs `body` in a child process and returns what it wrote to the pipe, or nullopt when the
// child exited with status 77 (it could not set itself up).
std::optional<std::string> inChild(const std::function<std::string()>& body) {
  int fds[2];
  if (pipe(fds) != 0) return std::string("pipe failed");
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const std::string text = body();
    if (text == "\x77") _exit(77);
    const ssize_t ignored = write(fds[1], text.data(), text.size());
    (void)ignored;
    // _exit() skips the exit handlers and static destructors that the child inherited from the
    // test program.
    _exit(0);
  }
  // The parent has to drop its own write end, or read() would wait forever for the end of the
  // pipe.
  close(fds[1]);
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  close(fds[0]);
  int status = 0;
  // Waiting comes after reading: a child whose text overfills the pipe could not exit until
  // someone read it.
  waitpid(pid, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) return std::nullopt;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  return text;
}

std::string errorText(const Status& s) { return s.ok() ? "ok" : s.error().text; }

/// The save as the chart does it: the file first, then the canvas and its drawing, then the
/// encoding. `draw` may be empty.
Status saveImage(const std::string& fileName, double width, double height,
                 const std::function<Status(RasterCanvas&)>& draw) {
  Result<OutputFile> file = createImageFile(fileName);
  if (!file) return file.error();
  Result<RasterCanvas> canvas = createRasterCanvas(width, height);
  if (!canvas) return canvas.error();
  if (draw) {
    if (Status drawn = draw(*canvas); !drawn) return drawn;
  }
  return writeImageFile(*file, canvas->image());
}

TEST_F(ImageFile, WritesTheDrawnCanvas) {
  // Fixes the mode expected below whatever the caller's umask: 0666 without 022 is 0644.
  umask(022);
  Image drawn;
  const Status s = saveImage("ppm.png", 288, 288, [&](RasterCanvas& canvas) {
    Path p;
    p.moveTo(20, 20);
    p.lineTo(200, 40);
    p.lineTo(100, 250);
    p.close();
    setColour(canvas, Colour{0, 0, 200, 255});
    fill(canvas, p);
    stroke(canvas, p);
    drawn = canvas.image();
    return success();
  });
  ASSERT_EQ(errorText(s), "ok");
  EXPECT_EQ(fs::status("ppm.png").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);

  png_image decoded{};
  decoded.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&decoded, "ppm.png")) << decoded.message;
  // A canvas size of 288 gives 384 pixels, a factor of 4/3.
  EXPECT_EQ(decoded.width, 384u);
  EXPECT_EQ(decoded.height, 384u);
  EXPECT_EQ(decoded.format, static_cast<uint32_t>(PNG_FORMAT_RGB));  // no alpha in the file
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(decoded));
  // A row stride of 0 means tightly packed rows, so the result can be compared directly with the
  // canvas's pixels.
  ASSERT_TRUE(png_image_finish_read(&decoded, nullptr, rgb.data(), 0, nullptr));
  EXPECT_EQ(rgb, drawn.pixels);
  // Guards against a drawing that left the canvas white, for which the comparison above would
  // prove little.
  EXPECT_NE(drawn.pixels, std::vector<uint8_t>(drawn.pixels.size(), 255));
}

TEST_F(ImageFile, ReplacesALongerFileAndKeepsItsMode) {
  {
    std::ofstream old("ppm.png", std::ios::binary);
    // One MiB is more than even the raw pixels take (442368 bytes), so a file that was not
    // truncated would show an old tail.
    old << std::string(1 << 20, 'x');
  }
  // 0600 differs from the 0644 of a new file under umask 022, so replacing the file instead of
  // rewriting it would be noticed.
  fs::permissions("ppm.png", fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_EQ(errorText(saveImage("ppm.png", 288, 288, {})), "ok");
  EXPECT_EQ(fs::status("ppm.png").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  // The file holds exactly the blank canvas's encoding, nothing of the old content.
  std::string blank;
  const Image white{384, 384, std::vector<uint8_t>(384 * 384 * kImageBytesPerPixel, 255)};
  ASSERT_TRUE(writePng(white, [&](std::span<const uint8_t> b) {
                blank.append(b.begin(), b.end());
                return success();
              }).ok());
  std::ifstream in("ppm.png", std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), blank);
}

TEST_F(ImageFile, DirectoryInTheWayIsAnOpenError) {
  fs::create_directory("ppm.png");
  // Stays false only if the save stops before drawing, which shows that the file is opened first.
  bool drawn = false;
  const Status s = saveImage("ppm.png", 288, 288, [&](RasterCanvas&) {
    drawn = true;
    return success();
  });
  EXPECT_EQ(errorText(s), "open ppm.png: is a directory");
  EXPECT_FALSE(drawn);
}

TEST_F(ImageFile, UnwritableDirectoryIsAnOpenError) {
  fs::create_directory("locked");
  fs::permissions("locked", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read |
                                fs::perms::others_exec);
  // The child keeps the changed directory and identity away from the other tests; a dropped root
  // identity could not be regained.
  const std::optional<std::string> text = inChild([]() -> std::string {
    // This has to happen before the identity changes: mkdtemp() makes the parent directory with
    // mode 0700, which "nobody" could not pass through.
    if (chdir("locked") != 0) return "chdir failed";
    // Root writes anywhere: take the identity of "nobody" first.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return "\x77";
    bool drawn = false;
    const Status s = saveImage("ppm.png", 288, 288, [&](RasterCanvas&) {
      drawn = true;
      return success();
    });
    return errorText(s) + (drawn ? " (drawn)" : "");
  });
  if (!text) GTEST_SKIP() << "cannot drop root privileges to test an unwritable directory";
  EXPECT_EQ(*text, "open ppm.png: permission denied");
  EXPECT_FALSE(fs::exists("locked/ppm.png"));
}

TEST_F(ImageFile, WriteFailureKeepsWhatReachedTheFile) {
  // A file-size limit stops writes at that size; SIGXFSZ ignored turns it into a failed or
  // short write, and a short one is continued until it fails. Writes go out in whole 4096-byte
  // buffers: the limits fall on and off their boundaries.
  struct Case {
    rlim_t limit;
    const char* expected;
  };
  // With 8192 two whole buffers fit and the third write fails at once; with 10000 the third is cut
  // to 1808 bytes before the failure; with 1 the first is cut. The last case also follows a longer
  // file, so its size shows that the old content went.
  for (const Case& c :
       {Case{8192, "write ppm.png: file too large"}, Case{10000, "write ppm.png: file too large"},
        Case{1, "write ppm.png: file too large"}}) {
    const std::optional<std::string> text = inChild([&] {
      std::signal(SIGXFSZ, SIG_IGN);
      // The hard limit is lowered as well, which an unprivileged process cannot undo, hence a
      // child for each case.
      const rlimit limit{c.limit, c.limit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("setrlimit failed");
      return errorText(saveImage("ppm.png", 288, 288, drawNoise));
    });
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, c.expected);
    EXPECT_EQ(fs::file_size("ppm.png"), c.limit);
  }
}

TEST_F(ImageFile, FailedDrawingLeavesTheFileEmpty) {
  // The file already exists when drawing starts, so an error there leaves it with zero bytes
  // rather than absent.
  const Status s = saveImage("ppm.png", 288, 288, [](RasterCanvas&) -> Status {
    return Error{"Font name Nope is unknown"};
  });
  EXPECT_EQ(errorText(s), "Font name Nope is unknown");
  EXPECT_EQ(fs::file_size("ppm.png"), 0u);
}

TEST_F(ImageFile, CanvasSizeAndEncodingAreChecked) {
  // The name is accepted first here, so the error comes from creating the canvas.
  EXPECT_EQ(errorText(saveImage("ppm.png", 0, 288, {})), "w and h must both be > 0.");
  EXPECT_EQ(errorText(saveImage("ppm.PNG", 288, 288, {})), "ok");
  EXPECT_EQ(errorText(saveImage("chart.gif", 288, 288, {})), "unsupported image format \"gif\"");
  EXPECT_FALSE(fs::exists("chart.gif"));  // judged before anything is opened
  EXPECT_EQ(errorText(saveImage("chart.tar.png", 288, 288, {})), "ok");
  // A bare "png" has no dot and so no extension, which leaves the quotes in the message empty.
  EXPECT_EQ(errorText(saveImage("png", 288, 288, {})), "unsupported image format \"\"");
  // std::filesystem sees no extension in ".png" either, yet the name is accepted, since its ending
  // decides.
  EXPECT_EQ(errorText(saveImage(".png", 288, 288, {})), "ok");
}

}  // namespace
