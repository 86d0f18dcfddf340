/*
 * Checks the PNG encoder from several sides: its byte layout, its choice of row filter, its round
 * trip and its failures. Images made in memory go through an encoder call whose sink gathers the
 * output into one vector. That vector is then cut into CRC-checked chunks, inflated with zlib, or
 * decoded by libpng and compared with the source pixels. Filter selection is also exercised
 * directly on short rows, without building a file.
 */
#include "chart/canvas/png_writer.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

Image filledImage(int width, int height, uint8_t value) {
  return {width, height,
          std::vector<uint8_t>(static_cast<size_t>(width) * height * kImageBytesPerPixel, value)};
}

// The seed is fixed, so a failing image can be reproduced. Random bytes barely compress, which is
// what makes the output long enough to need several IDAT chunks.
Image noisyImage(int width, int height, unsigned seed) {
  Image image = filledImage(width, height, 255);
  std::mt19937 random(seed);
  for (uint8_t& byte : image.pixels) byte = static_cast<uint8_t>(random());
  return image;
}

std::vector<uint8_t> encode(const Image& image) {
  std::vector<uint8_t> out;
  const Status s = writePng(image, [&](std::span<const uint8_t> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
    return success();
  });
  EXPECT_TRUE(s.ok()) << (s.ok() ? "" : s.error().text);
  return out;
}

struct Chunk {
  std::string type;
  std::vector<uint8_t> data;
};

// PNG integers are big-endian. Each byte is widened before its shift, so a top byte of 128 or more
// does not land in the sign bit of an int.
uint32_t readU32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// Splits the file into chunks, checking each CRC independently.
std::vector<Chunk> chunks(const std::vector<uint8_t>& file) {
  std::vector<Chunk> out;
  // Chunks start after the 8-byte signature. Each takes 12 bytes besides its data: length, type
  // and CRC, 4 bytes apiece.
  size_t at = 8;
  while (at + 12 <= file.size()) {
    const uint32_t length = readU32(&file[at]);
    EXPECT_LE(at + 12 + length, file.size());
    Chunk c{std::string(file.begin() + at + 4, file.begin() + at + 8),
            std::vector<uint8_t>(file.begin() + at + 8, file.begin() + at + 8 + length)};
    const uint32_t crc = readU32(&file[at + 8 + length]);
    // The CRC covers the type and the data but not the length field, hence the start at +4 and the
    // length + 4 bytes.
    EXPECT_EQ(crc, crc32(0, &file[at + 4], length + 4)) << c.type;
    out.push_back(std::move(c));
    at += 12 + length;
  }
  EXPECT_EQ(at, file.size());
  return out;
}

std::vector<uint8_t> inflateAll(const std::vector<uint8_t>& stream, size_t expected) {
  // The spare byte exposes a stream that is one byte too long: it still fits and the caller's size
  // check fails. Anything longer makes uncompress itself fail.
  std::vector<uint8_t> out(expected + 1);
  uLongf size = out.size();
  EXPECT_EQ(uncompress(out.data(), &size, stream.data(), stream.size()), Z_OK);
  out.resize(size);
  return out;
}

TEST(PngWriter, BlankCanvasLayout) {
  const std::vector<uint8_t> file = encode(filledImage(384, 384, 255));
  const std::vector<uint8_t> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  ASSERT_GE(file.size(), 8u);
  EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 8), signature);
  const std::vector<Chunk> cs = chunks(file);
  ASSERT_EQ(cs.size(), 3u);
  EXPECT_EQ(cs[0].type, "IHDR");
  // 384 is 1 * 256 + 128, so width and height both read 0, 0, 1, 128. Then come bit depth 8 and
  // colour type 2 (truecolour).
  EXPECT_EQ(cs[0].data, (std::vector<uint8_t>{0, 0, 1, 128, 0, 0, 1, 128, 8, 2, 0, 0, 0}));
  EXPECT_EQ(cs[1].type, "IDAT");
  EXPECT_EQ(cs[2].type, "IEND");
  EXPECT_TRUE(cs[2].data.empty());
  ASSERT_GE(cs[1].data.size(), 2u);
  EXPECT_EQ(cs[1].data[0], 0x78);
  EXPECT_EQ(cs[1].data[1], 0x9C);
  // Each row inflates to one filter byte and 384 * 3 colour bytes, 1153 in all.
  const std::vector<uint8_t> raw = inflateAll(cs[1].data, 384 * 1153);
  ASSERT_EQ(raw.size(), 384u * 1153);
  // On a white first row Up leaves 255 everywhere, scoring 1 a byte or 1152. Paeth predicts from
  // the left after the first pixel and scores 3.
  EXPECT_EQ(raw[0], 4);  // Paeth against the zero row above
  for (size_t row = 1; row < 384; ++row) ASSERT_EQ(raw[row * 1153], 2) << row;  // Up
}

TEST(PngWriter, StreamIsCutIntoFullIdatChunks) {
  const std::vector<Chunk> cs = chunks(encode(noisyImage(384, 384, 7)));
  ASSERT_GT(cs.size(), 4u);
  std::vector<size_t> sizes;
  for (size_t i = 1; i + 1 < cs.size(); ++i) {
    ASSERT_EQ(cs[i].type, "IDAT");
    sizes.push_back(cs[i].data.size());
  }
  for (size_t i = 0; i + 1 < sizes.size(); ++i) EXPECT_EQ(sizes[i], kIdatChunkSize) << i;
  EXPECT_GT(sizes.back(), 0u);
  EXPECT_LE(sizes.back(), kIdatChunkSize);
  EXPECT_EQ(cs.back().type, "IEND");
}

