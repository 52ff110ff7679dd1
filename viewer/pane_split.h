// The splitter between the main window's panes: how far a drag may take it,
// and how the window's width follows it so the browser keeps its width.
#pragma once

namespace tf::viewer {

// The sash stays more than 15% of the window's width from its left edge
// and less than 85%.
int ClampSashPosition(int position, int window_width);

// The window's width after the sash moved `moved` pixels to the right (to the
// left when negative): wider or narrower by as much, but never wider than
// `most` (the screen), nor narrower than `least`.
int WidthAfterSashMove(int window_width, int moved, int least, int most);

}  // namespace tf::viewer
