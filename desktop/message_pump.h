// The engine's PumpMessages for a wx program: pending events are handled
// on the user-interface thread during long work there.
#pragma once

class wxWindow;

namespace tf::desktop {

// Call on the user-interface thread; PumpMessages works only there.
void UseWxMessagePump();

// Ends a program's main window from its close handler. Destroy() only
// queues the window, and the program ends when it is deleted, at the next
// idle time, which the toolkit has only after some event: the yields of
// the close (the pump above, a run's progress) may have taken the last
// event there was, and the program would stay open until the next input.
void EndMainWindow(wxWindow& window);

}  // namespace tf::desktop
