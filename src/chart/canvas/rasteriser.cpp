// Implementation notes.
//
// Every edge is cut into pieces, one per pixel it passes through, and each piece adds two
// numbers to its pixel's cell: its signed height (cover) and that height times the summed
// distances of its two ends from the pixel's left side (area, a doubled trapezoid):
//
//        cell c
//     +----------+        cover = y1 - y0   (down: +, up: -)
//     |   x0     |        area  = cover * (x0 + x1)     (x measured from the cell's left)
//     |    \     |
//     |     \    |        The piece covers cover * (2 * width - (x0 + x1)) / 2 of the cell
//     |      x1  |        to its right, and the full cover of every cell further right.
//     +----------+
//
// A row's sweep keeps the running sum of the covers; a pixel's doubled coverage is then
// running * 2 * width - area. Ends of pieces are exact integers on the 1/64 grid where
// they are vertices; where an edge crosses a row or column line the crossing is computed by
// exact integer division on a grid 1024 times finer (1/65536 pixel), always from the edge's
// own start, so neighbouring pieces share their ends exactly and every row's covers sum to
// the edge's height: a closed shape leaves nothing behind on the right, and only pixels on
// an edge carry the tiny rounding of a crossing (below 1/50 of a 12-bit coverage step).
//
// Clipping: rows outside the image are skipped; the parts of a piece left of the image add
// their cover (no area) to column 0, which shades everything to their right exactly as
// before; parts right of the image shade nothing inside it and are dropped. Coordinates far
// outside the image are first clipped in double precision the same way, so that every
// integer below stays small.

#include "chart/canvas/rasteriser.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "integer_division.h"

