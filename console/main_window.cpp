/*
 * Builds and runs the console's main frame: a menu, a site list with command buttons, and a status
 * box of read-only fields and a progress gauge. Initialize opens the databases, fills the list and
 * starts a 100 ms timer. On each tick the scheduler's changes go into the row model rows_, and
 * ShowRows hands the list control only the edits that shown_rows_ computes. The status panel is
 * refreshed the same way through its cache. Commands are bound through Command, so RunCommand can
 * count the running ones and defer a close asked for meanwhile. OnClose stops the engine, empties
 * the rows, stores the column widths at their unscaled size and ends the window.
 */
#include "console/main_window.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/gauge.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/taskbar.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <wx/wupdlock.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

#include "console/about_dialog.h"
#include "console/exit_sequence.h"
#include "console/help_command.h"
#include "console/list_columns.h"
#include "console/site_commands.h"
#include "console/site_sheet.h"
#include "console/system_sheet.h"
#include "console/splash_window.h"
#include "desktop/bitmaps.h"
#include "desktop/document_program.h"
#include "desktop/message_pump.h"
#include "desktop/program_icons.h"
#include "desktop/single_instance.h"
#include "desktop/wx_text.h"
#include "engine/names/domain_translation.h"
#include "engine/common/busy.h"
#include "engine/common/desktop.h"
#include "engine/common/files.h"
#include "engine/common/message_box.h"
#include "engine/common/registry_values.h"
#include "engine/site/installation.h"
#include "engine/site/site.h"
#include "engine/site/site_follow.h"

namespace tf::console {

namespace {

using desktop::ToWx;

constexpr int kTickMilliseconds = 100;
// With the 100 ms tick this is about one second between the end of Initialize and the window going
// to the tray.
constexpr int kTrayHideTicks = 10;
// The default GUI font's pixel height from which large_font holds and the wider stored defaults
// apply.
constexpr int kLargeFontPixels = 18;
constexpr int kAboutCommand = wxID_ABOUT;
// The stored column widths count pixels of a 6-pixel-wide average
// character, the font they were chosen for; wider fonts widen them alike.
constexpr double kStoredCharWidth = 6.0;
// The longest date the panel shows, to size its fields.
constexpr const char* kWidestDate = "Wed, 30-Sep-2026 12:00:00 PM";

// It keeps a reference to the window, so it must not outlive it. RemoveTrayIcon in OnClose
// destroys it first.
class ConsoleTrayIcon : public wxTaskBarIcon {
 public:
  explicit ConsoleTrayIcon(CMainDlg& window) : window_(window) {
    Bind(wxEVT_TASKBAR_LEFT_DOWN, [this](wxTaskBarIconEvent&) { window_.ShowInFront(); });
  }

