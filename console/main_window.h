// CMainDlg: the console's main window, "Tallyfox website log file
// analysis". It shows the sites with their last and next analysis and the
// selected site's status, offers the site and analysis commands, sits in
// the tray when asked to and the desktop has one, and drives the 100 ms
// scheduler tick. The program ends only through its exit path.
#pragma once

#include <wx/frame.h>
#include <wx/timer.h>

#include <array>
#include <memory>
#include <string>

#include "console/console_scheduler.h"
#include "console/site_commands.h"
#include "console/site_list_model.h"
#include "console/status_panel.h"

class wxButton;
class wxGauge;
class wxListCtrl;
class wxListEvent;
class wxStaticBox;
class wxTaskBarIcon;
class wxTextCtrl;

namespace tf {
class Installation;
}
namespace tf::desktop {
class SingleInstance;
}

namespace tf::console {

inline constexpr const char* kMainWindowTitle = "Tallyfox website log file analysis";

class CMainDlg : public wxFrame {
 public:
  // The window of the installation's sites; it opens the installation's
  // databases in Initialize.
  CMainDlg(desktop::SingleInstance& instance, Installation& installation);
  ~CMainDlg() override;

  // Opens the databases and loads the sites under the splash window; false
  // when start-up failed (the failure was shown) and the program ends.
  bool Initialize();

  void AddTrayIcon();
  void RemoveTrayIcon();
  // Shows the window from the tray or from behind others.
  void ShowInFront();

 private:
  void BuildControls();
  void BuildMenu();
  void FillSiteList();
  int AddSiteRow(CSite& site);
  // The list control shows the model's rows; only what changed is set.
  void ShowRows();
  void SelectRow(int index);
  int SelectedRow() const;
  CSite* SelectedSite() const;
  void UpdateButtons();
  void RefreshStatusPanel();
  bool large_font() const;
  // Pixels per stored unit of a column width.
  double ColumnScale() const;

  void OnAddProject(wxCommandEvent&);
  void OnRemoveProject(wxCommandEvent&);
  void OnProperties(wxCommandEvent&);
  void OnAnalyze(wxCommandEvent&);
  void OnAnalyzeAll(wxCommandEvent&);
  void OnStopAnalysis(wxCommandEvent&);
  void OnSystemSettings(wxCommandEvent&);
  void OnExit(wxCommandEvent&);
  void OnHelp(wxCommandEvent&);
  void OnAbout(wxCommandEvent&);
  void OnListSelect(wxListEvent&);
  void OnListActivate(wxListEvent&);
  void OnTimer(wxTimerEvent&);
  void OnIconize(wxIconizeEvent&);
  void OnSize(wxSizeEvent&);
  void OnClose(wxCloseEvent&);
  // Runs a command unless the exit has begun; a close asked for while a
  // command's window was open runs when the command is over.
  template <typename Event>
  void RunCommand(void (CMainDlg::*command)(Event&), Event& event);
  template <typename Event>
  auto Command(void (CMainDlg::*command)(Event&)) {
    return [this, command](Event& event) { RunCommand(command, event); };
  }
  // The site sheet and the wait cursor, for the site commands.
  SiteCommandWindows CommandWindows();
  // Ends the sheets and dialogs that commands opened over this window.
  void EndOpenDialogs();
  void ShowGroupCaption();
  void TakeRaiseRequests();
  // The rows after the list followed what other programs stored.
  void ShowFollowedSites(const FollowedSites& followed);
  // Before a command on the selected site: false, with the row gone and a
  // message, when another program removed it (or none is selected).
  bool FollowSelectedSite();
  // The row of a site another program removed goes, and the user is told.
  void ShowRemovedElsewhere(int row, const std::string& name);
  void CountDownToTray();

  desktop::SingleInstance& instance_;
  Installation& installation_;
  ConsoleScheduler scheduler_;
  SiteListModel rows_;
  ShownRows shown_rows_;
  StatusPanelCache panel_cache_;

  wxListCtrl* list_ = nullptr;
  wxButton* add_ = nullptr;
  wxButton* remove_ = nullptr;
  wxButton* properties_ = nullptr;
  wxButton* analyze_ = nullptr;
  wxButton* stop_ = nullptr;
  wxButton* exit_ = nullptr;
  wxStaticBox* status_box_ = nullptr;
  std::array<wxTextCtrl*, static_cast<std::size_t>(PanelField::kCount)> panel_{};
  wxGauge* progress_ = nullptr;

  wxTimer timer_;
  std::unique_ptr<wxTaskBarIcon> tray_;
  int tray_hide_countdown_ = 0;
  // Until the tray icon is clicked, a console started into the tray hides
  // on every change of its size.
  bool start_hidden_ = true;
  bool initialised_ = false;
  // The status box's caption before it is fitted to the box.
  std::string group_caption_;
  // From the exit's start on, no command runs.
  bool exiting_ = false;
  int commands_running_ = 0;
  // A close asked for while a command ran, and whether it may be refused.
  bool close_requested_ = false;
  bool close_forced_ = false;
};

}  // namespace tf::console