namespace {

constexpr int64_t kGrid = 64;                       // grid units per pixel
constexpr int64_t kFine = 1024;                     // fine units per grid unit
constexpr int64_t kPixel = kGrid * kFine;           // fine units per pixel, 2^16
constexpr int64_t kFullArea = 2 * kPixel * kPixel;  // doubled area of a whole pixel, 2^33
constexpr int kStepShift = 21;                      // kFullArea >> kStepShift == 4096
constexpr uint32_t kWholeStep = 4096;
// Geometry is clipped to this many pixels around the origin before it meets integers.
constexpr double kLimit = 32768;

// Which pixel a grid or fine coordinate falls in (arithmetic shifts round toward -infinity).
int64_t gridPixel(int64_t v) { return v >> 6; }
int64_t finePixel(int64_t v) { return v >> 16; }
static_assert(kGrid == int64_t{1} << 6 && kPixel == int64_t{1} << 16);

static_assert(kGrid == 64);  // toGrid

// The cells and spans of a row of the band (an image row from bandFirst to bandEnd - 1, or
// bandEnd for the steps that end the band's runs).
size_t bandRow(const Rasteriser& r, int64_t row) { return static_cast<size_t>(row - r.bandFirst); }

// The cell of an image row of the band and a column inside the image (neither negative).
size_t cellIndex(const Rasteriser& r, int64_t row, int64_t column) {
  return bandRow(r, row) * static_cast<size_t>(r.rowCells) + static_cast<size_t>(column);
}

// Marks the columns from `first` to `last` of an image row as touched.
void touch(Rasteriser& r, int64_t row, int64_t first, int64_t last) {
  RowSpan& span = r.spans[bandRow(r, row)];
  span.first = std::min(span.first, first);
  span.last = std::max(span.last, last);
  r.firstRow = std::min(r.firstRow, row);
  r.lastRow = std::max(r.lastRow, row);
}

void addCell(RasterCell* cells, int64_t column, int64_t cover, int64_t area) {
  RasterCell& cell = cells[column];
  cell.cover += static_cast<uint64_t>(cover);
  cell.area += static_cast<uint64_t>(area);
}

// One row's piece of an edge in fine units, running down from (xa, ya) to (xb, yb) (ya < yb);
// `sign` is -1 when the edge itself runs up. The columns it adds to are one run, touched once.
void addRowPiece(Rasteriser& r, int64_t row, int64_t xa, int64_t ya, int64_t xb, int64_t yb,
                 int64_t sign) {
  const int64_t height = yb - ya;
  const int64_t right = static_cast<int64_t>(r.width) * kPixel;
  RasterCell* cells = &r.cells[cellIndex(r, row, 0)];
  if (xa == xb) {
    if (xa >= right) return;
    if (xa < 0) {
      addCell(cells, 0, sign * height, 0);
      return touch(r, row, 0, 0);
    }
    const int64_t column = finePixel(xa);
    addCell(cells, column, sign * height, sign * height * 2 * (xa - column * kPixel));
    return touch(r, row, column, column);
  }
  // The piece's y where it meets the vertical line x, always from the same start; the ends
  // are known exactly.
  const int64_t dx = xb - xa;
  auto yAt = [&](int64_t x) {
    return dx > 0 ? ya + floorDiv((x - xa) * height, dx) : ya + floorDiv((xa - x) * height, -dx);
  };
  const int64_t lo = std::min(xa, xb), hi = std::max(xa, xb);
  const int64_t yLo = dx > 0 ? ya : yb, yHi = dx > 0 ? yb : ya;
  if (lo >= right) return;
  int64_t x0 = lo, y0 = yLo;
  if (lo < 0) {
    x0 = std::min(hi, int64_t{0});
    y0 = x0 == hi ? yHi : yAt(x0);
    addCell(cells, 0, sign * std::abs(y0 - yLo), 0);
    if (x0 == hi) return touch(r, row, 0, 0);
  }
  // At least one column: 0 <= x0 < hi and x0 < right.
  const int64_t first = finePixel(x0);
  const int64_t last = std::min<int64_t>(r.width - 1, finePixel(hi - 1));
  for (int64_t column = first; column <= last; ++column) {
    const int64_t left = column * kPixel;
    const int64_t x1 = std::min(hi, left + kPixel);
    const int64_t y1 = x1 == hi ? yHi : yAt(x1);
    const int64_t cover = sign * std::abs(y1 - y0);
    addCell(cells, column, cover, cover * (x0 + x1 - 2 * left));
    x0 = x1;
    y0 = y1;
  }
  touch(r, row, lo < 0 ? 0 : first, last);
}

// One row's piece of an edge in fine units inside the image, as addRowPiece adds it, with the
// usual pieces added here at once: within one pixel column a single cell, across one column line
// two cells split where the piece meets that line (its y from the piece's own start, as
// addRowPiece finds it). The short edges of small shapes and of a line's joins are mostly such
// pieces.
void addInnerRowPiece(Rasteriser& r, int64_t row, int64_t xa, int64_t ya, int64_t xb, int64_t yb,
                      int64_t sign) {
  const int64_t lo = std::min(xa, xb), hi = std::max(xa, xb);
  const int64_t column = finePixel(lo);
  RasterCell* cells = &r.cells[cellIndex(r, row, 0)];
  if (lo == hi || finePixel(hi - 1) == column) {
    const int64_t cover = sign * (yb - ya);
    addCell(cells, column, cover, cover * (xa + xb - 2 * column * kPixel));
    return touch(r, row, column, column);
  }
  if (finePixel(hi - 1) != column + 1) return addRowPiece(r, row, xa, ya, xb, yb, sign);
  const int64_t line = (column + 1) * kPixel, dx = xb - xa, height = yb - ya;
  const int64_t yLine =
      dx > 0 ? ya + floorDiv((line - xa) * height, dx) : ya + floorDiv((xa - line) * height, -dx);
  const int64_t yLo = dx > 0 ? ya : yb, yHi = dx > 0 ? yb : ya;
  const int64_t left = sign * std::abs(yLine - yLo), right = sign * std::abs(yHi - yLine);
  addCell(cells, column, left, left * (lo + line - 2 * column * kPixel));
  addCell(cells, column + 1, right, right * (hi - line));
  touch(r, row, column, column + 1);
}

// Whole rows that a vertical edge must run through before they go to the column steps.
constexpr int64_t kMinRunRows = 16;

// Steps kept as a list before they take the cells of a whole image: the runs of an axis line
// or of a few long segments.
constexpr size_t kMaxFewSteps = 4096;

void addStep(RasterCell& cell, const RasterCell& gain) {
  cell.cover += gain.cover;
  cell.area += gain.area;
}

// Before `adding` more steps: past kMaxFewSteps of them, the cells of the whole band take them,
// where each step costs one addition.
void makeRoomForSteps(Rasteriser& r, size_t adding) {
  if (r.columnSums.empty()) r.columnSums.resize(static_cast<size_t>(r.width));
  if (!r.columnSteps.empty() || r.fewSteps.size() + adding <= kMaxFewSteps) return;
  r.columnSteps.resize(static_cast<size_t>(r.rowCells) * (static_cast<size_t>(r.bandRows) + 1));
  for (const Rasteriser::ColumnStep& step : r.fewSteps) {
    addStep(r.columnSteps[cellIndex(r, step.row, step.column)], step.gain);
  }
  r.fewSteps.clear();
}

// Notes the image rows an edge of the shape reaches, and places the shape's first band about
// the first edge's rows when the band is not the whole image.
void placeRows(Rasteriser& r, int64_t firstRow, int64_t lastRow) {
  if (r.bandRows >= r.height) return;
  r.shapeFirst = std::min(r.shapeFirst, firstRow);
  r.shapeLast = std::max(r.shapeLast, lastRow);
  if (r.bandPlaced) return;
  r.bandPlaced = true;
  const int64_t middle = firstRow + (lastRow - firstRow) / 2;
  r.bandFirst = std::clamp<int64_t>(middle - r.bandRows / 2, 0, r.height - r.bandRows);
  r.bandEnd = r.bandFirst + r.bandRows;
}

// What `weight` vertical edges at grid x add at their end at grid y (y in the band's rows, or on
// its bottom line): a step of their whole-row cover in y's row, and the part of that row above y
// taken off. Left of the image they add their cover to column 0 with no area, as addRowPiece
// does. In wrapping arithmetic, so that any weight adds what its edges do.
void addVerticalEnd(Rasteriser& r, int64_t x, int64_t y, int64_t weight) {
  const int64_t column = x < 0 ? 0 : gridPixel(x);
  const int64_t row = gridPixel(y);
  const uint64_t w = static_cast<uint64_t>(weight);
  const uint64_t twiceOffset = x < 0 ? 0 : static_cast<uint64_t>(2 * (x * kFine - column * kPixel));
  const RasterCell on{w * kPixel, w * kPixel * twiceOffset};
  makeRoomForSteps(r, 1);
  if (r.columnSteps.empty()) {
    r.fewSteps.push_back({row, column, on});
  } else {
    addStep(r.columnSteps[cellIndex(r, row, column)], on);
  }
  r.stepFirstRow = std::min(r.stepFirstRow, row);
  r.stepLastRow = std::max(r.stepLastRow, row);
  r.stepColumns.first = std::min(r.stepColumns.first, column);
  r.stepColumns.last = std::max(r.stepColumns.last, column);
  if (const int64_t above = y - row * kGrid; above != 0) {
    const uint64_t part = -w * static_cast<uint64_t>(above * kFine);
    RasterCell& cell = r.cells[cellIndex(r, row, column)];
    cell.cover += part;
    cell.area += part * twiceOffset;
    touch(r, row, column, column);
  }
}

// `weight` vertical edges at grid x from y0 down to y1, on the rows of the band: a column run
// from the row of the top through the row above the bottom's, less the part of the top's row
// above the top, plus the part of the bottom's row above the bottom; that is, an end at the top
// with the weight and one at the bottom against it. Each row gains exactly what addRowPiece adds
// to it (what a piece adds is linear in its height), and the edge costs its two ends whatever
// its length: a line through many points costs little more for its steep segments.
void addVerticalRun(Rasteriser& r, int64_t x, int64_t y0, int64_t y1, int64_t weight) {
  if (x >= int64_t{r.width} * kGrid) return;  // shades nothing inside the image
  const int64_t top = std::max(y0, int64_t{r.bandFirst} * kGrid);
  const int64_t bottom = std::min(y1, int64_t{r.bandEnd} * kGrid);
  if (bottom <= top) return;
  addVerticalEnd(r, x, top, weight);
  addVerticalEnd(r, x, bottom, -weight);
}

constexpr int kEndSlotBits = 8;

// A grid point inside the image as an end's key, and its slot.
uint64_t endPoint(int64_t x, int64_t y) {
  return static_cast<uint64_t>(x) << 32 | static_cast<uint64_t>(y);
}

size_t endSlot(uint64_t point) {
  return static_cast<size_t>(point * 0x9E3779B97F4A7C15u >> (64 - kEndSlotBits));
}

void addVerticalEnd(Rasteriser& r, uint64_t point, int64_t weight) {
  addVerticalEnd(r, static_cast<int64_t>(point >> 32), static_cast<int64_t>(point & 0xFFFFFFFFu),
                 weight);
}

// The end of a point whose slot is free or holds another point, which goes to the steps and
// cells first. Kept out of addPendingEnd, whose usual case needs none of this.
[[gnu::noinline]] void placePendingEnd(Rasteriser& r, uint64_t point, int64_t weight) {
  if (r.endSlots.empty()) r.endSlots.resize(size_t{1} << kEndSlotBits);
  const size_t slot = endSlot(point);
  Rasteriser::VerticalEnd& end = r.endSlots[slot];
  if (end.point == UINT64_MAX) {
    r.usedEndSlots.push_back(static_cast<uint16_t>(slot));
  } else if (end.weight != 0) {
    addVerticalEnd(r, end.point, end.weight);
  }
  end = {point, weight};
}

// Adds `weight` edges' end at grid point (x, y) inside the image to the end waiting there.
void addPendingEnd(Rasteriser& r, int64_t x, int64_t y, int64_t weight) {
  const uint64_t point = endPoint(x, y);
  if (!r.endSlots.empty()) {
    Rasteriser::VerticalEnd& end = r.endSlots[endSlot(point)];
    if (end.point == point) {
      end.weight += weight;
      return;
    }
  }
  placePendingEnd(r, point, weight);
}

// Before a sweep: every end still in a slot goes to the steps and cells.
void addPendingEnds(Rasteriser& r) {
  for (const uint16_t slot : r.usedEndSlots) {
    Rasteriser::VerticalEnd& end = r.endSlots[slot];
    if (end.weight != 0) addVerticalEnd(r, end.point, end.weight);
    end = {};
  }
  r.usedEndSlots.clear();
}

// An edge whose ends lie in one pixel column of the image, on the rows bandFirst to bandLast of
// the band that it reaches (ends as in addEdgeOnGrid, y0 < y1): each row's piece then adds to that
// column's cell alone, exactly what addRowPiece adds for it. The crossings of the row lines are
// stepped from one row to the next, a quotient and a remainder, instead of divided anew: the steep
// edges of a line through many points cost a few additions a row.
void addColumnEdge(Rasteriser& r, int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t sign,
                   int64_t bandFirst, int64_t bandLast) {
  const int64_t column = gridPixel(x0);
  const int64_t twiceLeft = 2 * column * kPixel;
  const int64_t dx = x1 - x0, dy = y1 - y0;
  // x on the row line y is x0 * kFine + floor((y - y0) * dx * kFine / dy): the quotient for the
  // band's first row line below ya, and what each further line adds to it. Each is divided out
  // only when there is such a line before y1 (most edges of a small shape have none, or one),
  // and none when the edge is vertical.
  int64_t ya = std::max(y0, bandFirst * kGrid);
  int64_t xa = x0 * kFine;
  int64_t quotient = 0, remainder = 0, stepQuotient = 0, stepRemainder = 0;
  const int64_t firstLine = bandFirst * kGrid + kGrid;
  if (dx != 0 && ya != y0) xa += floorDiv((ya - y0) * dx * kFine, dy);
  if (dx != 0 && firstLine < y1) {
    quotient = floorDiv((firstLine - y0) * dx * kFine, dy);
    remainder = (firstLine - y0) * dx * kFine - quotient * dy;
  }
  if (dx != 0 && firstLine + kGrid < y1) {
    const int64_t lineStep = kGrid * dx * kFine;
    stepQuotient = floorDiv(lineStep, dy);
    stepRemainder = lineStep - stepQuotient * dy;
  }
  size_t cell = cellIndex(r, bandFirst, column);
  if (bandLast - bandFirst >= kMinRunRows + 1 && y0 >= bandFirst * kGrid &&
      y1 <= bandLast * kGrid + kGrid) {
    // A long edge wholly in the band, as the vertical edge from x0 (its cover, and its area as
    // if it ran straight down) and what its slant adds to each row's area: no cover and no row
    // to touch, the vertical edge's steps reaching the rows.
    addVerticalRun(r, x0, y0, y1, sign);
    const auto nextLine = [&] {  // the crossing of the next row line, from x0
      quotient += stepQuotient;
      remainder += stepRemainder;
      const int64_t carry = remainder >= dy ? 1 : 0;  // no branch: it goes either way by row
      remainder -= carry * dy;
      quotient += carry;
    };
    const size_t rowCells = static_cast<size_t>(r.rowCells);
    // The first row, from y0 down to its bottom line: the edge runs on through more rows.
    int64_t above = 0;  // the crossing of the row's top line, from x0
    int64_t below = quotient;
    nextLine();
    r.cells[cell].area +=
        static_cast<uint64_t>(sign * (bandFirst * kGrid + kGrid - y0) * kFine * (above + below));
    cell += rowCells;
    // Whole rows: the whole row's cover, between the crossings of its two lines.
    for (int64_t row = bandFirst + 1; row < bandLast; ++row, cell += rowCells) {
      above = below;
      below = quotient;
      nextLine();
      r.cells[cell].area += static_cast<uint64_t>(sign * kPixel * (above + below));
    }
    // The last row, from its top line down to y1.
    r.cells[cell].area +=
        static_cast<uint64_t>(sign * (y1 - bandLast * kGrid) * kFine * (below + (x1 - x0) * kFine));
    return;
  }
  RowSpan* span = &r.spans[bandRow(r, bandFirst)];
  for (int64_t row = bandFirst; row <= bandLast;
       ++row, cell += static_cast<size_t>(r.rowCells), ++span) {
    const int64_t yb = std::min(y1, row * kGrid + kGrid);
    const int64_t xb = yb == y1 ? x1 * kFine : x0 * kFine + quotient;
    quotient += stepQuotient;
    remainder += stepRemainder;
    if (remainder >= dy) {
      remainder -= dy;
      ++quotient;
    }
    const int64_t cover = sign * (yb - ya) * kFine;
    addCell(r.cells.data(), static_cast<int64_t>(cell), cover, cover * (xa + xb - twiceLeft));
    span->first = std::min(span->first, column);
    span->last = std::max(span->last, column);
    ya = yb;
    xa = xb;
  }
  r.firstRow = std::min(r.firstRow, bandFirst);
  r.lastRow = std::max(r.lastRow, bandLast);
}

// An edge on the 1/64 grid, both ends within kLimit of the origin.
void addEdgeOnGrid(Rasteriser& r, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  if (y0 == y1) return;  // a horizontal edge covers nothing
  // Turned to run down by masks rather than a branch (which the compiler keeps for a plain
  // swap): the edges of a line through noisy counts run up and down at random.
  const int64_t up = -static_cast<int64_t>(y0 > y1);  // all ones, or none
  const int64_t sign = 1 | up;
  const int64_t swapX = (x0 ^ x1) & up, swapY = (y0 ^ y1) & up;
  x0 ^= swapX, x1 ^= swapX, y0 ^= swapY, y1 ^= swapY;
  const int64_t dx = x1 - x0, dy = y1 - y0;
  const int64_t firstRow = std::max<int64_t>(0, gridPixel(y0));
  const int64_t lastRow = std::min<int64_t>(r.height - 1, gridPixel(y1 - 1));
  if (lastRow < firstRow) return;  // above or below the image
  placeRows(r, firstRow, lastRow);
  // The edge's rows in the band: each adds exactly what it adds when the band is the image.
  const int64_t bandFirst = std::max<int64_t>(firstRow, r.bandFirst);
  const int64_t bandLast = std::min<int64_t>(lastRow, r.bandEnd - 1);
  if (bandLast < bandFirst) return;
  if (dx == 0) {
    const int64_t wholeFirst = std::max(bandFirst, gridPixel(y0 + kGrid - 1));
    const int64_t wholeLast = std::min(bandLast, gridPixel(y1) - 1);
    if (wholeLast - wholeFirst + 1 >= kMinRunRows) return addVerticalRun(r, x0, y0, y1, sign);
  }
  const bool inImage = std::min(x0, x1) >= 0 && gridPixel(std::max(x0, x1)) < r.width;
  if (inImage && bandLast - bandFirst <= 1 && y0 >= bandFirst * kGrid &&
      y1 <= bandLast * kGrid + kGrid) {
    // A short edge wholly in the band: one row, or two with one crossing of the line between.
    if (bandFirst == bandLast) {
      return addInnerRowPiece(r, bandFirst, x0 * kFine, y0 * kFine, x1 * kFine, y1 * kFine, sign);
    }
    const int64_t line = bandLast * kGrid;
    const int64_t xm = x0 * kFine + floorDiv((line - y0) * dx * kFine, dy);
    addInnerRowPiece(r, bandFirst, x0 * kFine, y0 * kFine, xm, line * kFine, sign);
    return addInnerRowPiece(r, bandLast, xm, line * kFine, x1 * kFine, y1 * kFine, sign);
  }
  const bool inColumn = gridPixel(x0) == gridPixel(x1) && x0 >= 0 && gridPixel(x0) < r.width;
  if (inColumn) return addColumnEdge(r, x0, y0, x1, y1, sign, bandFirst, bandLast);
  auto xAt = [&](int64_t y) { return x0 * kFine + floorDiv((y - y0) * dx * kFine, dy); };
  int64_t ya = std::max(y0, bandFirst * kGrid);
  int64_t xa = ya == y0 ? x0 * kFine : xAt(ya);
  for (int64_t row = bandFirst; row <= bandLast; ++row) {
    const int64_t yb = std::min(y1, row * kGrid + kGrid);
    const int64_t xb = yb == y1 ? x1 * kFine : xAt(yb);
    if (inImage) {
      addInnerRowPiece(r, row, xa, ya * kFine, xb, yb * kFine, sign);
    } else {
      addRowPiece(r, row, xa, ya * kFine, xb, yb * kFine, sign);
    }
    ya = yb;
    xa = xb;
  }
}

// An edge on the grid with both ends inside the image, which the band holds whole: the edges
// of a chart's line. A steep side of a segment mostly lies on one grid column, and then adds its
// two ends to those waiting for the sweep.
void addEdgeInImage(Rasteriser& r, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  if (x0 == x1 && y0 != y1) {
    const int64_t top = std::min(y0, y1), bottom = std::max(y0, y1);
    if (gridPixel(bottom) - gridPixel(top + kGrid - 1) >= kMinRunRows) {
      const int64_t sign = y0 < y1 ? 1 : -1;
      addPendingEnd(r, x0, top, sign);
      return addPendingEnd(r, x0, bottom, -sign);
    }
  }
  addEdgeOnGrid(r, x0, y0, x1, y1);
}

// Where the edge from a to b meets a line, by the fraction t along it. Halved differences and
// the two-term interpolation cannot overflow, however far apart the ends are.
double fraction(double from, double to, double at) {
  return (at / 2 - from / 2) / (to / 2 - from / 2);
}

double interpolate(double from, double to, double t) { return from * (1 - t) + to * t; }

PixelPoint atY(PixelPoint a, PixelPoint b, double y) {
  return {interpolate(a.x, b.x, fraction(a.y, b.y, y)), y};
}

PixelPoint atX(PixelPoint a, PixelPoint b, double x) {
  return {x, interpolate(a.y, b.y, fraction(a.x, b.x, x))};
}

void addLimitedEdge(Rasteriser& r, PixelPoint a, PixelPoint b) {
  addEdgeOnGrid(r, toGrid(a.x), toGrid(a.y), toGrid(b.x), toGrid(b.y));
}

// Splits an edge within the y limits where it crosses x = -kLimit or x = +kLimit and moves the
// outer parts onto those lines, which keeps what they shade inside the image.
void addEdgeWithinY(Rasteriser& r, PixelPoint a, PixelPoint b) {
  PixelPoint points[4] = {a};
  int count = 1;
  const double lines[2] = {a.x < b.x ? -kLimit : kLimit, a.x < b.x ? kLimit : -kLimit};
  for (double line : lines) {
    if ((a.x < line) != (b.x < line) && a.x != line && b.x != line) {
      points[count++] = atX(a, b, line);
    }
  }
  points[count++] = b;
  for (int i = 0; i < count; ++i) {
    points[i].x = std::clamp(points[i].x, -kLimit, kLimit);
  }
  for (int i = 0; i + 1 < count; ++i) addLimitedEdge(r, points[i], points[i + 1]);
}

uint32_t coverageStep(int64_t doubledArea, FillRule rule) {
  uint64_t a = static_cast<uint64_t>(doubledArea);
  if (rule == FillRule::nonZero) {
    if (doubledArea < 0) a = -a;
    a = std::min<uint64_t>(a, kFullArea);
  } else {
    a &= 2 * kFullArea - 1;  // two whole coverings are none
    if (a > kFullArea) a = 2 * kFullArea - a;
  }
  return static_cast<uint32_t>((a + (uint64_t{1} << (kStepShift - 1))) >> kStepShift);
}

// Turns the accumulated shape into coverage and hands each covered pixel to
// covered(row, column, step), clearing the accumulation; false when cover was left over at
// the end of a row.
template <class Covered>
bool sweep(Rasteriser& r, FillRule rule, Covered covered) {
  if (!r.usedEndSlots.empty()) addPendingEnds(r);
  bool closedRows = true;
  const auto shade = [&](int64_t row, int64_t column, int64_t doubledArea) {
    const uint32_t step = coverageStep(doubledArea, rule);
    if (step != 0) covered(row, column, step);
  };
  const RowSpan steps = r.stepColumns;
  const int64_t lastRow = std::max(r.lastRow, r.stepLastRow);
  std::sort(r.fewSteps.begin(), r.fewSteps.end(),
            [](const Rasteriser::ColumnStep& a, const Rasteriser::ColumnStep& b) {
              return a.row < b.row;
            });
  auto fewStep = r.fewSteps.begin();
  for (int64_t row = std::min(r.firstRow, r.stepFirstRow); row <= lastRow; ++row) {
    // The column sums as they stand in this row: what the runs add to its cells.
    const bool stepRow = row >= r.stepFirstRow && row <= r.stepLastRow;
    for (; fewStep != r.fewSteps.end() && fewStep->row == row; ++fewStep) {
      addStep(r.columnSums[static_cast<size_t>(fewStep->column)], fewStep->gain);
    }
    if (stepRow && !r.columnSteps.empty()) {
      RasterCell* rowSteps = &r.columnSteps[cellIndex(r, row, 0)];
      for (int64_t column = steps.first; column <= steps.last; ++column) {
        addStep(r.columnSums[static_cast<size_t>(column)], rowSteps[column]);
        rowSteps[column] = {};
      }
    }
    if (row >= r.bandEnd) break;  // the row where the last runs end
    const bool summed = stepRow && row < r.stepLastRow;
    RowSpan& span = r.spans[bandRow(r, row)];
    const int64_t first = summed ? std::min(span.first, steps.first) : span.first;
    const int64_t last = summed ? std::max(span.last, steps.last) : span.last;
    if (last < first) continue;
    RasterCell* cells = &r.cells[cellIndex(r, row, 0)];
    uint64_t running = 0;
    for (int64_t column = first; column <= last; ++column) {
      uint64_t cover = cells[column].cover, area = cells[column].area;
      if (summed) {
        cover += r.columnSums[static_cast<size_t>(column)].cover;
        area += r.columnSums[static_cast<size_t>(column)].area;
      }
      running += cover;
      shade(row, column, static_cast<int64_t>(running * (2 * kPixel) - area));
      cells[column] = {};
    }
    // Cover left over shades the rest of the row: a shape running off the image's right side
    // (whose edges there were dropped), or an open contour.
    if (running != 0) {
      closedRows = false;
      for (int64_t column = last + 1; column < r.width; ++column) {
        shade(row, column, static_cast<int64_t>(running * (2 * kPixel)));
      }
    }
    span = {};
  }
  r.firstRow = INT64_MAX;
  r.lastRow = -1;
  // Every run was taken off where it ended, so the sums are back at zero. The steps are given
  // back: few shapes have long vertical edges, and the memory is that of the whole band.
  if (r.stepLastRow >= 0) {
    r.columnSteps = {};
    r.fewSteps.clear();
  }
  r.stepFirstRow = INT64_MAX;
  r.stepLastRow = -1;
  r.stepColumns = {};
  return closedRows;
}

// Cells and spans for bands of `rows` rows, the first band at the top.
void holdRows(Rasteriser& r, int64_t rows) {
  r.bandRows = rows;
  r.bandFirst = 0;
  r.bandEnd = r.bandRows;
  r.doneFirst = r.bandRows;  // no rows done
  r.doneEnd = 0;
  r.cells.assign(static_cast<size_t>(r.rowCells) * static_cast<size_t>(r.bandRows), RasterCell{});
  r.spans.assign(static_cast<size_t>(r.bandRows), RowSpan{});
}

}  // namespace