// The filter rule on crafted rows (3 bytes per pixel).
TEST(PngWriter, FilterChoice) {
  struct Case {
    const char* name;
    std::vector<uint8_t> row, above;
    RowFilter expected;
  };
  const std::vector<uint8_t> zeros(9, 0);
  // In the Average case the predictions are (0 + 80) / 2 = 40, (40 + 80) / 2 = 60 and (60 + 80) /
  // 2 = 70, so it scores 0 against 210 for Up, Paeth and Sub.
  const Case cases[] = {
      {"equal to the row above: Up",
       {9, 8, 7, 6, 5, 4, 3, 2, 1},
       {9, 8, 7, 6, 5, 4, 3, 2, 1},
       RowFilter::up},
      {"all zero: every score 0, Up stays", zeros, zeros, RowFilter::up},
      {"small values: None",
       {1, 0, 1, 0, 1, 0, 1, 0, 1},
       {100, 0, 100, 0, 100, 0, 100, 0, 100},
       RowFilter::none},
      {"repeated pixel: Sub",
       {50, 60, 70, 50, 60, 70, 50, 60, 70},
       {200, 200, 200, 0, 0, 0, 200, 200, 200},
       RowFilter::sub},
      {"white first row: Paeth, which Sub only ties", std::vector<uint8_t>(9, 255), zeros,
       RowFilter::paeth},
      {"mean of left and above: Average (Up, Paeth and Sub tie first)",
       {40, 40, 40, 60, 60, 60, 70, 70, 70},
       {80, 80, 80, 80, 80, 80, 80, 80, 80},
       RowFilter::average},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> out(c.row.size());
    EXPECT_EQ(filterRow(c.row, c.above, out), c.expected) << c.name;
  }
}

TEST(PngWriter, FilteredBytesUndoToTheRow) {
  std::mt19937 random(3);
  for (int trial = 0; trial < 200; ++trial) {
    std::vector<uint8_t> row(12), above(12), out(12);
    // The differing moduli pair small and full-range values in all four combinations of row and
    // above.
    for (auto& b : row) b = static_cast<uint8_t>(random() % (trial % 2 ? 256 : 8));
    for (auto& b : above) b = static_cast<uint8_t>(random() % (trial % 3 ? 256 : 8));
    const RowFilter f = filterRow(row, above, out);
    for (size_t i = 0; i < row.size(); ++i) {
      const int a = i >= 3 ? row[i - 3] : 0, b = above[i], c = i >= 3 ? above[i - 3] : 0;
      const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
      // Ties go to left, then above, then upper left; a decoder must use this same order to
      // recover the bytes.
      const int paeth = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      const int predicted[] = {0, a, b, (a + b) / 2, paeth};
      // The sum wraps modulo 256: for a row byte of 10 predicted as 200, the filtered byte is 66,
      // and 266 wraps to 10.
      ASSERT_EQ(static_cast<uint8_t>(out[i] + predicted[static_cast<int>(f)]), row[i]);
    }
  }
}

// libpng reads the file back: the pixels are the image's.
TEST(PngWriter, LibpngReadsBackTheSamePixels) {
  for (const Image& image : {noisyImage(384, 384, 1), noisyImage(5, 3, 2), filledImage(1, 1, 0)}) {
    const std::vector<uint8_t> file = encode(image);
    png_image decoded{};
    decoded.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&decoded, file.data(), file.size()))
        << decoded.message;
    EXPECT_EQ(decoded.width, static_cast<uint32_t>(image.width));
    EXPECT_EQ(decoded.height, static_cast<uint32_t>(image.height));
    EXPECT_EQ(decoded.format, static_cast<uint32_t>(PNG_FORMAT_RGB));
    // Set again so that the buffer size and the decoded layout are RGB even if the check above
    // failed.
    decoded.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(decoded));
    ASSERT_TRUE(png_image_finish_read(&decoded, nullptr, rgb.data(), 0, nullptr))
        << decoded.message;
    EXPECT_EQ(rgb, image.pixels);
  }
}

TEST(PngWriter, RefusesImagesItCannotDescribe) {
  for (const Image& image :
       {Image{0, 5, {}}, Image{-1, 5, {}}, Image{4, 4, std::vector<uint8_t>(3)}}) {
    // This sink accepts everything, so a failure can only come from the encoder's own check of the
    // image. The last one holds 3 bytes where 4 * 4 * 3 = 48 are needed.
    const Status s = writePng(image, [](std::span<const uint8_t>) { return success(); });
    EXPECT_FALSE(s.ok());
  }
}

TEST(PngWriter, StopsAtTheFirstFailedWrite) {
  int calls = 0;
  const Status s = writePng(noisyImage(64, 64, 5), [&](std::span<const uint8_t>) -> Status {
    if (++calls == 3) return Error{"write ppm.png: no space left on device"};
    return success();
  });
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().text, "write ppm.png: no space left on device");
  // A fourth call would mean that encoding went on after the error.
  EXPECT_EQ(calls, 3);
}

}  // namespace
