#pragma once
// The raster canvas's image, and the boxes of it known to hold one colour. The pixels change
// only through composite(), which first forgets the boxes that a drawing of another colour may
// change: what the boxes say stays true by construction.

#include <array>
#include <utility>

#include "chart/canvas/colour.h"
#include "chart/canvas/image.h"

/// Whether every pixel of the box (inside the image) holds exactly the opaque colour: a shape
/// of that colour within the box would leave the image as it is.
bool holdsColour(const Image& image, const PixelBox& box, Colour colour);

class CanvasPixels {
 public:
  CanvasPixels() = default;
  explicit CanvasPixels(Image image) : image_(std::move(image)) {}

  const Image& image() const { return image_; }
  /// The image, which the pixels no longer hold.
  Image release();
  /// Holds another image, of which nothing is known.
  void replace(Image image);

  /// Draws in the colour: paint(image) composites the colour into the image's pixels. Every
  /// write to the image goes through here.
  template <class Paint>
  void composite(Colour colour, Paint&& paint) {
    forgetUnlessHeld(colour);
    paint(image_);
  }

  /// holdsColour() of the box, without looking at its pixels when the box is known to hold
  /// the colour; a box found to hold it becomes known.
  bool holdsColour(const PixelBox& box, Colour colour);

 private:
  /// Boxes seen to hold one opaque colour, a few by their place. Drawing that colour changes
  /// no pixel that holds it, so they hold it until something else is drawn.
  struct HeldBoxes {
    Colour colour;
    std::array<PixelBox, 64> boxes;  ///< by a hash of the first row and column; empty ones too
    bool any = false;                ///< whether any box is known
  };

  /// Before drawing in the colour: forgets the boxes unless it is their opaque colour.
  void forgetUnlessHeld(Colour colour);

  Image image_;
  HeldBoxes held_;
};