 private:
  CMainDlg& window_;
};

// Ties a status slot in panel_ to the label shown beside it.
struct PanelRow {
  PanelField field;
  const char* label;
};

// Laid out in two columns of label and value pairs below the full-width
// activity and error lines.
constexpr PanelRow kWideFields[] = {{PanelField::kActivity, "Activity:"},
                                    {PanelField::kError, "Error:"}};
// These fill a grid of four columns, two label and value pairs per row. With the Progress pair
// added, the five pairs make three rows.
constexpr PanelRow kFigureFields[] = {
    {PanelField::kRunTime, "Run time:"},
    {PanelField::kRecords, "Records processed:"},
    {PanelField::kLastDate, "Last date:"},
    {PanelField::kPendingTranslations, "Pending IP translations:"},
    {PanelField::kTranslationThreads, "IP translation threads:"}};

}  // namespace

// Only the controls are built here; no database is touched until Initialize. The timer is owned by
// this frame, so its events come to OnTimer.
CMainDlg::CMainDlg(desktop::SingleInstance& instance, Installation& installation)
    : wxFrame(nullptr, wxID_ANY, kMainWindowTitle),
      instance_(instance),
      installation_(installation),
      scheduler_(installation),
      rows_(installation.SiteList),
      timer_(this) {
  SetIcons(desktop::ProgramIcons());
  BuildMenu();
  BuildControls();
  Bind(wxEVT_TIMER, &CMainDlg::OnTimer, this);
  Bind(wxEVT_ICONIZE, &CMainDlg::OnIconize, this);
  Bind(wxEVT_SIZE, &CMainDlg::OnSize, this);
  Bind(wxEVT_CLOSE_WINDOW, &CMainDlg::OnClose, this);
}

// The timer is stopped so that no tick arrives while the members it uses are being destroyed.
CMainDlg::~CMainDlg() { timer_.Stop(); }

void CMainDlg::BuildMenu() {
  auto* help = new wxMenu;
  help->Append(wxID_HELP, "&Manual\tF1");
  help->Append(kAboutCommand, "&About Tallyfox...");
  auto* bar = new wxMenuBar;
  bar->Append(help, "&Help");
  SetMenuBar(bar);
  // Menu commands go through Command, so they are refused once the exit has begun and are counted
  // while they run.
  Bind(wxEVT_MENU, Command(&CMainDlg::OnHelp), wxID_HELP);
  Bind(wxEVT_MENU, Command(&CMainDlg::OnAbout), kAboutCommand);
}

void CMainDlg::BuildControls() {
  auto* panel = new wxPanel(this);
  const int gap = FromDIP(6);

  auto* projects = new wxStaticBoxSizer(wxVERTICAL, panel, "Tallyfox Projects");
  list_ = new wxListCtrl(projects->GetStaticBox(), wxID_ANY, wxDefaultPosition,
                         FromDIP(wxSize(470, 220)),
                         wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_NO_SORT_HEADER);
  projects->Add(list_, 1, wxEXPAND | wxALL, gap);

  auto* buttons = new wxBoxSizer(wxVERTICAL);
  auto add_button = [&](const char* label, void (CMainDlg::*handler)(wxCommandEvent&)) {
    auto* button = new wxButton(panel, wxID_ANY, label);
    // Exit is bound directly, not through Command. Its Close therefore reaches OnClose with no
    // running command counted, and so is not deferred behind itself.
    if (handler == &CMainDlg::OnExit) {
      button->Bind(wxEVT_BUTTON, handler, this);  // the exit guards itself
    } else {
      button->Bind(wxEVT_BUTTON, Command(handler));
    }
    buttons->Add(button, 0, wxEXPAND | wxBOTTOM, gap);
    return button;
  };
  add_ = add_button("A&dd project", &CMainDlg::OnAddProject);
  remove_ = add_button("&Remove project", &CMainDlg::OnRemoveProject);
  properties_ = add_button("&Properties", &CMainDlg::OnProperties);
  analyze_ = add_button("&Analyze", &CMainDlg::OnAnalyze);
  stop_ = add_button("&Stop analysis", &CMainDlg::OnStopAnalysis);
  add_button("Analyze a&ll sites", &CMainDlg::OnAnalyzeAll);
  add_button("S&ystem Settings", &CMainDlg::OnSystemSettings);
  buttons->AddStretchSpacer();
  exit_ = add_button("E&xit", &CMainDlg::OnExit);

  auto* top = new wxBoxSizer(wxHORIZONTAL);
  top->Add(projects, 1, wxEXPAND | wxRIGHT, gap);
  top->Add(buttons, 0, wxEXPAND | wxTOP, FromDIP(14));

  auto* status = new wxStaticBoxSizer(wxVERTICAL, panel, "Project status");
  status_box_ = status->GetStaticBox();
  auto add_field = [&](wxFlexGridSizer* grid, const PanelRow& row) {
    grid->Add(new wxStaticText(status_box_, wxID_ANY, row.label), 0, wxALIGN_CENTER_VERTICAL);
    auto* value = new wxTextCtrl(status_box_, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                                 wxTE_READONLY);
    // Every value field is at least as wide as the widest date, whichever field it is.
    value->SetMinSize(value->GetSizeFromTextSize(value->GetTextExtent(kWidestDate)));
    grid->Add(value, 1, wxEXPAND);
    // panel_ is indexed by PanelField, so RefreshStatusPanel can find a field's control from the
    // cache's output.
    panel_[static_cast<std::size_t>(row.field)] = value;
  };
  // Two columns of label and value; only the value column grows with the window.
  auto* wide = new wxFlexGridSizer(2, gap, gap);
  wide->AddGrowableCol(1);
  for (const PanelRow& row : kWideFields) add_field(wide, row);
  auto* figures = new wxFlexGridSizer(4, gap, gap);
  figures->AddGrowableCol(1);
  figures->AddGrowableCol(3);
  for (const PanelRow& row : kFigureFields) add_field(figures, row);
  figures->Add(new wxStaticText(status_box_, wxID_ANY, "Progress:"), 0, wxALIGN_CENTER_VERTICAL);
  progress_ = new wxGauge(status_box_, wxID_ANY, 100);
  figures->Add(progress_, 1, wxEXPAND | wxALIGN_CENTER_VERTICAL);
  status->Add(wide, 0, wxEXPAND | wxALL, gap);
  status->Add(figures, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, gap);
  // The group field has no text control: RefreshStatusPanel sends its text to the status box's
  // caption.
  panel_[static_cast<std::size_t>(PanelField::kGroup)] = nullptr;

  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(top, 1, wxEXPAND | wxALL, gap);
  column->Add(status, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, gap);
  panel->SetSizer(column);
  auto* frame_sizer = new wxBoxSizer(wxVERTICAL);
  frame_sizer->Add(panel, 1, wxEXPAND);
  // The frame takes the size the controls ask for, and the list's 470 by 220 DIP size sets most of
  // it.
  SetSizerAndFit(frame_sizer);

  list_->Bind(wxEVT_LIST_ITEM_SELECTED, Command(&CMainDlg::OnListSelect));
  list_->Bind(wxEVT_LIST_ITEM_DESELECTED, Command(&CMainDlg::OnListSelect));
  list_->Bind(wxEVT_LIST_ITEM_ACTIVATED, Command(&CMainDlg::OnListActivate));
  // Skip lets the sizer lay out as usual, and the caption is fitted again to the new width.
  status_box_->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    event.Skip();
    ShowGroupCaption();
  });
}

