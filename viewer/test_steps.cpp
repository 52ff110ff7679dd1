/*
 * Drives the main window from a script of steps for tests. StartTestSteps reads one step per
 * non-empty line from the file that TALLYFOX_VIEWER_STEPS names, and a timer runs one step per
 * tick. Before each step the runner waits while the browser is busy, for about five seconds at
 * most, and while a mark's ".done" file is missing. Steps call the frame's public actions or
 * simulate mouse and key input on its controls; "record" writes measurements into the marks
 * folder.
 */
#include "viewer/test_steps.h"

#include <wx/splitter.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/treectrl.h>
#include <wx/uiaction.h>
#include <wx/webview.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "desktop/wx_text.h"
#include "engine/common/path.h"
#include "viewer/date_ranges.h"
#include "viewer/main_frame.h"

namespace tf::viewer {
namespace {

// Short ticks, so that a step follows the load before it closely enough to
// be timed.
constexpr int kTickMs = 50;

// The tree node of a section key.
wxTreeItemId FindNode(wxTreeCtrl& tree, const wxTreeItemId& below, const std::string& key) {
  wxTreeItemIdValue cookie;
  // Depth-first search: the first node whose text equals the key wins, and an invalid id means
  // none matched.
  for (wxTreeItemId child = tree.GetFirstChild(below, cookie); child.IsOk();
       child = tree.GetNextChild(below, cookie)) {
    if (desktop::FromWx(tree.GetItemText(child)) == key) return child;
    if (wxTreeItemId found = FindNode(tree, child, key); found.IsOk()) return found;
  }
  return {};
}

void Drag(const wxPoint& from, const wxPoint& to) {
  wxUIActionSimulator mouse;
  mouse.MouseMove(from);
  mouse.MouseDown();
  // Moving through a midpoint while the button is down makes the control see a drag, not a click.
  mouse.MouseMove((from + to) / 2);
  mouse.MouseMove(to);
  mouse.MouseUp();
}

class StepRunner : public wxTimer {
 public:
  StepRunner(MainFrame& frame, std::deque<std::string> steps, std::string marks)
      : frame_(frame), steps_(std::move(steps)), marks_(std::move(marks)) {}

  void Notify() override {
    // A step may pump events, a message box for one, and the timer fires meanwhile; this flag
    // keeps a second step from starting inside the first.
    if (busy_) return;
    // A jump inside a page may leave the browser busy for good: a load
    // gets a few seconds.
    if (frame_.browser()->IsBusy() && ++busy_ticks_ < kBusyTicks) return;
    // The browser wait is counted anew for each step.
    busy_ticks_ = 0;
    if (!waiting_for_.empty()) {
      // A mark's wait has no time limit: the run holds until another process creates the ".done"
      // file.
      if (!std::filesystem::exists(waiting_for_)) return;
      waiting_for_.clear();
    }
    if (steps_.empty()) {
      Stop();
      return;
    }
    const std::string step = steps_.front();
    steps_.pop_front();
    busy_ = true;
    Run(step);
    busy_ = false;
  }

 private:
  void Run(const std::string& line) {
    std::istringstream in(line);
    std::string verb, rest;
    in >> verb;
    // The verb is the first word and rest is everything after the blanks following it, so "section
    // Entry Pages" keeps its space.
    std::getline(in >> std::ws, rest);
    if (verb == "quick") frame_.ApplyQuickRange(std::stoi(rest));
    else if (verb == "generate") frame_.Generate(false);
    else if (verb == "summary") frame_.Generate(true);
    else if (verb == "section") frame_.JumpToSection(rest);
    else if (verb == "helplink") {
      // A click on the page's own help link of that topic.
      frame_.browser()->RunScriptAsync(
          "document.querySelector(\"a[href='javascript:helppageopen(" + desktop::ToWx(rest) +
          ")']\").click();");
    } else if (verb == "save") frame_.SaveReportAs(rest);
    else if (verb == "save-dialog") frame_.OpenSaveDialog();
    else if (verb == "dates") {
      std::istringstream dates(rest);
      std::string from, to;
      dates >> from >> to;
      // ChangeValue sets the text without sending text-change events, as though the date had been
      // typed with no handlers running.
      frame_.date_field(true)->ChangeValue(desktop::ToWx(from));
      frame_.date_field(false)->ChangeValue(desktop::ToWx(to));
    } else if (verb == "click-section") ClickSection(rest);
    else if (verb == "drag-sash") DragSash(std::stoi(rest));
    else if (verb == "calendar") DragOverCalendar(rest);
    else if (verb == "calendar-drag") DragOverDays(rest);
    else if (verb == "escape") wxUIActionSimulator().Char(WXK_ESCAPE);
    else if (verb == "top") frame_.browser()->RunScript("window.scrollTo(0, 0);");
    else if (verb == "record") Record(rest);
    else if (verb == "preview") frame_.PrintPreview();
    else if (verb == "options") frame_.OpenOptions();
    else if (verb == "about") frame_.OpenAbout();
    else if (verb == "mark") {
      // The mark file signals that the script reached this point; the next step waits for its
      // ".done" answer.
      std::ofstream(JoinPath(marks_, rest)) << "\n";
      waiting_for_ = JoinPath(marks_, rest + ".done");
    } else if (verb == "exit") frame_.Close();
  }

