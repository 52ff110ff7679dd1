#include "viewer/pane_split.h"

#include <algorithm>

namespace tf::viewer {

int ClampSashPosition(int position, int window_width) {
  const int lowest = window_width * 15 / 100 + 1;
  const int highest = (window_width * 85 + 99) / 100 - 1;
  return lowest > highest ? position : std::clamp(position, lowest, highest);
}

int WidthAfterSashMove(int window_width, int moved, int least, int most) {
  // A window already beyond a bound is not pulled back to it.
  if (moved > 0) return std::min(window_width + moved, std::max(most, window_width));
  return std::max(window_width + moved, std::min(least, window_width));
}

}  // namespace tf::viewer
