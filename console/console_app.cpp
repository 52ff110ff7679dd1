// Tallyfox: the analyzer console. One per install folder: a second start
// says who holds it, brings the first one's window to the front when it is
// the same account's, and ends with status 1.
#include <wx/app.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/stdpaths.h>

#include <memory>

#include "console/main_window.h"
#include "console/second_start.h"
#include "desktop/jet_error_dialog.h"
#include "desktop/message_pump.h"
#include "desktop/single_instance.h"
#include "desktop/wx_message_box.h"
#include "desktop/wx_text.h"
#include "engine/common/registry_values.h"
#include "engine/common/root_start.h"
#include "engine/common/time_value.h"
#include "engine/site/installation.h"

namespace tf::console {

class CAnalyzerApp : public wxApp {
 public:
  bool OnInit() override {
    // The program's own folder, also when it was found through PATH.
    wxFileName program(wxStandardPaths::Get().GetExecutablePath());
    WriteInstallPath(desktop::FromWx(program.GetPath()));
    // The icons are PNG files.
    wxImage::AddHandler(new wxPNGHandler);
    desktop::UseWxMessageBoxes();
    desktop::UseJetErrorDialog();
    desktop::UseWxMessagePump();
    instance_ = std::make_unique<desktop::SingleInstance>(GetDataFolder());
    return true;
  }

  int OnRun() override {
    if (!instance_->first()) return EndSecondStart(instance_->MeetFirst());
    if (instance_->socket_error() != 0) TellNoSocket(*instance_);
    auto* window = new CMainDlg(*instance_, installation_);
    SetTopWindow(window);
    // Start-up runs inside the event loop, so that the splash window and
    // the message boxes of a failure are drawn.
    CallAfter([this, window] {
      if (window->Initialize()) {
        window->Show();
        return;
      }
      start_failed_ = true;
      window->Destroy();
      ExitMainLoop();
    });
    int status = wxApp::OnRun();
    return start_failed_ ? 1 : status;
  }

  int OnExit() override {
    instance_.reset();
    return wxApp::OnExit();
  }

 private:
  std::unique_ptr<desktop::SingleInstance> instance_;
  // The installation of the program's folder; the window opens its
  // databases, and its exit closes them.
  Installation installation_;
  bool start_failed_ = false;
};

}  // namespace tf::console

wxIMPLEMENT_APP_NO_MAIN(tf::console::CAnalyzerApp);

int main(int argc, char** argv) {
  // The stored dates are the machine's local time, whatever TZ says.
  tf::UseMachineTimeZone();
  // Before the display is opened: the window is not for root.
  if (!tf::LeaveRootRights("Tallyfox", tf::RootStart::kRefuse)) return 1;
  return wxEntry(argc, argv);
}
