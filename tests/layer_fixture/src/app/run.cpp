#include "chart/canvas/canvas.h"
#include "chart/chart.h"
#include "shared.h"
#include "tally/count.h"