Rasteriser makeRasteriser(int64_t width, int64_t height, size_t wholeImageCells, size_t bandCells) {
  Rasteriser r;
  r.width = std::max<int64_t>(width, 0);
  r.height = std::max<int64_t>(height, 0);
  // Both are at least 0 now.
  const size_t columns = static_cast<size_t>(r.width), rowsAll = static_cast<size_t>(r.height);
  const size_t rows = columns * rowsAll <= wholeImageCells ? rowsAll : bandCells / columns;
  // An odd number of cache lines a row (4 cells each): the cells down one column then fall in
  // every cache set, not in the few that a stride of a multiple of many lines keeps to.
  r.rowCells = (r.width + 3) / 4 * 4;
  if (r.rowCells % 8 == 0) r.rowCells += 4;
  holdRows(r, static_cast<int64_t>(std::clamp(rows, std::min<size_t>(rowsAll, 1), rowsAll)));
  return r;
}

void holdWholeImage(Rasteriser& r, size_t wholeImageCells) {
  const size_t pixels = static_cast<size_t>(r.width) * static_cast<size_t>(r.height);
  if (r.bandRows < r.height && pixels <= wholeImageCells) holdRows(r, r.height);
}

bool nextBand(Rasteriser& r) {
  if (r.bandRows >= r.height) return false;  // the band is the image
  if (r.bandPlaced) {
    if (r.doneFirst >= r.doneEnd) {  // the first band of the shape
      r.doneFirst = r.bandFirst;
      r.doneEnd = r.bandEnd;
    } else {
      r.doneFirst = std::min(r.doneFirst, r.bandFirst);
      r.doneEnd = std::max(r.doneEnd, r.bandEnd);
    }
    // The rows above the done ones first, then those below; a band never holds a done row.
    if (r.shapeFirst < r.doneFirst) {
      r.bandEnd = r.doneFirst;
      r.bandFirst = std::max(r.shapeFirst, r.doneFirst - r.bandRows);
      return true;
    }
    if (r.shapeLast >= r.doneEnd) {
      r.bandFirst = r.doneEnd;
      r.bandEnd = std::min(r.shapeLast + 1, r.doneEnd + r.bandRows);
      return true;
    }
  }
  r.bandPlaced = false;
  r.shapeFirst = INT64_MAX;
  r.shapeLast = -1;
  r.doneFirst = r.bandRows;
  r.doneEnd = 0;
  r.bandFirst = 0;
  r.bandEnd = r.bandRows;
  return false;
}

