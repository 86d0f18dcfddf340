#pragma once
#include <chart/canvas/canvas.h>  // wrong: the fonts know no canvas
