#include "chart/envelope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

#include "chart/canvas/raster_canvas.h"

namespace {

struct Rgb {
  int r, g, b;
};

Rgb pixel(const RasterCanvas& canvas, int x, int y) {
  const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(canvas.image().width) + x) * 3;
  const std::vector<uint8_t>& p = canvas.image().pixels;
  return {p[i], p[i + 1], p[i + 2]};
}

/// A noisy rate: counts from a small linear congruential generator, a spike and a dip.
std::vector<SeriesPoint> noisySeries(size_t count) {
  std::vector<SeriesPoint> points;
  uint32_t state = 12345;
  for (size_t i = 0; i < count; ++i) {
    state = state * 1103515245u + 12345u;
    double y = 40 + static_cast<double>((state >> 16) % 21);
    if (i == count / 3) y = 95;
    if (i == count / 2) y = 3;
    points.push_back({static_cast<double>(i), y});
  }
  return points;
}

struct Reference {
  double smallest, largest, mean;
};

/// Each pixel column's smallest, largest and mean count, computed plainly from the lists of
/// the counts whose X maps into it.
std::map<long, Reference> naiveColumns(const std::vector<SeriesPoint>& points,
                                       const DataMapping& mapping) {
  std::map<long, std::vector<double>> counts;
  for (const SeriesPoint& p : points) {
    const double x = mapX(mapping, p.x);
    // The pixel the X lies in; the right edge lies on a pixel's edge, and counts in the
    // pixel left of it.
    counts[std::min(static_cast<long>(std::floor(x / 72 * 96)), 359L)].push_back(p.y);
  }
  std::map<long, Reference> columns;
  for (const auto& [column, ys] : counts) {
    double sum = 0;
    for (const double y : ys) sum += y;
    columns[column] = {*std::min_element(ys.begin(), ys.end()),
                       *std::max_element(ys.begin(), ys.end()),
                       sum / static_cast<double>(ys.size())};
  }
  return columns;
}

DataMapping testMapping(size_t points) {
  DataMapping mapping;
  mapping.area = {30, 20, 270, 200};
  mapping.x = AxisRange(0, static_cast<double>(points - 1));
  mapping.y = AxisRange(0, 100);
  return mapping;
}

TEST(Envelope, EveryColumnIsTheSpreadOfItsWindows) {
  const std::vector<SeriesPoint> points = noisySeries(5000);
  const DataMapping mapping = testMapping(points.size());
  const std::optional<Envelope> envelope = envelopeOf(points, mapping);
  ASSERT_TRUE(envelope);
  const std::map<long, Reference> reference = naiveColumns(points, mapping);
  size_t filled = 0;
  for (size_t i = 0; i < envelope->columns.size(); ++i) {
    const ColumnSpread& spread = envelope->columns[i];
    const auto found = reference.find(envelope->firstColumn + static_cast<long>(i));
    if (spread.windows == 0) {
      EXPECT_EQ(found, reference.end());
      continue;
    }
    ++filled;
    ASSERT_NE(found, reference.end()) << i;
    EXPECT_EQ(spread.smallest, found->second.smallest) << i;
    EXPECT_EQ(spread.largest, found->second.largest) << i;
    EXPECT_NEAR(spread.sum / static_cast<double>(spread.windows), found->second.mean, 1e-9) << i;
  }
  EXPECT_EQ(filled, reference.size());
}

TEST(Envelope, NoMoreWindowsThanColumnsIsNoEnvelope) {
  // 240 points wide: 320 pixel columns.
  EXPECT_FALSE(envelopeOf(noisySeries(320), testMapping(320)));
  EXPECT_TRUE(envelopeOf(noisySeries(321), testMapping(321)));
  EXPECT_FALSE(envelopeOf({}, testMapping(2)));
}

// Painted with a blue band and a green line, so that the two are told apart in every pixel:
// rows inside a column's band hold no white, rows a pixel beyond it no blue, and the line
// passes each column's mean.
TEST(Envelope, PixelsFollowTheNaiveSpreadOfEachColumn) {
  const std::vector<SeriesPoint> points = noisySeries(5000);
  const DataMapping mapping = testMapping(points.size());
  Result<RasterCanvas> canvas = createRasterCanvas(288, 288);
  ASSERT_TRUE(canvas);
  const std::optional<Envelope> envelope = envelopeOf(points, mapping);
  ASSERT_TRUE(envelope);
  paintEnvelope(*canvas, mapping, *envelope, {0, 0, 255, 255}, {0, 255, 0, 255});
  const double height = canvas->image().height;
  const auto row = [&](double y) { return height - y / 72 * 96; };
  for (const auto& [column, spread] : naiveColumns(points, mapping)) {
    SCOPED_TRACE(testing::Message() << "column " << column);
    const double top = row(mapY(mapping, spread.largest));
    const double bottom = row(mapY(mapping, spread.smallest));
    for (int y = 0; y < canvas->image().height; ++y) {
      const Rgb p = pixel(*canvas, static_cast<int>(column), y);
      if (y >= top + 1 && y + 1 <= bottom - 1) {
        EXPECT_EQ(p.r, 0) << "inside the band, row " << y;
      } else if (y + 1 < top - 1 || y > bottom + 1) {
        EXPECT_EQ(p.r, p.b) << "beyond the band, row " << y;
      }
    }
    const Rgb mean =
        pixel(*canvas, static_cast<int>(column), static_cast<int>(row(mapY(mapping, spread.mean))));
    EXPECT_TRUE(mean.g > 0 && mean.r < 255) << "the mean line";
  }
}

}  // namespace
