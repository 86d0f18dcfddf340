// Scan-conversion costs against a baseline measured in the same run: one plain fill of the
// whole 384 x 384 RGB buffer. Each line gives the time per operation and its ratio to the
// baseline; the large cases must stay well under a second.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <random>
#include <span>
#include <utility>

#include "chart/canvas/png_writer.h"
#include "chart/canvas/raster_canvas.h"

namespace {

// The mean over `ops` calls, so `ops` must be above 0. Each call's time includes the indirect call
// through std::function.
double secondsPerOp(int ops, const std::function<void()>& op) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < ops; ++i) op();
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  return elapsed.count() / ops;
}

// The size is in points: 288 points at 96 pixels to 72 points make the 384 pixels of the baseline.
RasterCanvas freshCanvas() { return std::move(createRasterCanvas(288, 288)).value(); }

// A sine wave across x 10 to 278, with `segments` + 1 points. A fixed seed repeats the same noise,
// and a jitter of 0 leaves the curve smooth. With a million segments each step is 0.000268 points,
// so thousands fall within one pixel column.
Path polyline(int segments, double jitter, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> noise(-jitter, jitter);
  Path p;
  for (int k = 0; k <= segments; ++k) {
    const double x = 10 + 268.0 * k / segments;
    const double y = 144 + 100 * std::sin(x / 20) + noise(random);
    k == 0 ? p.moveTo(x, y) : p.lineTo(x, y);
  }
  return p;
}

}  // namespace

int main() {
  RasterCanvas canvas = freshCanvas();
  // Volatile, so that the compiler must keep the stores that use the timed results.
  volatile uint8_t sink = 0;
  Image white = canvas.image();  // the canvas's bytes, written whole
  const double baseline = secondsPerOp(2000, [&] {
    std::fill(white.pixels.begin(), white.pixels.end(), uint8_t{255});
    sink = white.pixels[12345];
  });
  // Takes seconds for one operation. At a baseline of 0.02 ms, 0.002 s prints as 2.000 ms and
  // 100.0 x.
  auto report = [&](const char* name, double seconds) {
    std::printf("%-44s %12.3f ms  %10.1f x baseline\n", name, seconds * 1e3, seconds / baseline);
  };
  report("baseline: fill 384x384 RGB buffer", baseline);

  Path background;
  background.moveTo(0, 0);
  background.lineTo(288, 0);
  background.lineTo(288, 288);
  background.lineTo(0, 288);
  background.close();
  report("fill whole canvas", secondsPerOp(200, [&] { fill(canvas, background); }));

  Path ring;
  // Starts where the arc does at angle 0, 144 + 2.5, so no extra line joins them.
  ring.moveTo(146.5, 144);
  ring.arc(144, 144, 2.5, 0, 2 * std::numbers::pi);
  ring.close();
  setLineWidth(canvas, 0.5);
  report("one ring (r 2.5 pt, 0.5 pt stroke)", secondsPerOp(20000, [&] { stroke(canvas, ring); }));
  // The mean times 100,000 gives the total for all the rings, each stroked at the same place.
  report("100,000 rings", 100000 * secondsPerOp(100000, [&] { stroke(canvas, ring); }));

  setLineWidth(canvas, 1);
  const Path smooth = polyline(1000000, 0, 1);
  report("1,000,000-segment smooth polyline stroke",
         secondsPerOp(3, [&] { stroke(canvas, smooth); }));
  const Path jagged = polyline(1000000, 3, 2);
  report("1,000,000-segment jagged polyline stroke",
         secondsPerOp(3, [&] { stroke(canvas, jagged); }));

  // Taken after the strokes, because PNG compression time depends on the picture.
  const RasterCanvas drawn = canvas;
  report("PNG encoding of the drawn canvas", secondsPerOp(20, [&] {
           size_t bytes = 0;
           // Only counts the bytes, which keeps file writing out of the time.
           const Status s = writePng(drawn.image(), [&](std::span<const uint8_t> b) {
             bytes += b.size();
             return success();
           });
           sink = static_cast<uint8_t>(bytes + s.ok());
         }));
  return 0;
}
