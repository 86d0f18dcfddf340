#pragma once
#include "chart/axis/axis.h"
#include "chart/canvas/canvas.h"
#include "chart/fonts/font.h"
#include "tally/count.h"  // wrong: the chart knows no tally
