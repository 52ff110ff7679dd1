// What the viewer's windows share: twips as pixels, the button pictures
// (drawn, so they scale with the window), and the yellow attention flash.
#pragma once

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/datetime.h>
#include <wx/popupwin.h>
#include <wx/timer.h>
#include <wx/window.h>

#include <functional>
#include <optional>
#include <vector>

#include "viewer/date_ranges.h"

class wxButton;
class wxCalendarEvent;
class wxGenericCalendarCtrl;

namespace tf::viewer {

// Twips (1/1440 inch) as pixels at the window's resolution.
int Twips(const wxWindow* window, int twips);

enum class Picture { kFullReport, kSummary, kProjects, kExit, kCalendar };
wxBitmap DrawPicture(Picture picture, int size);

// A button with its picture above its caption, never narrower than the
// caption (GTK would make it so).
wxButton* PictureButton(wxWindow* parent, const char* caption, const char* tip, Picture picture);

wxDateTime ToWxDate(DaySerial day);
DaySerial FromWxDate(const wxDateTime& date);

// A month calendar that gives the day clicked, or the days that a drag over
// them or a shift-click from the day shown covered, and closes. Days after
// today cannot be picked; Escape or a click elsewhere closes it without a
// pick. It deletes itself once closed.
class CalendarPopup : public wxPopupTransientWindow {
 public:
  using Take = std::function<void(DaySerial began, DaySerial ended)>;
  CalendarPopup(wxWindow* parent, DaySerial shown, DaySerial today, Take take);

  // Closes it without a pick (Escape in the main window does).
  void CloseWithoutPick() { DismissAndNotify(); }

  // The middle of the day's cell on the screen while its month is shown.
  std::optional<wxPoint> ScreenPointOf(DaySerial day) const;

 private:
  void OnLeftDown(wxMouseEvent& event);
  void OnMotion(wxMouseEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  void OnDismiss() override;
  // The day under a point of the calendar, when it may be picked.
  std::optional<DaySerial> DayAt(const wxPoint& point) const;
  void Highlight(DaySerial began, DaySerial ended);
  void Finish(DaySerial began, DaySerial ended);

  wxGenericCalendarCtrl* calendar_ = nullptr;
  DaySerial today_;
  Take take_;
  std::optional<DaySerial> began_, hovered_;  // of a drag under way
};

// Controls flash yellow five times in 1.5 seconds and end in their own
// colours; a new flash puts the colours of the previous one back first.
class AttentionFlash : public wxEvtHandler {
 public:
  AttentionFlash();
  void Start(const std::vector<wxWindow*>& controls);

 private:
  void OnTick(wxTimerEvent& event);
  void Restore();

  struct Entry {
    wxWindow* control;
    wxColour colour;
    bool own_colour;
  };
  wxTimer timer_;
  std::vector<Entry> entries_;
  int countdown_ = 0;
};

}  // namespace tf::viewer