void addEdge(Rasteriser& r, PixelPoint a, PixelPoint b) {
  if (a.y == b.y) return;  // a horizontal edge covers nothing
  // The usual edge, inside the image (so finite) with the image held whole.
  const double width = static_cast<double>(r.width), height = static_cast<double>(r.height);
  const auto inside = [width, height](const PixelPoint& p) {
    return p.x >= 0 && p.x < width && p.y >= 0 && p.y < height;
  };
  if (r.bandRows >= r.height && inside(a) && inside(b)) {
    return addEdgeInImage(r, toGrid(a.x), toGrid(a.y), toGrid(b.x), toGrid(b.y));
  }
  if (r.width == 0 || r.height == 0) return;
  // A band after the shape's first knows the shape's rows already: an edge wholly above or
  // below it adds nothing here (its grid rows end before bandFirst or start at bandEnd).
  if (r.doneFirst < r.doneEnd && (std::max(a.y, b.y) < static_cast<double>(r.bandFirst) ||
                                  std::min(a.y, b.y) >= static_cast<double>(r.bandEnd))) {
    return;
  }
  if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) {
    return;
  }
  if (a.y == b.y) return;
  const auto within = [](const PixelPoint& p) {
    return std::abs(p.x) <= kLimit && std::abs(p.y) <= kLimit;
  };
  if (within(a) && within(b)) return addLimitedEdge(r, a, b);  // the usual case
  if ((a.y < -kLimit && b.y < -kLimit) || (a.y > kLimit && b.y > kLimit)) return;
  const PixelPoint a0 = a, b0 = b;
  if (a.y < -kLimit) a = atY(a0, b0, -kLimit);
  if (a.y > kLimit) a = atY(a0, b0, kLimit);
  if (b.y < -kLimit) b = atY(a0, b0, -kLimit);
  if (b.y > kLimit) b = atY(a0, b0, kLimit);
  addEdgeWithinY(r, a, b);
}