  // The tree's node of that caption, clicked in its middle.
  void ClickSection(const std::string& caption) {
    wxTreeCtrl& tree = *frame_.tree();
    const wxTreeItemId node = FindNode(tree, tree.GetRootItem(), caption);
    if (!node.IsOk()) return;
    tree.EnsureVisible(node);
    wxRect box;
    // The rectangle of the label alone, whose centre is then clicked in screen coordinates; an
    // unknown caption makes the step do nothing.
    tree.GetBoundingRect(node, box, true);
    wxUIActionSimulator mouse;
    mouse.MouseMove(tree.ClientToScreen(box.GetPosition() + box.GetSize() / 2));
    mouse.MouseClick();
  }

  void DragSash(int pixels) {
    wxSplitterWindow& splitter = *frame_.splitter();
    const wxPoint sash =
        splitter.ClientToScreen(wxPoint(splitter.GetSashPosition() + splitter.GetSashSize() / 2,
                                        splitter.GetClientSize().y / 2));
    Drag(sash, sash + wxPoint(pixels, 0));
  }

  // "start 5/10/2025 5/14/2025": opens that calendar and, once it has drawn
  // its days, drags over them; without the days it stays open.
  void DragOverCalendar(const std::string& text) {
    std::istringstream in(text);
    std::string which, days;
    in >> which;
    std::getline(in >> std::ws, days);
    frame_.ShowCalendar(which == "start");
    // Pushed to the front, the drag runs on the next tick, after the calendar has had a chance to
    // draw.
    if (!days.empty()) steps_.push_front("calendar-drag " + days);
  }

  void DragOverDays(const std::string& days) {
    std::istringstream in(days);
    std::string from, to;
    in >> from >> to;
    const std::optional<DaySerial> first = FieldDate(from), last = FieldDate(to);
    CalendarPopup* calendar = frame_.calendar();
    // Nothing happens if no calendar is open or either date fails to parse.
    if (!calendar || !first || !last) return;
    const std::optional<wxPoint> begin = calendar->ScreenPointOf(*first);
    const std::optional<wxPoint> end = calendar->ScreenPointOf(*last);
    if (begin && end) {
      Drag(*begin, *end);
    } else if (++calendar_tries_ < kBusyTicks) {
      steps_.push_front("calendar-drag " + days);
    }
  }

  void Record(const std::string& name) {
    wxString scrolled;
    // RunScript waits for the result, so scrolled holds window.scrollY as text when the report is
    // written.
    frame_.browser()->RunScript("String(window.scrollY)", &scrolled);
    const wxWindow* exit = wxWindow::FindWindowByLabel("Exit", &frame_);
    // A missing Exit button is recorded as width 0.
    std::ofstream(JoinPath(marks_, name))
        << "icons " << frame_.GetIcons().GetIconCount() << "\nexit "
        << (exit ? exit->GetSize().x : 0) << "\nexit-caption "
        << (exit ? exit->GetTextExtent("Exit").x : 0) << "\n"
        << "window " << frame_.GetSize().x << "\nsash " << frame_.splitter()->GetSashPosition()
        << "\nbrowser " << frame_.browser()->GetSize().x
        << "\nfrom " << desktop::FromWx(frame_.date_field(true)->GetValue())
        << "\nto " << desktop::FromWx(frame_.date_field(false)->GetValue())
        << "\nscroll " << desktop::FromWx(scrolled) << "\n";
  }

  // 5000 / 50 gives 100 ticks, about five seconds.
  static constexpr int kBusyTicks = 5000 / kTickMs;

  MainFrame& frame_;
  std::deque<std::string> steps_;
  std::string marks_;
  std::string waiting_for_;
  bool busy_ = false;
  int busy_ticks_ = 0;
  int calendar_tries_ = 0;
};

}  // namespace

void StartTestSteps(MainFrame& frame) {
  const char* file = std::getenv("TALLYFOX_VIEWER_STEPS");
  if (!file || !*file) return;
  const char* marks = std::getenv("TALLYFOX_VIEWER_MARKS");
  std::ifstream in(file);
  std::deque<std::string> steps;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) steps.push_back(line);
  }
  // A marks variable that is unset gives an empty folder, so mark files are joined onto an empty
  // path.
  auto* runner = new StepRunner(frame, std::move(steps), marks ? marks : "");
  // The runner lives as long as the window.
  frame.Bind(wxEVT_DESTROY, [runner, &frame](wxWindowDestroyEvent& event) {
    // A child's destroy event also reaches this handler, so the runner is deleted only when the
    // frame itself is destroyed.
    if (event.GetWindow() == &frame) {
      // Stopped before deletion, so no tick reaches a frame that is going away.
      runner->Stop();
      delete runner;
    }
    event.Skip();
  });
  runner->Start(kTickMs);
}

}  // namespace tf::viewer
