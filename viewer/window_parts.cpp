/*
 * Builds parts the viewer's windows share: a twips-to-pixels scale, small drawn button pictures,
 * conversions between DaySerial and wxDateTime, a calendar pop-up and a timed flash. The pop-up
 * turns a click, a shift-click, a drag or a double-click into a from day and a to day. It hands
 * them once to its take callback and then schedules its own deletion. The flash saves each
 * control's background, paints it yellow on alternate timer ticks and restores it.
 */
#include "viewer/window_parts.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/calctrl.h>
#include <wx/generic/calctrlg.h>
#include <wx/settings.h>
#include <wx/sizer.h>

#include <algorithm>

namespace tf::viewer {

// There are 1440 twips in an inch, so at 96 dpi 50 twips give 4800/1440 = 3 pixels; integer
// division rounds down, and a missing window or a non-positive dpi counts as 96.
int Twips(const wxWindow* window, int twips) {
  const int dpi = window ? window->GetDPI().x : 96;
  return twips * (dpi > 0 ? dpi : 96) / 1440;
}

wxBitmap DrawPicture(Picture picture, int size) {
  wxBitmap bitmap(size, size, 24);
  wxMemoryDC dc(bitmap);
  dc.SetBackground(*wxWHITE_BRUSH);
  dc.Clear();
  // Every picture is laid out on an eight-by-eight grid of u: a 24-pixel picture gives u = 3 and a
  // 1-pixel pen.
  const int u = size / 8;
  dc.SetPen(wxPen(wxColour(48, 66, 115), std::max(1, u / 2)));
  switch (picture) {
    case Picture::kFullReport:
    case Picture::kSummary: {
      // Bars of a chart: many for the full report, one for the summary.
      const wxColour colours[] = {{10, 160, 10}, {5, 104, 167}, {167, 28, 5}};
      const int heights[] = {3, 6, 4};
      const int bars = picture == Picture::kFullReport ? 3 : 1;
      for (int i = 0; i < bars; ++i) {
        dc.SetBrush(wxBrush(colours[i]));
        // With u = 3, the three bars start at x = 3, 9 and 15, each 6 wide, and stand 9, 18 and 12
        // high on the baseline y = 21; a single bar starts at 3u, in the middle.
        const int left = bars == 1 ? 3 * u : u + i * 2 * u;
        dc.DrawRectangle(left, size - u - heights[i] * u, 2 * u, heights[i] * u);
      }
      dc.DrawLine(u / 2, size - u, size - u / 2, size - u);
      break;
    }
    case Picture::kProjects:
      dc.SetBrush(wxBrush(wxColour(243, 245, 250)));
      dc.DrawRectangle(u, u, 6 * u, 6 * u);
      for (int row = 2; row <= 5; ++row) dc.DrawLine(2 * u, row * u + u / 2, 6 * u, row * u + u / 2);
      break;
    case Picture::kExit:
      dc.SetPen(wxPen(wxColour(167, 28, 5), std::max(2, u)));
      dc.DrawLine(2 * u, 2 * u, 6 * u, 6 * u);
      dc.DrawLine(6 * u, 2 * u, 2 * u, 6 * u);
      break;
    case Picture::kCalendar:
      dc.SetBrush(*wxWHITE_BRUSH);
      dc.DrawRectangle(u, 2 * u, 6 * u, 5 * u);
      dc.SetBrush(wxBrush(wxColour(167, 28, 5)));
      dc.DrawRectangle(u, 2 * u, 6 * u, u + u / 2);
      for (int x = 2; x <= 5; ++x) {
        for (int y = 4; y <= 5; ++y) dc.DrawPoint(x * u, y * u + u / 2);
      }
      break;
  }
  dc.SelectObject(wxNullBitmap);
  return bitmap;
}

wxButton* PictureButton(wxWindow* parent, const char* caption, const char* tip, Picture picture) {
  auto* button = new wxButton(parent, wxID_ANY, caption, wxDefaultPosition, wxDefaultSize,
                              wxBU_EXACTFIT);
  button->SetBitmap(DrawPicture(picture, parent->FromDIP(24)), wxTOP);
  button->SetToolTip(tip);
  // wxBU_EXACTFIT shrinks the button to its content, so the width is held to at least the
  // caption's text plus 16 DIPs.
  const int caption_width = button->GetTextExtent(caption).x + parent->FromDIP(16);
  button->SetMinSize(wxSize(std::max(button->GetBestSize().x, caption_width), -1));
  return button;
}

wxDateTime ToWxDate(DaySerial day) {
  int year, month, d;
  // DaySerial months run from 1 and wxDateTime's from 0, hence the minus one here and the plus one
  // in FromWxDate.
  report::SplitDaySerial(day, year, month, d);
  return wxDateTime(static_cast<wxDateTime::wxDateTime_t>(d),
                    static_cast<wxDateTime::Month>(month - 1), year);
}

DaySerial FromWxDate(const wxDateTime& date) {
  return report::MakeDaySerial(date.GetYear(), date.GetMonth() + 1, date.GetDay());
}

CalendarPopup::CalendarPopup(wxWindow* parent, DaySerial shown, DaySerial today, Take take)
    : wxPopupTransientWindow(parent, wxBORDER_SIMPLE), today_(today), take_(std::move(take)) {
  // The generic calendar draws its own days, so a selection can be shown
  // on them, and its month arrows keep every click inside the pop-up.
  calendar_ = new wxGenericCalendarCtrl(this, wxID_ANY, ToWxDate(std::min(shown, today)),
                                        wxDefaultPosition, wxDefaultSize,
                                        wxCAL_SUNDAY_FIRST | wxCAL_SEQUENTIAL_MONTH_SELECTION);
  // Days after today cannot be picked; DayAt keeps the same limit for the mouse.
  calendar_->SetDateRange(wxDefaultDateTime, ToWxDate(today));
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(calendar_);
  SetSizerAndFit(sizer);
  calendar_->Bind(wxEVT_LEFT_DOWN, &CalendarPopup::OnLeftDown, this);
  calendar_->Bind(wxEVT_MOTION, &CalendarPopup::OnMotion, this);
  calendar_->Bind(wxEVT_LEFT_UP, &CalendarPopup::OnLeftUp, this);
  // Return on the keyboard's day.
  calendar_->Bind(wxEVT_CALENDAR_DOUBLECLICKED, [this](wxCalendarEvent&) {
    const DaySerial day = FromWxDate(calendar_->GetDate());
    Finish(day, day);
  });
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE) {
      CloseWithoutPick();
    } else {
      event.Skip();
    }
  });
}