void addContour(Rasteriser& r, std::span<const PixelPoint> points, bool closed) {
  for (const PixelPoint& p : points) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
  }
  for (size_t i = 0; i + 1 < points.size(); ++i) addEdge(r, points[i], points[i + 1]);
  if (closed && points.size() > 1) addEdge(r, points.back(), points.front());
}

void addGridEdge(Rasteriser& r, const GridEdge& e) { addEdgeOnGrid(r, e.x0, e.y0, e.x1, e.y1); }

bool sweepShape(Rasteriser& r, FillRule rule, std::vector<CoveredPixel>& out) {
  return sweep(r, rule, [&out](int64_t row, int64_t column, uint32_t step) {
    out.push_back({row, column, step});
  });
}

void compositeShape(Rasteriser& r, Image& image, FillRule rule, Colour colour) {
  sweep(r, rule, [&](int64_t row, int64_t column, uint32_t step) {
    uint8_t* pixel = &image.pixels[pixelOffset(image, row, column)];
    blendPixel(pixel, colour, widenCoverage(step));
  });
}

uint32_t widenCoverage(uint32_t coverage12) {
  return std::min(coverage12, kWholeStep) * 65535u / kWholeStep;
}

void blendPixel(uint8_t* pixel, Colour colour, uint32_t coverage16) {
  // What the blend gives, without the work: an opaque colour covering the whole pixel, or
  // meeting a pixel that already holds it (keep = 65535 - m, so the sum is the colour again).
  if (colour.a == 255) {
    if (coverage16 == 65535 || (coverage16 < 65535 && pixel[0] == colour.r &&
                                pixel[1] == colour.g && pixel[2] == colour.b)) {
      pixel[0] = colour.r, pixel[1] = colour.g, pixel[2] = colour.b;
      return;
    }
  }
  // The pixel is opaque, and stays so: its alpha would be 255 * 257 * keep / 65535 + the
  // colour's share, 65535 - keep, i.e. exactly whole again. Its colour channels do not depend
  // on it.
  const uint64_t m = coverage16;
  const uint64_t keep = 65535 - uint64_t{colour.a} * 257 * m / 65535;
  const uint8_t source[3] = {colour.r, colour.g, colour.b};
  for (size_t i = 0; i < 3; ++i) {
    const uint64_t mixed =
        (uint64_t{pixel[i]} * 257 * keep + uint64_t{source[i]} * 257 * m) / 65535;
    // A colour that is not premultiplied could overshoot: keep the byte in range.
    pixel[i] = static_cast<uint8_t>(std::min<uint64_t>(mixed, 65535) / 257);
  }
}
