// The site sheet's General, Log files and Schedule pages in a sheet of their
// own, driven by simulated clicks and typing as a user drives them:
//   General: 250 characters typed into "Project name:", then "abc" as the
//   session minutes, and the page left for Log files.
//   Log files: its buttons before and after its one row is clicked.
//   Schedule: "Enabled scheduled analysis", "Check all", Monday's 9 AM box
//   and the "All days" box of 3 PM, clicked in this order.
// Then it creates CHECK_DIR/ready, and once the driver has created
// CHECK_DIR/shot-taken (the page's picture is taken) it presses OK. It
// writes one line a result to the standard error: the name's length in the
// edit, each message box, the page the sheet went to with the minutes the
// General page left, the Log files buttons, and what the site holds after
// OK. An input that was lost is
// sent again.
#include <wx/app.h>
#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/site_info_pages_wx.h"
#include "console/site_run_pages_wx.h"
#include "console/site_schedule_page.h"
#include "console/site_sheet.h"
#include "console/site_sheet_edit.h"
#include "desktop/wx_text.h"
#include "engine/common/message_box.h"
#include "engine/logs/log_stream.h"
#include "engine/site/installation.h"
#include "engine/site/site.h"

namespace {

using tf::console::kDays;
using tf::console::kHours;
using tf::console::PageSheet;

constexpr int kTickMilliseconds = 50;
constexpr int kRepeatTicks = 60;  // three seconds before an input is sent again
constexpr int kLogFilesPage = 1;
constexpr int kSchedulePage = 3;  // after the three information pages
constexpr int kMonday = 1;

template <typename Control>
void Collect(wxWindow* parent, std::vector<Control*>& found) {
  for (wxWindow* child : parent->GetChildren()) {
    if (auto* control = dynamic_cast<Control*>(child)) found.push_back(control);
    Collect(child, found);
  }
}

template <typename Control>
std::vector<Control*> ControlsOf(wxWindow* parent) {
  std::vector<Control*> found;
  Collect(parent, found);
  return found;
}

int MessageBoxToStderr(std::string_view text, std::string_view caption, unsigned) {
  std::fprintf(stderr, "box: %.*s: %.*s\n", static_cast<int>(caption.size()), caption.data(),
               static_cast<int>(text.size()), text.data());
  return tf::kIdOk;
}

// One step: an input, sent again while the step is not done, and the test
// that says it is. An input that only prepared itself (a click that focuses
// an edit) returns false and is called again at the next tick.
struct Step {
  std::function<bool()> input;
  std::function<bool()> done;
};

class Driver : public wxEvtHandler {
 public:
  Driver(PageSheet& sheet, std::string folder) : sheet_(sheet), folder_(std::move(folder)), timer_(this) {
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Tick(); });
    timer_.Start(kTickMilliseconds);
  }

  void Add(Step step) { steps_.push_back(std::move(step)); }

  void Click(wxWindow* control) {
    const wxRect area = control->GetScreenRect();
    ClickAt(wxPoint(area.x + area.width / 2, area.y + area.height / 2));
  }
  void ClickAt(const wxPoint& at) {
    simulator_.MouseMove(at);
    simulator_.MouseClick();
  }
  // Focuses the edit with a click, then replaces its text by typing.
  Step TypeInto(wxTextCtrl* edit, std::string text, std::function<bool()> done) {
    return {[this, edit, text] {
              if (wxWindow::FindFocus() != edit) {
                if (ticks_ - last_focus_click_ >= kRepeatTicks) {
                  Click(edit);
                  last_focus_click_ = ticks_;
                }
                return false;
              }
              edit->SelectAll();
              simulator_.Text(text.c_str());
              return true;
            },
            std::move(done)};
  }
  // A step whose input does its work at once.
  static Step Do(std::function<void()> work, std::function<bool()> done = [] { return true; }) {
    return {[work = std::move(work)] {
              work();
              return true;
            },
            std::move(done)};
  }
  // Clicks the box until it shows the other state than when first clicked.
  Step Toggle(wxCheckBox* box) {
    auto wanted = std::make_shared<int>(-1);
    return {[this, box, wanted] {
              if (*wanted < 0) *wanted = box->GetValue() ? 0 : 1;
              if (box->GetValue() != (*wanted == 1)) Click(box);
              return true;
            },
            [box, wanted] { return box->GetValue() == (*wanted == 1); }};
  }

 private:
  void Tick() {
    ++ticks_;
    if (!sheet_.IsShownOnScreen()) return;
    if (next_ < steps_.size()) {
      Step& step = steps_[next_];
      if (sent_ && step.done()) {
        ++next_;
        sent_ = false;
        return;
      }
      if (!sent_ || ticks_ - last_input_ >= kRepeatTicks) {
        sent_ = step.input();
        last_input_ = ticks_;
      }
      return;
    }
    if (!ready_) {
      std::ofstream(folder_ + "/ready").put('\n');
      ready_ = true;
    }
    if (!std::filesystem::exists(folder_ + "/shot-taken")) return;
    if (ticks_ - last_input_ >= kRepeatTicks) {
      Click(sheet_.FindWindow(wxID_OK));
      last_input_ = ticks_;
    }
  }

  PageSheet& sheet_;
  const std::string folder_;
  wxTimer timer_;
  wxUIActionSimulator simulator_;
  std::vector<Step> steps_;
  std::size_t next_ = 0;
  bool sent_ = false;
  bool ready_ = false;
  int ticks_ = 0;
  int last_input_ = 0;
  int last_focus_click_ = -kRepeatTicks;
};

