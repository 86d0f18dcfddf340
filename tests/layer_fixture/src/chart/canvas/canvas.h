#pragma once
#include "../chart.h"  // wrong: the canvas knows no chart
#include "chart/fonts/font.h"
