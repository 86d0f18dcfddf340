// Stub until the glyph layout lands: no text is drawn.
#include "chart/canvas/text_outline.h"

TextOutline textOutline(const TrueTypeFont&, double, std::string_view) { return {}; }
