#pragma once
#include "chart/fonts/font.h"
#include "../chart.h"  // wrong: the canvas knows no chart
