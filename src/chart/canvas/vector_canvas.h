#pragma once
// The canvas as a vector document (SVG or PDF): each stroke, fill and text becomes the paths
// of the document, in the pixel geometry of the raster canvas. The canvas maps and flattens;
// a writer of the format puts the result into words.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <tuple>
#include <vector>

#include "chart/canvas/canvas.h"
#include "chart/canvas/path_flattening.h"
#include "chart/canvas/text_outline.h"
#include "chart/canvas/vector_writer.h"
#include "error.h"

class VectorCanvas final : public Canvas {
 public:
  VectorCanvas(const CanvasSize& size, std::unique_ptr<VectorWriter> writer);

  /// Ends the document: the first failure of writing it.
  Status finish();

  void strokePath(const Path& path) override;
  void strokePoints(size_t count, const PointAt& pointAt) override;
  void fillPath(const Path& path) override;
  std::optional<Error> fillText(const FontFace& face, double x, double y,
                                std::string_view text) override;

 private:
  StrokeStyle strokeStyle() const;
  /// The symbol of a ring path drawn without a rotation, or none for any other path.
  const RingSymbol* ringSymbol(const Path& path);
  const GlyphShape& glyphShape(const FontFace& face, uint16_t glyph, const GlyphOutline& outline);

  std::unique_ptr<VectorWriter> writer_;
  FlatPath flat_;
  ArcAngles arcAngles_;
  /// Rings by radius, start and sweep.
  std::map<std::tuple<double, double, double>, RingSymbol> rings_;
  /// Glyph shapes by font, size and glyph; a node's shape stays where it is.
  std::map<std::tuple<const TrueTypeFont*, double, uint16_t>, GlyphShape> glyphs_;
};
