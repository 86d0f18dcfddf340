#pragma once
// Where the legend stands.

enum class LegendPlacement {
  inside,   ///< in the lower right corner of the data region, over the data
  outside,  ///< right of the data region, which narrows to make room for it
  none,     ///< no legend
};
