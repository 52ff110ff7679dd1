// TallyfoxGUI: the desktop report viewer. With a command line it writes one
// report without a window (and needs no display); without one it opens
// its window on the install folder's projects.
#include <wx/app.h>

#include <ctime>
#include <string>
#include <vector>

#include "desktop/wx_message_box.h"
#include "engine/common/message_box.h"
#include "engine/common/root_start.h"
#include "engine/common/time_value.h"
#include "viewer/batch_mode.h"
#include "viewer/main_frame.h"
#include "viewer/test_steps.h"
#include "viewer/viewer_texts.h"
#include "viewer/work_folder.h"
#include "viewer/x11_windows.h"

namespace tf::viewer {

class ViewerApp : public wxApp {
 public:
  bool OnInit() override {
    desktop::UseWxMessageBoxes();
    std::optional<std::string> home = FindHomeFolder();
    if (!home) {
      ShowMessageBox(SupportMissingText(), kProgramTitle, kMbOk);
      return false;
    }
    const std::string work_folder = UserWorkFolder();
    auto session = std::make_unique<ViewerSession>(*home, work_folder);
    session->LoadProjectCombo();
    if (session->projects().count() == 0) {
      if (ShowMessageBox(kNoProjectsQuestion, kNoProjectsCaption, kMbYesNo | kMbIconQuestion) ==
          kIdYes) {
        X11Windows desktop;
        BringUpConsole(desktop, *home);
      } else {
        ShowMessageBox(kClosingText, kClosingCaption, kMbOk);
      }
      return false;
    }
    const DaySerial today = Today();
    session->dates = {FieldText(report::AddMonths(today, -1)), FieldText(today)};
    // The pages shown are this user's alone: the viewer works in no folder
    // that another account could write into.
    if (!PrepareWorkFolder(work_folder, *home)) {
      ShowMessageBox(WorkFolderUnusableText(work_folder), kProgramTitle, kMbOk | kMbIconError);
      return false;
    }
    CleanUpWorkFolder(work_folder, std::time(nullptr));
    auto* frame = new MainFrame(std::move(session));
    frame->Show();
    StartTestSteps(*frame);
    return true;
  }
};

}  // namespace tf::viewer

wxIMPLEMENT_APP_NO_MAIN(tf::viewer::ViewerApp);

int main(int argc, char** argv) {
  // The stored dates are the machine's local time, whatever TZ says.
  tf::UseMachineTimeZone();
  // Batch mode is decided before any window toolkit starts. Root's batch
  // run acts as tallyfox; the window is not for root's display.
  const bool batch = argc > 1;
  if (!tf::LeaveRootRights("TallyfoxGUI", batch ? tf::RootStart::kActAsTallyfox
                                                : tf::RootStart::kRefuse)) {
    return 1;
  }
  if (batch) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    tf::viewer::WriteMessagesAsLines();
    const std::optional<std::string> home = tf::viewer::FindHomeFolder();
    return tf::viewer::RunBatch(tf::viewer::JoinArguments(args), home.value_or(""));
  }
  return wxEntry(argc, argv);
}
