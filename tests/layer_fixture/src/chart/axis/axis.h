#pragma once
#include "chart/chart.h"  // wrong: the axis rules know no other part of the chart