double CMainDlg::ColumnScale() const {
  // Example: a list font 9 pixels wide gives 1.5, so a stored 145 is shown as lround(217.5) = 218.
  // Fonts narrower than 6 pixels keep 1.0, so columns never shrink below their stored widths.
  return std::max(1.0, list_->GetCharWidth() / kStoredCharWidth);
}

bool CMainDlg::large_font() const {
  return wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).GetPixelSize().GetHeight() >=
         kLargeFontPixels;
}

// The order matters: the system database and its reference tables come before the projects
// database. The projects, list and status panel must be in place before the timer ticks and the
// domain threads start.
bool CMainDlg::Initialize() {
  CSplashWnd splash;
  splash.Create();
  bool opened = installation_.SystemData.OpenSystemDatabase();
  // Only the reference-table failure shows its message here. A failure of either database open
  // only makes the result false.
  if (opened && !installation_.SystemData.LoadReferenceTables()) {
    ShowMessageBox("Unable to read system information from Tallyfox.mdb", "Initialization error",
                   kMbIconError);
    opened = false;
  }
  // The projects database is opened only after the system data loaded.
  opened = opened && installation_.ProjectsDatabase.Open();
  if (!opened) {
    splash.Hide();
    return false;
  }
  installation_.ProjectsDatabase.LoadSystemSettings();
  FillSiteList();
  RefreshStatusPanel();
  timer_.Start(kTickMilliseconds);
  StartDomainThreads(installation_);
  splash.Hide();
  list_->SetFocus();
  if (installation_.settings()->RunInSysTray) {
    AddTrayIcon();
    // The countdown starts only when an icon was really made, which needs a tray on the desktop.
    if (tray_) tray_hide_countdown_ = kTrayHideTicks;
  }
  // Only a console that goes into the tray at its start stays hidden.
  if (tray_hide_countdown_ == 0) start_hidden_ = false;
  // The column widths are stored at close only from a console that got this far, so a failed start
  // leaves the stored widths alone.
  initialised_ = true;
  return true;
}

// --- The site list ------------------------------------------------------------

void CMainDlg::FillSiteList() {
  // The columns are inserted here, so this must run only once; the stored widths are scaled to the
  // list's font.
  ListColumnWidths widths = LoadListColumnWidths(large_font());
  int column_widths[] = {widths.project, widths.last_analysis, widths.next_analysis};
  for (int i = 0; i < 3; ++i) {
    list_->InsertColumn(i, ToWx(kColumnCaptions[i]), wxLIST_FORMAT_LEFT,
                        static_cast<int>(std::lround(column_widths[i] * ColumnScale())));
  }
  installation_.ProjectsDatabase.LoadProjects();
  rows_.Fill(scheduler_.Now());
  ShowRows();
  // The first row is selected, so the buttons and the status panel start with a site when there is
  // one.
  if (rows_.size() > 0) SelectRow(0);
  UpdateButtons();
  list_->SetFocus();
}