std::optional<DaySerial> CalendarPopup::DayAt(const wxPoint& point) const {
  wxDateTime date;
  if (calendar_->HitTest(point, &date) != wxCAL_HITTEST_DAY || !date.IsValid()) return std::nullopt;
  const DaySerial day = FromWxDate(date);
  if (day > today_) return std::nullopt;
  return day;
}

// Tests every second pixel of the calendar and averages the hits for the day, which gives the
// centre of its cell in screen coordinates; nothing when no pixel hits it.
std::optional<wxPoint> CalendarPopup::ScreenPointOf(DaySerial day) const {
  const wxSize size = calendar_->GetClientSize();
  long sum_x = 0, sum_y = 0, count = 0;
  for (int y = 0; y < size.y; y += 2) {
    for (int x = 0; x < size.x; x += 2) {
      if (DayAt({x, y}) == day) {
        sum_x += x;
        sum_y += y;
        ++count;
      }
    }
  }
  if (count == 0) return std::nullopt;
  return calendar_->ClientToScreen(wxPoint(sum_x / count, sum_y / count));
}

void CalendarPopup::OnLeftDown(wxMouseEvent& event) {
  // Skipped first so the calendar still moves its own date to the pressed day; the shift case
  // takes that back, so the earlier date becomes the range's start.
  event.Skip();
  const std::optional<DaySerial> day = DayAt(event.GetPosition());
  if (!day) return;
  if (event.ShiftDown()) {
    // From the day shown before this click.
    Finish(FromWxDate(calendar_->GetDate()), *day);
    event.Skip(false);
    return;
  }
  began_ = hovered_ = day;
}

