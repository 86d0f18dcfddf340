#pragma once
#include "chart/chart.h"  // wrong: the tally knows no chart
#include "shared.h"