int CMainDlg::AddSiteRow(CSite& site) {
  // The model gives back the row index of the new site. ShowRows then puts that row into the list
  // control, so the index can be selected.
  int index = static_cast<int>(rows_.Insert(site, scheduler_.Now()));
  ShowRows();
  return index;
}

void CMainDlg::ShowRows() {
  std::vector<ShownRows::Edit> edits = shown_rows_.Sync(rows_);
  // Nothing changed, so the list is left untouched and not redrawn.
  if (edits.empty()) return;
  // The list is frozen until every edit has been applied, then redrawn once.
  wxWindowUpdateLocker no_flicker(list_);
  for (const ShownRows::Edit& edit : edits) {
    const long item = static_cast<long>(edit.row);
    switch (edit.kind) {
      case ShownRows::Edit::Kind::kDelete: list_->DeleteItem(item); break;
      case ShownRows::Edit::Kind::kInsert: list_->InsertItem(item, ""); break;
      case ShownRows::Edit::Kind::kSetText: list_->SetItem(item, edit.column, ToWx(edit.text)); break;
    }
  }
}

void CMainDlg::SelectRow(int index) {
  // Any index outside the list, including -1, is ignored, so callers may pass "no row" as it
  // comes.
  if (index < 0 || index >= list_->GetItemCount()) return;
  list_->SetItemState(index, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                      wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
  list_->EnsureVisible(index);
}

int CMainDlg::SelectedRow() const {
  // The list allows a single selection, so this is the only selected row; it is -1 when none is
  // selected.
  return static_cast<int>(list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED));
}

CSite* CMainDlg::SelectedSite() const {
  int row = SelectedRow();
  // The list's row index is a model index because ShowRows keeps the two in step.
  return row < 0 ? nullptr : rows_.site(static_cast<std::size_t>(row));
}

void CMainDlg::UpdateButtons() {
  CSite* site = SelectedSite();
  // With no site selected the state counts as idle. Every site button then stays off through its
  // own site check.
  std::int32_t state = site != nullptr ? site->state.load() : kSiteIdle;
  properties_->Enable(site != nullptr);
  remove_->Enable(site != nullptr && state == kSiteIdle);
  analyze_->Enable(site != nullptr && state == kSiteIdle);
  // Remove and Analyze need an idle site; Stop needs a pending or running one. Add and Exit are
  // not touched here.
  stop_->Enable(site != nullptr && (state == kSitePending || state == kSiteRunning));
}

// --- The status panel ---------------------------------------------------------

void CMainDlg::RefreshStatusPanel() {
  // The cache returns only the fields whose text changed since the last update, so unchanged
  // controls are not set again.
  StatusPanelTexts texts = StatusPanelFor(SelectedSite(), scheduler_.Now(), BusyDomainThreads());
  for (const auto& [field, text] : panel_cache_.Update(texts)) {
    if (field == PanelField::kGroup) {
      group_caption_ = text;
      ShowGroupCaption();
    } else {
      // ChangeValue sets the text without sending a text-changed event.
      panel_[static_cast<std::size_t>(field)]->ChangeValue(ToWx(text));
    }
  }
  // Set only when it moves: the bar is drawn again at every set.
  if (texts.progress != progress_->GetValue()) progress_->SetValue(texts.progress);
}

void CMainDlg::ShowGroupCaption() {
  // A long site name is cut to the box, which it would otherwise outgrow.
  const int width = status_box_->GetSize().GetWidth() - 4 * FromDIP(6);
  status_box_->SetLabel(ToWx(desktop::FitTextToWidth(*status_box_, std::max(width, 0),
                                                     group_caption_, group_caption_.size() + 1)));
}

// --- Commands -------------------------------------------------------------------

template <typename Event>
void CMainDlg::RunCommand(void (CMainDlg::*command)(Event&), Event& event) {
  // Once the exit has begun, every command bound through Command is dropped.
  if (exiting_) return;
  ++commands_running_;
  (this->*command)(event);
  // The deferred close runs only when the count of running commands falls back to zero.
  if (--commands_running_ > 0 || !close_requested_) return;
  close_requested_ = false;
  // CallAfter runs the close after this handler has returned. A close that could not be refused is
  // repeated as forced.
  CallAfter([this, force = close_forced_] { Close(force); });
}

