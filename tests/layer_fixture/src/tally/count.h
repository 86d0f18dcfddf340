#pragma once
#include "shared.h"
#include "chart/chart.h"  // wrong: the tally knows no chart
