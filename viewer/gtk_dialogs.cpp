/*
 * Hooks a handler that runs after a dialog's own sizing, when its native window maps. A window
 * larger than its monitor's work area is shrunk to nine tenths of that area on each side it
 * overflows, and centred there.
 */
#include "viewer/gtk_dialogs.h"

#include <gtk/gtk.h>
#include <wx/dialog.h>

#include <algorithm>

namespace tf::viewer {
namespace {

// After the dialog's own sizing when it maps.
void FitIntoWorkArea(GtkWidget* widget, gpointer) {
  GtkWindow* window = GTK_WINDOW(widget);
  GdkWindow* shown = gtk_widget_get_window(widget);
  // A window with no native window yet is left as it is.
  if (!shown) return;
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(shown), shown);
  if (!monitor) return;
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  int width = 0, height = 0;
  gtk_window_get_size(window, &width, &height);
  // Example: a work area of 1000 by 700 at 0,0 and a dialog of 1200 by 600 give 900 by 600 at
  // 50,50.
  if (width <= area.width && height <= area.height) return;
  // A margin, so its frame and shadow fit too.
  width = std::min(width, area.width * 9 / 10);
  height = std::min(height, area.height * 9 / 10);
  gtk_window_resize(window, width, height);
  gtk_window_move(window, area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
}

}  // namespace

void KeepOnScreen(wxDialog& dialog) {
  GtkWidget* widget = dialog.GetHandle();
  if (widget && GTK_IS_WINDOW(widget)) {
    g_signal_connect_after(widget, "map", G_CALLBACK(FitIntoWorkArea), nullptr);
  }
}

}  // namespace tf::viewer