void CalendarPopup::OnMotion(wxMouseEvent& event) {
  event.Skip();
  // A drag counts only when it began on a day in this pop-up and the button is still held down.
  if (!began_ || !event.LeftIsDown()) return;
  const std::optional<DaySerial> day = DayAt(event.GetPosition());
  if (!day || day == hovered_) return;
  hovered_ = day;
  Highlight(*began_, *day);
}

void CalendarPopup::OnLeftUp(wxMouseEvent& event) {
  event.Skip();
  if (!began_) return;
  // Released off the days: the selection ends where the mouse left them.
  Finish(*began_, DayAt(event.GetPosition()).value_or(*hovered_));
}

void CalendarPopup::Highlight(DaySerial began, DaySerial ended) {
  const DayRange selection = CalendarSelection(began, ended, today_);
  const wxDateTime shown = calendar_->GetDate();
  // Only the shown month's cells are coloured, indexed by day of month from 1 to days; the
  // calendar owns each attribute given to SetAttr.
  const int days = wxDateTime::GetNumberOfDays(shown.GetMonth(), shown.GetYear());
  for (int d = 1; d <= days; ++d) {
    const DaySerial day = report::MakeDaySerial(shown.GetYear(), shown.GetMonth() + 1, d);
    if (day >= selection.from && day <= selection.to) {
      calendar_->SetAttr(d, new wxCalendarDateAttr(
                                wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT),
                                wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT)));
    } else {
      calendar_->ResetAttr(d);
    }
  }
  calendar_->Refresh();
}

void CalendarPopup::Finish(DaySerial began, DaySerial ended) {
  // Cleared first, so a mouse-up arriving after a double-click or shift-click finds no drag; take_
  // is emptied so the callback runs at most once.
  began_.reset();
  if (take_) take_(began, ended);
  take_ = nullptr;
  DismissAndNotify();
}

void CalendarPopup::OnDismiss() {
  // Closed for good: a new one opens next time.
  wxTheApp->ScheduleForDestruction(this);
}

AttentionFlash::AttentionFlash() : timer_(this) {
  Bind(wxEVT_TIMER, &AttentionFlash::OnTick, this);
}

void AttentionFlash::Start(const std::vector<wxWindow*>& controls) {
  // Any flash still running is restored first, so the colours saved below are the real ones and
  // not its yellow.
  Restore();
  entries_.clear();
  for (wxWindow* control : controls) {
    // A control with no background of its own gets wxNullColour back, not the colour it happened
    // to show.
    entries_.push_back({control, control->GetBackgroundColour(), control->InheritsBackgroundColour() || !control->UseBgCol()});
  }
  // Ten ticks of 150 ms follow. After each decrement the odd counts 9, 7, 5, 3 and 1 paint yellow
  // and the even counts restore, giving five flashes in 1.5 s; the eleventh tick stops the timer.
  countdown_ = 10;
  if (!timer_.IsRunning()) timer_.Start(150);
}

void AttentionFlash::Restore() {
  for (const Entry& entry : entries_) {
    entry.control->SetBackgroundColour(entry.own_colour ? wxNullColour : entry.colour);
    entry.control->Refresh();
  }
}

void AttentionFlash::OnTick(wxTimerEvent&) {
  if (countdown_ < 1) {
    timer_.Stop();
    return;
  }
  --countdown_;
  for (const Entry& entry : entries_) {
    if (countdown_ % 2 == 1) {
      entry.control->SetBackgroundColour(wxColour(255, 255, 0));
      entry.control->Refresh();
    }
  }
  if (countdown_ % 2 == 0) Restore();
}

}  // namespace tf::viewer