void CMainDlg::EndOpenDialogs() {
  auto over_this = [this](wxWindow* window) {
    while (window != nullptr && window != this) window = window->GetParent();
    return window == this;
  };
  for (wxWindow* window : wxTopLevelWindows) {
    auto* dialog = wxDynamicCast(window, wxDialog);
    // A message box waits for its answer; the close waits with it.
    if (dialog == nullptr || !dialog->IsModal() || wxDynamicCast(dialog, wxMessageDialog)) continue;
    // The dialog's modal loop ends with cancel, so its command finishes and RunCommand can carry
    // out the close.
    if (over_this(dialog)) dialog->EndModal(wxID_CANCEL);
  }
}

SiteCommandWindows CMainDlg::CommandWindows() {
  return {[this](SiteSheetEdit& edit, const std::string& caption, bool is_new) {
            return EditSite(this, edit, caption, is_new, [this](const CSite& edited) {
              scheduler_.host().ForgetSeenHour(edited);
            });
          },
          [](const std::function<void()>& work) {
            // The busy cursor lasts for exactly the duration of work().
            wxBusyCursor wait;
            work();
          }};
}

void CMainDlg::OnAddProject(wxCommandEvent&) {
  // The sites other programs added meanwhile are listed, with their names.
  ShowFollowedSites(FollowStoredList(installation_));
  // Exit stays off until the add is over and its row is shown.
  exit_->Disable();
  int added = -1;
  // When the add is cancelled, added stays -1 and SelectRow ignores it.
  if (CSite* site = AddProject(installation_, CommandWindows())) added = AddSiteRow(*site);
  SelectRow(added);
  UpdateButtons();
  RefreshStatusPanel();
  list_->SetFocus();
  exit_->Enable();
}

void CMainDlg::OnRemoveProject(wxCommandEvent&) {
  // A false result means the row has already gone and the user has been told.
  if (!FollowSelectedSite()) return;
  int row = SelectedRow();
  CSite* site = SelectedSite();
  exit_->Disable();
  // The row leaves the model only when the site was really removed; any other result leaves the
  // list as it was.
  if (RemoveSite(installation_, site) == RemoveResult::kRemoved) {
    rows_.Remove(static_cast<std::size_t>(row));
    ShowRows();
    SelectRow(RowAfterRemoval(row, static_cast<int>(rows_.size())));
    RefreshStatusPanel();
  }
  UpdateButtons();
  exit_->Enable();
  list_->SetFocus();
}

void CMainDlg::OnProperties(wxCommandEvent&) {
  if (!FollowSelectedSite()) return;
  exit_->Disable();
  int row = SelectedRow();
  CSite* site = SelectedSite();
  // A copy is kept because the message after a removal elsewhere needs the name.
  const std::string name = site->ProjectName;
  switch (EditProperties(installation_, *site, CommandWindows())) {
    case PropertiesResult::kRenamed: {
      // The list is re-sorted, so the selection follows the row index that Rename returns.
      int moved = static_cast<int>(rows_.Rename(static_cast<std::size_t>(row)));
      ShowRows();
      SelectRow(moved);
      break;
    }
    case PropertiesResult::kRemoved: ShowRemovedElsewhere(row, name); break;
    case PropertiesResult::kCancelled:
    case PropertiesResult::kStored: break;
  }
  list_->SetFocus();
  exit_->Enable();
}

void CMainDlg::OnAnalyze(wxCommandEvent&) {
  if (!FollowSelectedSite()) return;
  // FollowSelectedSite has just confirmed the site still exists and has reselected its row, so
  // SelectedSite is not null here.
  scheduler_.Analyze(SelectedSite());
  UpdateButtons();
  list_->SetFocus();
}

void CMainDlg::OnAnalyzeAll(wxCommandEvent&) {
  // As in OnAddProject, the list first takes up what other programs stored.
  ShowFollowedSites(FollowStoredList(installation_));
  scheduler_.AnalyzeAll();
  UpdateButtons();
}

void CMainDlg::OnStopAnalysis(wxCommandEvent&) {
  int row = SelectedRow();
  CSite* site = SelectedSite();
  if (site == nullptr) return;
  // Only a running site shows its row as stopping first; a pending one is simply stopped.
  if (site->state == kSiteRunning) {
    rows_.ShowStopping(static_cast<std::size_t>(row));
    ShowRows();
  }
  scheduler_.Stop(site);
  UpdateButtons();
}

