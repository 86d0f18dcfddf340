#pragma once
// The canvas as pixels: a 96-dpi RGB image on which every stroke, fill and text is
// rasterised and composited at once.

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

#include "chart/canvas/canvas.h"
#include "chart/canvas/image.h"
#include "error.h"

class RasterCanvas final : public Canvas {
 public:
  explicit RasterCanvas(const CanvasSize& size);
  /// A copy draws on its own image, with scratch of its own.
  RasterCanvas(const RasterCanvas& other);
  RasterCanvas& operator=(const RasterCanvas& other);
  RasterCanvas(RasterCanvas&&) noexcept;
  RasterCanvas& operator=(RasterCanvas&&) noexcept;
  ~RasterCanvas() override;

  const Image& image() const;
  /// The image, drawn: the canvas draws no more.
  Image takeImage();
  /// Replaces the pixels, as a drawing over all of them would.
  void setImage(Image image);

  /// What the canvas keeps between shapes so that a shape costs only the cells it touches;
  /// only the canvas's own drawing sees inside.
  struct Scratch;

  /// What the shortcuts of the drawing did so far: the tests' view of which ones a chart takes.
  struct Statistics {
    size_t stampsReused = 0;    ///< shapes painted from a stamp of an earlier one
    size_t ringsPlaced = 0;     ///< rings drawn from the outline of their shape
    size_t ringsUnchanged = 0;  ///< of those, rings over pixels that held their colour already
  };
  Statistics statistics() const;

  void strokePath(const Path& path) override;
  void strokePoints(size_t count, const PointAt& pointAt) override;
  void fillPath(const Path& path) override;
  std::optional<Error> fillText(const FontFace& face, double x, double y,
                                std::string_view text) override;

 private:
  std::unique_ptr<Scratch> scratch_;
};

/// A white raster canvas of the size in points; the errors of canvasSize() otherwise.
Result<RasterCanvas> createRasterCanvas(double width, double height);
