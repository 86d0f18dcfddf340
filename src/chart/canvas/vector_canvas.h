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
  /// The symbol of a small path drawn before in the same shape at another place, without a
  /// rotation; none for any other path.
  const Symbol* symbolOf(const Path& path);
  const Symbol* remember(const Symbol* symbol);
  const GlyphShape& glyphShape(const FontFace& face, uint16_t glyph, const GlyphOutline& outline);

  std::unique_ptr<VectorWriter> writer_;
  FlatPath flat_;
  ArcAngles arcAngles_;
  /// The shapes of small paths: each element's kind, its coordinates less the first point's (to
  /// a millionth of a point) and an arc's radius and angles. A shape seen once has no symbol.
  using ShapeKey = std::vector<double>;
  std::map<ShapeKey, std::optional<Symbol>> shapes_;
  ShapeKey key_;  ///< scratch
  size_t symbols_ = 0;
  /// The symbol last drawn and its key (a map node's, which stays where it is).
  ShapeKey lastKey_;
  const Symbol* lastSymbol_ = nullptr;
  /// Glyph shapes by font, size and glyph; a node's shape stays where it is.
  std::map<std::tuple<const TrueTypeFont*, double, uint16_t>, GlyphShape> glyphs_;
};