class CheckApp : public wxApp {
 public:
  bool OnInit() override {
    tf::SetMessageBoxHandler(MessageBoxToStderr);
    return true;
  }

  int OnRun() override {
    const char* folder = std::getenv("CHECK_DIR");
    if (folder == nullptr) return 2;
    tf::Installation installation;
    tf::CSite site(installation);
    site.ProjectID = 1;
    site.ProjectName = "Shop";
    site.log_streams.push_back(std::make_unique<tf::CLogStream>("/srv/logs/*.log"));

    PageSheet sheet(nullptr, "Schedule check");
    tf::console::SiteSheetEdit edit(site);
    tf::console::AddSiteInfoPages(sheet, edit, false);
    wxBookCtrlBase* book = sheet.GetBookCtrl();
    sheet.AddPage(tf::console::MakeSchedulePage(book, site, nullptr), "Schedule");

    // The General page's edits in their order: the name first, the session
    // minutes after the database path.
    std::vector<wxTextCtrl*> edits = ControlsOf<wxTextCtrl>(book->GetPage(0));
    wxTextCtrl* name = edits.at(0);
    wxTextCtrl* domain = edits.at(1);
    wxTextCtrl* session = edits.at(11);
    wxWindow* schedule = book->GetPage(kSchedulePage);
    std::vector<wxCheckBox*> boxes = ControlsOf<wxCheckBox>(schedule);
    // The switch, then each hour's seven days and its "All days" box (the
    // day after Saturday).
    wxCheckBox* enabled = boxes.at(0);
    auto hour_box = [&boxes](int day, int hour) { return boxes.at(1 + hour * (kDays + 1) + day); };
    auto all_checked = [&] {
      for (std::size_t i = 1; i < boxes.size(); ++i) {
        if (!boxes[i]->GetValue()) return false;
      }
      return true;
    };

    Driver driver(sheet, folder);
    auto always = [] { return true; };
    driver.Add(driver.TypeInto(name, std::string(250, 'n'), always));
    // Keys arrive in order: once the next edit has its text, the name's
    // typing is all in.
    driver.Add(driver.TypeInto(domain, "www.example.com",
                               [&] { return domain->GetValue() == "www.example.com"; }));
    driver.Add(
        Driver::Do([&] { std::fprintf(stderr, "name=%zu\n", name->GetValue().length()); }));
    driver.Add(driver.TypeInto(session, "abc", [&] { return session->GetValue() == "abc"; }));
    // The sheet would put a refusing page back after the change (CallAfter):
    // the page is told after that.
    bool told = false;
    driver.Add(Driver::Do(
        [&] {
          book->SetSelection(kLogFilesPage);
          sheet.CallAfter([&] {
            std::fprintf(stderr, "page=%d minutes=%d\n", book->GetSelection(),
                         site.settings.SessionTimelimit);
            told = true;
          });
        },
        [&] { return told; }));
    // Log files: Edit and Remove wait for a selected row.
    wxListCtrl* logs = ControlsOf<wxListCtrl>(book->GetPage(kLogFilesPage)).at(0);
    wxWindow* edit_log = wxWindow::FindWindowByLabel("Edit", book->GetPage(kLogFilesPage));
    auto log_buttons = [&] {
      std::fprintf(stderr, "edit=%d remove=%d\n", edit_log->IsEnabled(),
                   wxWindow::FindWindowByLabel("Remove", book->GetPage(kLogFilesPage))->IsEnabled());
    };
    driver.Add(Driver::Do(log_buttons));
    driver.Add(Driver::Do(
        [&] {
          wxRect row;
          logs->GetItemRect(0, row);
          driver.ClickAt(logs->ClientToScreen(row.GetPosition() + wxPoint(20, row.height / 2)));
        },
        [&] { return edit_log->IsEnabled(); }));
    driver.Add(Driver::Do(log_buttons));
    driver.Add(Driver::Do([&] { book->SetSelection(kSchedulePage); },
                          [&] { return book->GetSelection() == kSchedulePage; }));
    driver.Add(driver.Toggle(enabled));
    driver.Add(
        Driver::Do([&] { driver.Click(wxWindow::FindWindowByLabel("Check all", schedule)); },
                   all_checked));
    driver.Add(driver.Toggle(hour_box(kMonday, 9)));
    driver.Add(driver.Toggle(hour_box(kDays, 15)));  // the "All days" column

    const bool ok = sheet.Run();
    const tf::SiteSettings& s = site.settings;
    std::fprintf(stderr, "ok=%d enabled=%d sunday=%x monday=%x minutes=%d name=%zu\n", ok,
                 s.EnableSchedule, static_cast<unsigned>(s.RunSchedule[0]),
                 static_cast<unsigned>(s.RunSchedule[kMonday]), s.SessionTimelimit,
                 site.ProjectName.size());
    return 0;
  }
};

}  // namespace

wxIMPLEMENT_APP(CheckApp);