void CMainDlg::OnSystemSettings(wxCommandEvent&) {
  // The sheet's callback adds or removes the tray icon as the sheet turns the option on or off.
  EditSystemSettings(this, installation_, [this](bool shown) {
    if (shown) {
      AddTrayIcon();
    } else {
      RemoveTrayIcon();
    }
  });
  // The settings are stored after every visit to the sheet, whether or not anything changed.
  installation_.ProjectsDatabase.StoreSystemSettings();
}

// Close goes through OnClose, which may still refuse.
void CMainDlg::OnExit(wxCommandEvent&) { Close(); }

void CMainDlg::OnHelp(wxCommandEvent&) {
  const DocumentOpener opener{desktop::HasProgramToOpen,
                              [](const std::string& path) { return OpenDocument(path) > 32; }};
  // A message comes back only when the manual could not be opened, and it is shown to the user.
  if (auto message = OpenManual(InstallFolderPath("Tallyfox.pdf"), opener)) {
    ShowPageMessage(*message);
  }
}

void CMainDlg::OnAbout(wxCommandEvent&) {
  CAboutDlg about(this);
  about.ShowModal();
}

void CMainDlg::OnListSelect(wxListEvent&) {
  UpdateButtons();
  RefreshStatusPanel();
}

void CMainDlg::OnListActivate(wxListEvent& event) {
  OnListSelect(event);
  wxCommandEvent command;
  // OnProperties is called directly, not through RunCommand, because this handler already runs as
  // a counted command.
  OnProperties(command);
}

// --- The tick -------------------------------------------------------------------

void CMainDlg::OnTimer(wxTimerEvent&) {
  // Requests from another start of the program are taken on every tick, before the scheduler runs.
  TakeRaiseRequests();
  auto tick = scheduler_.Tick(rows_.Sites());
  // A tick with no result changes nothing on screen. The tray countdown also advances only on
  // ticks that return one.
  if (!tick) return;
  if (tick->followed.any()) ShowFollowedSites(tick->followed);
  bool state_changed = false;
  // The buttons are refreshed only when some site's state changed.
  for (const AnalysisHost::ShownChange& change : tick->shown) state_changed |= change.state_changed;
  if (!rows_.Apply(tick->shown).empty()) ShowRows();
  if (state_changed) UpdateButtons();
  RefreshStatusPanel();
  CountDownToTray();
}

void CMainDlg::ShowFollowedSites(const FollowedSites& followed) {
  // The selection stays on its site wherever its row goes; a removed
  // site's row is followed by the one after it.
  const int selected_row = SelectedRow();
  // The site, not the row, is kept, because following the stored list may move rows.
  const CSite* selected = SelectedSite();
  for (const UnlistedSite& removed : followed.removed) {
    // A selected site that another program removed falls back to the row after its old place.
    if (removed.site == selected) selected = nullptr;
  }
  rows_.Follow(followed, scheduler_.Now());
  ShowRows();
  int row = selected != nullptr ? rows_.IndexOf(selected)
                                : RowAfterRemoval(selected_row, static_cast<int>(rows_.size()));
  // A list that had no row selected gets its first, as at the start.
  if (row < 0 && rows_.size() > 0) row = 0;
  SelectRow(row);
  UpdateButtons();
}

bool CMainDlg::FollowSelectedSite() {
  int row = SelectedRow();
  CSite* site = SelectedSite();
  if (site == nullptr) return false;
  const std::string name = site->ProjectName;
  // A false result means another program removed the site.
  if (FollowSite(installation_, *site)) {
    // What another program stored since may have renamed it.
    FollowedSites reloaded;
    // Only this one site is reloaded into the model.
    reloaded.reloaded.push_back(site);
    rows_.Follow(reloaded, scheduler_.Now());
    ShowRows();
    SelectRow(rows_.IndexOf(site));
    return true;
  }
  ShowRemovedElsewhere(row, name);
  return false;
}

