// A native dialog held inside the screen it opens on.
#pragma once

class wxDialog;

namespace tf::viewer {

// GTK sizes its file dialog from the font, not the screen: on a small screen
// without a window manager to hold it in, its name field and buttons lie off
// the screen. Once the dialog is shown it is made to fit the screen's work
// area, where it is larger, and centred on it.
void KeepOnScreen(wxDialog& dialog);

}  // namespace tf::viewer