void CMainDlg::ShowRemovedElsewhere(int row, const std::string& name) {
  // The name is passed in because the site may no longer be readable.
  rows_.Remove(static_cast<std::size_t>(row));
  ShowRows();
  SelectRow(RowAfterRemoval(row, static_cast<int>(rows_.size())));
  UpdateButtons();
  RefreshStatusPanel();
  ShowMessageBox(RemovedElsewhereText(name), "Tallyfox", kMbIconError);
}

void CMainDlg::TakeRaiseRequests() {
  if (instance_.TakeRaiseRequest()) ShowInFront();
}

void CMainDlg::CountDownToTray() {
  if (tray_hide_countdown_ <= 0) return;
  // At zero the window is iconized. OnIconize then hides it, because the countdown no longer
  // blocks it.
  if (--tray_hide_countdown_ == 0) Iconize(true);
}

// --- Tray and closing -------------------------------------------------------------

void CMainDlg::AddTrayIcon() {
  // There is at most one icon, and none when the desktop has no tray.
  if (tray_ || !wxTaskBarIcon::IsAvailable()) return;
  tray_ = std::make_unique<ConsoleTrayIcon>(*this);
  wxIconBundle icons = desktop::ProgramIcons();
  // A 32-pixel icon, or the nearest larger one the bundle has.
  tray_->SetIcon(icons.GetIcon(wxSize(32, 32), wxIconBundle::FALLBACK_NEAREST_LARGER), "Tallyfox");
}

void CMainDlg::RemoveTrayIcon() {
  if (!tray_) return;
  tray_->RemoveIcon();
  tray_.reset();
}

void CMainDlg::ShowInFront() {
  // Once shown on request, the window is no longer hidden by OnSize.
  start_hidden_ = false;
  if (IsIconized()) Iconize(false);
  Show(true);
  Raise();
}

void CMainDlg::OnIconize(wxIconizeEvent& event) {
  // The usual handling goes on; this only adds the hide.
  event.Skip();
  // Without a tray host the window would be lost: it only ever minimises.
  if (tray_hide_countdown_ > 0 || !tray_ || !installation_.settings()->RunInSysTray) return;
  if (event.IsIconized()) Hide();
}

void CMainDlg::OnSize(wxSizeEvent& event) {
  event.Skip();
  // The guard is the same as OnIconize's: only with a tray icon, the tray option on and the
  // countdown over.
  if (tray_hide_countdown_ > 0 || !tray_ || !installation_.settings()->RunInSysTray) return;
  // A console that started into the tray is hidden again whenever a resize shows it.
  if (start_hidden_ && IsShown()) Hide();
}

void CMainDlg::OnClose(wxCloseEvent& event) {
  if (exiting_) return;  // asked again while the exit runs
  if (commands_running_ > 0) {
    // A sheet or box of a command is open over this window: it goes first.
    close_requested_ = true;
    // A close that cannot be refused is remembered as forced, so the deferred Close cannot be
    // refused either.
    close_forced_ = !event.CanVeto();
    EndOpenDialogs();
    if (event.CanVeto()) event.Veto();
    return;
  }
  // exiting_ is set before the question, so commands and repeated closes are refused while it is
  // open. A no answer clears it and refuses the close.
  exiting_ = true;
  if (event.CanVeto() && !AskToStop(installation_.SiteList)) {
    exiting_ = false;
    event.Veto();
    return;
  }
  // The timer is stopped before the shutdown, so no tick reaches a scheduler that is being
  // stopped.
  timer_.Stop();
  {
    wxBusyCursor wait;
    // The cursor is drawn before the wait; input meanwhile is dropped.
    wxSafeYield(nullptr, true);
    ShutDown(scheduler_, EngineShutdown(installation_));
  }
  // The sites are gone: no row may lead to one.
  rows_.Clear();
  // The shown rows are emptied too, so they match the empty model.
  shown_rows_.Clear();
  if (initialised_) {
    auto stored = [this](int column) {
      // This divides by the same scale used when the columns were filled: 218 pixels at 1.5 gives
      // lround(145.33) = 145.
      return static_cast<int>(std::lround(list_->GetColumnWidth(column) / ColumnScale()));
    };
    StoreListColumnWidths({stored(0), stored(1), stored(2)});
  }
  // The icon is removed while the window is still there, because the icon refers to it.
  RemoveTrayIcon();
  // The yields above may have taken the last event there was (the
  // question's OK and its closing, which come in while the exit waits for
  // a run's store).
  desktop::EndMainWindow(*this);
}

}  // namespace tf::console
