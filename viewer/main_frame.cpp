/*
 * Builds and runs the viewer's main window: a project list, project info and analysis tree on the
 * left, and on the right the run buttons, date fields, range pickers, a progress gauge and a web
 * view for the report. The project, dates and run files live in the ViewerSession; the frame
 * copies the field texts into it with ReadDates before session calls that use them, and shows them
 * back with ShowProjectInfo and ShowDates afterwards. A report run happens inside Generate, which
 * yields for progress, so running_ blocks a second run and close_after_run_ holds back closing
 * until the run returns.
 */
#include "viewer/main_frame.h"

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/display.h>
#include <wx/filename.h>
#include <wx/gauge.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/stdpaths.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>
#include <wx/webview.h>

#include <algorithm>
#include <functional>

#include "desktop/message_pump.h"
#include "desktop/program_icons.h"
#include "desktop/wx_text.h"
#include "engine/common/message_box.h"
#include "engine/common/path.h"
#include "viewer/analysis_tree.h"
#include "viewer/console_link.h"
#include "viewer/gtk_dialogs.h"
#include "viewer/help_topic.h"
#include "viewer/pane_split.h"
#include "viewer/print_preview.h"
#include "viewer/viewer_texts.h"
#include "viewer/viewer_windows.h"
#include "viewer/webkit_print.h"
#include "viewer/x11_windows.h"

namespace tf::viewer {

using desktop::FromWx;
using desktop::ToWx;

namespace {

// Must match the handler name that the script in kHelpScript posts to.
constexpr const char* kHelpHandler = "tfhelp";

// The page's own helppageopen opens a window of a page that does not exist;
// in the viewer it asks the window for the help topic instead.
constexpr const char* kHelpScript =
    "window.helppageopen = function (topic) {"
    "  window.webkit.messageHandlers.tfhelp.postMessage('javascript:helppageopen(' + topic + ')');"
    "};";

// The section key a tree node jumps to.
class SectionKey : public wxTreeItemData {
 public:
  // Held as the item data of each tree node; a node without it, such as the hidden root, jumps
  // nowhere.
  explicit SectionKey(std::string key) : key(std::move(key)) {}
  std::string key;
};

wxString FileUrl(const std::string& path) {
  return wxFileName::FileNameToURL(wxFileName(ToWx(path)));
}

// Controls placed in it are made children of its static box, as the panes below do.
wxStaticBoxSizer* Frame(wxWindow* parent, const char* caption, int orient = wxVERTICAL) {
  return new wxStaticBoxSizer(orient, parent, caption);
}

// The width at which the tree shows every caption whole, its deepest ones
// too, with a vertical scroll bar beside them: its nodes are opened to be
// measured and closed again.
int WidthForWholeCaptions(wxTreeCtrl& tree) {
  // Only the top two levels are measured, and a collapsed node's children have no rectangle, hence
  // the expand before them. Only the text is measured; the right edge of the widest caption, plus
  // 8 DIP and a scroll bar's width, is the result.
  int right = 0;
  auto measure = [&tree, &right](const wxTreeItemId& item) {
    wxRect box;
    if (tree.GetBoundingRect(item, box, true)) right = std::max(right, box.GetRight());
  };
  wxTreeItemIdValue cookie;
  for (wxTreeItemId root = tree.GetFirstChild(tree.GetRootItem(), cookie); root.IsOk();
       root = tree.GetNextChild(tree.GetRootItem(), cookie)) {
    tree.Expand(root);
    measure(root);
    wxTreeItemIdValue child_cookie;
    for (wxTreeItemId child = tree.GetFirstChild(root, child_cookie); child.IsOk();
         child = tree.GetNextChild(root, child_cookie)) {
      measure(child);
    }
    tree.Collapse(root);
  }
  return right + tree.FromDIP(8) + wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, &tree);
}

// The pane's width with the tree as wide as WidthForWholeCaptions; the tree
// keeps no minimum, so that a narrower pane narrows it, scroll bar and all.
int PaneWidthForWholeCaptions(wxWindow& pane, wxTreeCtrl& tree) {
  // The minimum is set only long enough to read the pane's best width, then cleared, and the best
  // size is recomputed both times.
  tree.SetMinSize(wxSize(WidthForWholeCaptions(tree), -1));
  pane.InvalidateBestSize();
  const int width = pane.GetBestSize().x;
  tree.SetMinSize(wxDefaultSize);
  pane.InvalidateBestSize();
  return width;
}

}  // namespace

MainFrame::MainFrame(std::unique_ptr<ViewerSession> session)
    : wxFrame(nullptr, wxID_ANY, kMainCaption), session_(std::move(session)) {
  SetIcons(desktop::ProgramIcons());
  BuildMenus();
  splitter_ = new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                   wxSP_LIVE_UPDATE | wxSP_3DSASH);
  splitter_->SetMinimumPaneSize(FromDIP(120));
  // A wider window gives its room to the browser; the left pane keeps its width.
  splitter_->SetSashGravity(0.0);
  wxWindow* left = BuildLeftPane(splitter_);
  wxWindow* right = BuildRightPane(splitter_);
  // Wide enough for the tree's longest caption at the window's font, where
  // the screen leaves that room beside the band (the tree shows a caption
  // it cuts whole as the tooltip of the node under the pointer).
  const wxRect screen = wxGetClientDisplayRect();
  const int whole_captions = PaneWidthForWholeCaptions(*left, *tree_);
  // The screen width less the right pane's best width and 10 pixels; the tree's wish is cut to
  // this.
  const int room = screen.GetWidth() - right->GetBestSize().x - 10;
  // The largest of these wins, so on a small screen the left pane can still be wider than the
  // room.
  const int left_width = std::max({Twips(this, 2640), std::min(whole_captions, room),
                                   left->GetBestSize().x, FromDIP(220)});
  splitter_->SplitVertically(left, right, left_width);
  splitter_->Bind(wxEVT_SPLITTER_SASH_POS_CHANGING, &MainFrame::OnSashChanging, this);
  splitter_->Bind(wxEVT_SPLITTER_SASH_POS_CHANGED, &MainFrame::OnSashChanged, this);
  CreateStatusBar();
  // As the band needs, but never beyond the screen.
  SetClientSize(std::min(std::max(Twips(this, 11760), left_width + right->GetBestSize().x + 10),
                         screen.GetWidth()),
                std::min(std::max(Twips(this, 7635), 560), screen.GetHeight() - 60));

  // Appended in project order, so a list index is the project index that SelectProject takes.
  for (int i = 0; i < session_->projects().count(); ++i) {
    projects_->Append(ToWx(session_->projects().projects()[i].name));
  }
  // A negative selection leaves the list with none selected.
  if (session_->selected() >= 0) projects_->SetSelection(session_->selected());
  ShowProjectInfo();
  ShowDates();
  ShowStatus(session_->status_text);
  Bind(wxEVT_CLOSE_WINDOW, &MainFrame::OnClose, this);
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
    // Escape closes an open calendar without taking a day; any other key goes on to its usual
    // handling.
    if (event.GetKeyCode() == WXK_ESCAPE && calendar_ && calendar_->IsShown()) {
      calendar_->CloseWithoutPick();
    } else {
      event.Skip();
    }
  });
}

void MainFrame::OnClose(wxCloseEvent& event) {
  // The window would be deleted while a run, yielding for its progress,
  // still works in it.
  if (running_ && event.CanVeto()) {
    // Generate calls Close again once the run returns and running_ is cleared.
    close_after_run_ = true;
    event.Veto();
    return;
  }
  // The session's pages and charts are of no use to the next one.
  session_->RemoveRunFiles();
  // A close that waited for the run comes after the run's yields.
  desktop::EndMainWindow(*this);
}

void MainFrame::OnSashChanging(wxSplitterEvent& event) {
  // drag_start_ is 0 between drags; the first changing event of a drag records where the sash
  // began.
  if (drag_start_ == 0) drag_start_ = splitter_->GetSashPosition();
  event.SetSashPosition(ClampSashPosition(event.GetSashPosition(), GetClientSize().x));
}

void MainFrame::OnSashChanged(wxSplitterEvent& event) {
  event.Skip();
  // A drag from 300 to 350 gives 50; a changed event with no recorded start counts as no move.
  const int moved = drag_start_ != 0 ? event.GetSashPosition() - drag_start_ : 0;
  drag_start_ = 0;
  if (moved == 0 || IsMaximized() || IsFullScreen()) return;
  // The window grows or shrinks with the left pane, so the browser keeps
  // its width, as far as the screen allows.
  const wxSize size = GetSize();
  // WidthAfterSashMove gets the new width from the old width, the move, the minimum width (0 when
  // unset) and the screen width.
  SetSize(WidthAfterSashMove(size.x, moved, std::max(GetMinSize().x, 0),
                             wxGetClientDisplayRect().GetWidth()),
          size.y);
}

void MainFrame::BuildMenus() {
  auto* file = new wxMenu;
  const int save = wxNewId(), preview = wxNewId(), print = wxNewId(), options = wxNewId();
  file->Append(save, "Save Report");
  file->AppendSeparator();
  file->Append(preview, "Print Preview");
  file->Append(print, "Print Report");
  file->AppendSeparator();
  file->Append(wxID_EXIT, "E&xit");
  auto* tools = new wxMenu;
  tools->Append(options, "Options");
  auto* help = new wxMenu;
  help->Append(wxID_ABOUT, "A&bout");
  auto* bar = new wxMenuBar;
  // EnableRunControls switches menus by position, so File must stay first and Tools second.
  bar->Append(file, "&File");
  bar->Append(tools, "&Tools");
  bar->Append(help, "&Help");
  SetMenuBar(bar);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { OpenSaveDialog(); }, save);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { PrintPreview(); }, preview);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { PrintReport(); }, print);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { Close(); }, wxID_EXIT);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { OpenOptions(); }, options);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { OpenAbout(); }, wxID_ABOUT);
}

wxWindow* MainFrame::BuildLeftPane(wxWindow* parent) {
  auto* pane = new wxPanel(parent);
  auto* sizer = new wxBoxSizer(wxVERTICAL);

  auto* list = Frame(pane, "Project List");
  auto* search_row = new wxBoxSizer(wxHORIZONTAL);
  search_row->Add(new wxStaticText(list->GetStaticBox(), wxID_ANY, "Search:"), 0,
                  wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
  search_ = new wxTextCtrl(list->GetStaticBox(), wxID_ANY);
  search_row->Add(search_, 1);
  list->Add(search_row, 0, wxEXPAND | wxALL, 4);
  projects_ = new wxListBox(list->GetStaticBox(), wxID_ANY, wxDefaultPosition,
                            wxSize(-1, FromDIP(90)));
  list->Add(projects_, 1, wxEXPAND | wxALL, 4);
  sizer->Add(list, 0, wxEXPAND | wxALL, 4);

  auto* info = Frame(pane, "Project Info");
  auto* grid = new wxFlexGridSizer(2, wxSize(6, 2));
  grid->AddGrowableCol(1);
  // Adds a caption and an empty value text that cuts long values with an ellipsis, and returns the
  // value text so it can be filled later.
  auto label = [&](wxSizer* into, wxWindow* box, const char* caption) {
    into->Add(new wxStaticText(box, wxID_ANY, caption), 0, wxALIGN_CENTER_VERTICAL);
    auto* value = new wxStaticText(box, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                                   wxST_ELLIPSIZE_END);
    into->Add(value, 1, wxEXPAND);
    return value;
  };
  name_ = label(grid, info->GetStaticBox(), "Name:");
  domain_ = label(grid, info->GetStaticBox(), "Domain:");
  info->Add(grid, 0, wxEXPAND | wxALL, 4);
  auto* logs = new wxStaticBoxSizer(wxVERTICAL, info->GetStaticBox(), "Log Files Available");
  auto* log_grid = new wxFlexGridSizer(2, wxSize(6, 2));
  log_grid->AddGrowableCol(1);
  logs_from_ = label(log_grid, logs->GetStaticBox(), "From:");
  logs_to_ = label(log_grid, logs->GetStaticBox(), "To");
  logs->Add(log_grid, 0, wxEXPAND | wxALL, 4);
  info->Add(logs, 0, wxEXPAND | wxALL, 4);
  sizer->Add(info, 0, wxEXPAND | wxLEFT | wxRIGHT, 4);

  auto* browser = Frame(pane, "Analysis Browser");
  tree_ = new wxTreeCtrl(browser->GetStaticBox(), wxID_ANY, wxDefaultPosition, wxDefaultSize,
                         wxTR_DEFAULT_STYLE | wxTR_HIDE_ROOT | wxTR_LINES_AT_ROOT);
  // The root is hidden. A root node of the list goes under it, and every other node goes under the
  // latest root before it, so the list has to begin with a root.
  const wxTreeItemId hidden = tree_->AddRoot("");
  wxTreeItemId parent_node;
  for (const TreeNode& node : AnalysisTreeNodes()) {
    auto* key = new SectionKey(node.key);
    if (node.root) {
      parent_node = tree_->AppendItem(hidden, node.caption, -1, -1, key);
    } else {
      tree_->AppendItem(parent_node, node.caption, -1, -1, key);
    }
  }
  browser->Add(tree_, 1, wxEXPAND | wxALL, 4);
  sizer->Add(browser, 1, wxEXPAND | wxALL, 4);
  pane->SetSizer(sizer);

  projects_->Bind(wxEVT_LISTBOX, [this](wxCommandEvent& event) { SelectProject(event.GetSelection()); });
  // Selection changes load the project; a click on the project that is already selected is caught
  // here.
  projects_->Bind(wxEVT_LEFT_DOWN, &MainFrame::OnProjectClick, this);
  search_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
    // Each keystroke searches: a match is selected and loaded, and no match leaves the selection
    // as it is.
    if (std::optional<int> found = session_->projects().Search(FromWx(search_->GetValue()))) {
      projects_->SetSelection(*found);
      SelectProject(*found);
    }
  });
  tree_->Bind(wxEVT_TREE_SEL_CHANGED, &MainFrame::OnTreeSelection, this);
  tree_->Bind(wxEVT_LEFT_DOWN, &MainFrame::OnTreeClick, this);
  return pane;
}

wxWindow* MainFrame::BuildRightPane(wxWindow* parent) {
  auto* pane = new wxPanel(parent);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  auto* band = new wxBoxSizer(wxHORIZONTAL);

  load_ = PictureButton(pane, "Generate Analysis",
                        "Generate a 'full report' (takes longer than the summary report)",
                        Picture::kFullReport);
  load_quick_ = PictureButton(pane, "Generate Summary", "Generate the Summary report (loads fastest)",
                              Picture::kSummary);
  band->Add(load_, 0, wxEXPAND | wxRIGHT, 4);
  band->Add(load_quick_, 0, wxEXPAND | wxRIGHT, 4);

  auto* range = Frame(pane, "Report Range");
  auto* range_grid = new wxFlexGridSizer(2, wxSize(4, 2));
  const char* date_tip = "Enter a mm/dd/yyyy format (i.e. 5/19/2004)";
  const wxSize date_size(FromDIP(96), -1);
  range_start_ = new wxStaticText(range->GetStaticBox(), wxID_ANY, "Start:");
  range_start_->SetToolTip(date_tip);
  date_from_ = new wxTextCtrl(range->GetStaticBox(), wxID_ANY, "", wxDefaultPosition, date_size);
  range_end_ = new wxStaticText(range->GetStaticBox(), wxID_ANY, "End:");
  range_end_->SetToolTip(date_tip);
  date_to_ = new wxTextCtrl(range->GetStaticBox(), wxID_ANY, "", wxDefaultPosition, date_size);
  range_grid->Add(range_start_, 0, wxALIGN_CENTER_VERTICAL);
  range_grid->Add(date_from_);
  range_grid->Add(range_end_, 0, wxALIGN_CENTER_VERTICAL);
  range_grid->Add(date_to_);
  range->Add(range_grid, 0, wxALL, 2);
  band->Add(range, 0, wxEXPAND | wxRIGHT, 4);

  auto* ranges = new wxBoxSizer(wxVERTICAL);
  auto* select = Frame(pane, "Select Range", wxHORIZONTAL);
  auto calendar_button = [&](const char* caption, const char* tip, bool start) {
    auto* text = new wxStaticText(select->GetStaticBox(), wxID_ANY, caption);
    text->SetToolTip(tip);
    auto* icon = new wxBitmapButton(select->GetStaticBox(), wxID_ANY,
                                    DrawPicture(Picture::kCalendar, FromDIP(16)));
    icon->SetToolTip(tip);
    select->Add(text, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 2);
    select->Add(icon, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    icon->Bind(wxEVT_BUTTON, [this, start](wxCommandEvent&) { ShowCalendar(start); });
    // The label "Start:" opens its calendar too; "End:" does not.
    if (start) text->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent&) { ShowCalendar(true); });
    return icon;
  };
  calendar_start_ = calendar_button("Start:", "Display the 'Start Date' calendar", true);
  calendar_end_ = calendar_button("End:", "Display the 'End Date' calendar", false);
  ranges->Add(select, 0, wxEXPAND);
  auto* quick = Frame(pane, "Quick Range");
  quick_range_ = new wxChoice(quick->GetStaticBox(), wxID_ANY);
  for (const char* entry : kQuickRanges) quick_range_->Append(entry);
  quick_range_->SetSelection(0);
  quick->Add(quick_range_, 1, wxEXPAND | wxALL, 2);
  ranges->Add(quick, 0, wxEXPAND);
  band->Add(ranges, 0, wxEXPAND | wxRIGHT, 4);

  console_ = PictureButton(pane, "Add/Edit Projects", "Launch the Project Editor", Picture::kProjects);
  exit_ = PictureButton(pane, "Exit", "Exit the Desktop Report Viewer", Picture::kExit);
  band->Add(console_, 0, wxEXPAND | wxRIGHT, 4);
  band->Add(exit_, 0, wxEXPAND);
  sizer->Add(band, 0, wxALL, 4);

  // Its range of 38 holds only until the first progress call sets its own.
  progress_ = new wxGauge(pane, wxID_ANY, 38, wxDefaultPosition, wxSize(-1, FromDIP(12)));
  sizer->Add(progress_, 0, wxEXPAND | wxLEFT | wxRIGHT, 4);
  browser_ = wxWebView::New(pane, wxID_ANY);
  browser_->AddScriptMessageHandler(kHelpHandler);
  // Injected at document end, after the page's scripts have run while it loads, so this
  // helppageopen takes the place of the page's own.
  browser_->AddUserScript(kHelpScript, wxWEBVIEW_INJECT_AT_DOCUMENT_END);
  sizer->Add(browser_, 1, wxEXPAND | wxALL, 4);
  pane->SetSizer(sizer);

  load_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Generate(false); });
  load_quick_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Generate(true); });
  console_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { BringUpConsole(); });
  exit_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Close(); });
  quick_range_->Bind(wxEVT_CHOICE, [this](wxCommandEvent& event) { ApplyQuickRange(event.GetSelection()); });
  browser_->Bind(wxEVT_WEBVIEW_NAVIGATING, &MainFrame::OnNavigating, this);
  browser_->Bind(wxEVT_WEBVIEW_SCRIPT_MESSAGE_RECEIVED, &MainFrame::OnScriptMessage, this);
  browser_->Bind(wxEVT_WEBVIEW_NEWWINDOW, &MainFrame::OnNewWindow, this);
  // The start page comes from the install folder until a report is loaded.
  browser_->LoadURL(FileUrl(JoinPath(session_->HomeFolder(), kStartPage)));
  return pane;
}

void MainFrame::ShowProjectInfo() {
  name_->SetLabel(ToWx(session_->name_label));
  domain_->SetLabel(ToWx(session_->domain_label));
  logs_from_->SetLabel(ToWx(session_->logs.from));
  logs_to_->SetLabel(ToWx(session_->logs.to));
}

void MainFrame::ShowDates() {
  // ChangeValue, unlike SetValue, sends no text event.
  date_from_->ChangeValue(ToWx(session_->dates.from));
  date_to_->ChangeValue(ToWx(session_->dates.to));
}

void MainFrame::ReadDates() {
  // Text that has been typed but not yet read reaches the session only through this.
  session_->dates = {FromWx(date_from_->GetValue()), FromWx(date_to_->GetValue())};
}

void MainFrame::ShowStatus(const std::string& text) { SetStatusText(ToWx(text)); }

// The session may change the dates for the new project, so they are read before and shown after.
void MainFrame::SelectProject(int index) {
  ReadDates();
  session_->SelectProject(index);
  ShowProjectInfo();
  ShowDates();
}

void MainFrame::OnProjectClick(wxMouseEvent& event) {
  // Skipped, so the list still handles the click itself.
  event.Skip();
  const int item = projects_->HitTest(event.GetPosition());
  // A click on the project already selected changes no selection, yet it
  // chooses that project again: after the list has taken it, its dates are
  // read as they are now.
  if (item != wxNOT_FOUND && item == projects_->GetSelection()) {
    // CallAfter runs once the list has processed the click.
    CallAfter([this, item] { SelectProject(item); });
  }
}

void MainFrame::ApplyQuickRange(int position) {
  // Also called with the entry already chosen; the fields are shown again only when the session
  // reports a change.
  quick_range_->SetSelection(position);
  if (session_->ApplyQuickRange(position, Today())) {
    ShowProjectInfo();
    ShowDates();
  }
}

void MainFrame::EnableRunControls(bool enable) {
  // The console and Exit buttons, the tree and the calendar buttons stay live during a run; jumps
  // from the tree are refused in JumpToNode instead.
  for (wxWindow* control : std::initializer_list<wxWindow*>{load_, load_quick_, projects_, search_,
                                                             quick_range_, date_from_, date_to_}) {
    control->Enable(enable);
  }
  // The options change the counts the run is reading.
  if (options_) options_->Enable(enable);
  // Menus by position: 0 is File and 1 is Tools; Help stays enabled.
  GetMenuBar()->EnableTop(0, enable);
  GetMenuBar()->EnableTop(1, enable);
}

void MainFrame::FlashAttention(const RequestCheck& check) {
  std::vector<wxWindow*> controls;
  for (Attention target : check.flash) {
    switch (target) {
      case Attention::kAddEditProjects: controls.push_back(console_); break;
      case Attention::kDateFrom: controls.push_back(date_from_); break;
      case Attention::kDateTo: controls.push_back(date_to_); break;
      case Attention::kRangeLabels:
        controls.push_back(range_start_);
        controls.push_back(range_end_);
        break;
      case Attention::kGenerateAnalysis: controls.push_back(load_); break;
    }
  }
  // An empty list starts no flash, and focus moves only when the check asks for it.
  if (!controls.empty()) flash_.Start(controls);
  if (check.focus_end_date) date_to_->SetFocus();
}

void MainFrame::Generate(bool summary) {
  // A run keeps the window responsive, but a second run cannot start in it.
  if (running_) return;
  // Set before anything can yield, so that OnClose and JumpToNode see the run.
  running_ = true;
  EnableRunControls(false);
  ReadDates();
  ShowStatus("Loading...");
  session_->run().on_progress = [this](int value, int maximum) {
    // The range is at least 1 and the value never above it: maximum 0 and value 5 give range 1 and
    // value 1. wxYield lets the window repaint and take clicks, a close request among them.
    progress_->SetRange(std::max(maximum, 1));
    progress_->SetValue(std::min(value, std::max(maximum, 1)));
    wxYield();
  };
  const RunOutcome outcome = session_->LoadProject(summary, Today());
  // Cleared so that no later progress call reaches this window through the handler.
  session_->run().on_progress = nullptr;
  running_ = false;
  if (close_after_run_) {
    // Now running_ is false, so OnClose goes ahead.
    Close();
    return;
  }
  EnableRunControls(true);
  ShowProjectInfo();
  // Shown even when the run fails, because the check may have filled in or exchanged the dates.
  ShowDates();
  if (!outcome.check.ok) {
    ShowStatus(session_->status_text);
    FlashAttention(outcome.check);
    return;
  }
  if (!outcome.written) {
    // A failed write keeps the page that was already shown.
    ShowMessageBox(ReportFailedText(outcome.error), kReportErrorCaption, kMbOk | kMbIconError);
    return;
  }
  browser_->LoadURL(FileUrl(outcome.page_path));
  ShowStatus(session_->status_text);
}

bool MainFrame::RequireGeneratedReport(const std::string& message) {
  // Without a shown report it shows the message, flashes the range labels and Generate Analysis,
  // and returns false.
  if (session_->report_shown) return true;
  ShowMessageBox(message, kNotGeneratedCaption, kMbOk | kMbIconInformation);
  RequestCheck attention;
  attention.flash = {Attention::kRangeLabels, Attention::kGenerateAnalysis};
  FlashAttention(attention);
  return false;
}

void MainFrame::JumpToSection(const std::string& key) {
  if (!RequireGeneratedReport(std::string(kQuickLinksNeedReport) + kHowToGenerate)) return;
  // A summary report has no sections to jump to; only a full report does.
  if (!session_->full_report_shown) {
    ShowMessageBox(kQuickLinksSummaryText, kQuickLinksCaption, kMbOk | kMbIconInformation);
    RequestCheck attention;
    attention.flash = {Attention::kGenerateAnalysis};
    FlashAttention(attention);
    return;
  }
  // Reloads the report page with the section key as its anchor.
  browser_->LoadURL(FileUrl(JoinPath(session_->OutputFolder(), session_->run().files().page)) +
                    "#" + ToWx(key));
}

void MainFrame::OnTreeSelection(wxTreeEvent& event) { JumpToNode(event.GetItem()); }

void MainFrame::OnTreeClick(wxMouseEvent& event) {
  event.Skip();
  int flags = 0;
  // Only a hit on the node's own row counts, not one on its expander or the space beside it.
  const wxTreeItemId item = tree_->HitTest(event.GetPosition(), flags);
  // A click on the node already selected changes no selection, yet it is a
  // click on that section too: after the tree has taken it, jump again.
  if (item.IsOk() && item == tree_->GetSelection() && (flags & wxTREE_HITTEST_ONITEM) != 0) {
    CallAfter([this, item] { JumpToNode(item); });
  }
}

void MainFrame::JumpToNode(const wxTreeItemId& item) {
  auto* key = dynamic_cast<SectionKey*>(tree_->GetItemData(item));
  // No jumps while a run is writing the report's files.
  if (key && !running_) JumpToSection(key->key);
}

void MainFrame::ShowHelpTopic(int topic) {
  // One help window, made on first use and then reused; it is moved each time and shown only when
  // the topic page could be shown.
  if (!help_) {
    help_ = new HelpFrame(this);
  }
  help_->Move(GetPosition() + wxPoint(Twips(this, 1000), Twips(this, 1000)));
  if (help_->ShowTopic(*session_, topic)) {
    help_->Show();
    help_->Raise();
  }
}

void MainFrame::OnNavigating(wxWebViewEvent& event) {
  const HelpLink link = ReadHelpLink(FromWx(event.GetURL()));
  // Addresses that are not help links load as usual; a help link without a valid topic is still
  // stopped.
  if (!link.cancel) return;
  event.Veto();
  if (link.topic) ShowHelpTopic(*link.topic);
}

void MainFrame::OnScriptMessage(wxWebViewEvent& event) {
  // The injected script posts the same text a help link carries, so both go through the same
  // reader.
  const HelpLink link = ReadHelpLink(FromWx(event.GetString()));
  if (link.topic) ShowHelpTopic(*link.topic);
}

void MainFrame::OnNewWindow(wxWebViewEvent& event) {
  // The report's pages open no windows of their own.
  event.Veto();
}

void MainFrame::OpenSaveDialog() {
  if (!RequireGeneratedReport(std::string(kSaveNeedsReport) + kHowToGenerate)) return;
  // A real name in a folder of the user's, never the program's working
  // folder: this dialog takes a name as it is typed, a pattern too.
  SaveOffer offer = OfferSave(session_->shown_project,
                              FromWx(wxStandardPaths::Get().GetDocumentsDir()),
                              FromWx(wxGetHomeDir()));
  // Repeats until the user cancels or a save is not refused; after a refused save the dialog
  // reopens in the folder of the refused path.
  for (;;) {
    wxFileDialog dialog(this, kSaveCaption, ToWx(offer.folder), ToWx(offer.name), kSaveFilter,
                        wxFD_SAVE);
    KeepOnScreen(dialog);
    if (dialog.ShowModal() != wxID_OK) return;
    std::string path = FromWx(dialog.GetPath());
    // A name with no extension gets ".html": "report" becomes "report.html", while "report.htm"
    // stays as it is.
    if (wxFileName(dialog.GetPath()).GetExt().empty()) path += ".html";
    if (SaveReportAs(path) != SaveOutcome::kRefused) return;
    offer.folder = FolderOf(path);
  }
}

SaveOutcome MainFrame::SaveReportAs(const std::string& path) {
  if (!RequireGeneratedReport(std::string(kSaveNeedsReport) + kHowToGenerate)) {
    return SaveOutcome::kFailed;
  }
  // The report is found from the output folder, its page name and its chart prefix.
  return viewer::SaveReportAs({session_->OutputFolder(), session_->run().files().page,
                               session_->run().files().chart_prefix},
                              path);
}

void MainFrame::PrintReport() {
  if (!RequireGeneratedReport(std::string(kPrintNeedsReport) + kHowToGenerate)) return;
  browser_->Print();
}

void MainFrame::PrintPreview() {
  if (!RequireGeneratedReport(std::string(kPreviewNeedsReport) + kHowToGenerate)) return;
  // PrintToPdf reports only whether the writing started; the callback hands the result to
  // ShowPreview when the writing ends.
  const std::string pdf = PreviewPath(session_->OutputFolder(), session_->run().files().page);
  const bool started = PrintToPdf(*browser_, pdf, [pdf](bool written) {
    X11Windows desktop;
    ShowPreview(desktop, written, pdf);
  });
  if (!started) {
    ShowMessageBox("The print preview could not be made", kPreviewCaption, kMbOk | kMbIconError);
  }
}

namespace {

// Options and About stay open beside the window, each once: asked for
// again, the open one comes to the front at its place.
template <class Window, class... Args>
void ShowBeside(wxWindow* owner, wxWeakRef<Window>& window, int twips, Args&... args) {
  // A wxWeakRef turns null when its window is destroyed, so a closed window is made anew.
  if (!window) window = new Window(owner, args...);
  window->Move(owner->GetPosition() + wxPoint(Twips(owner, twips), Twips(owner, twips)));
  window->Show();
  window->Raise();
}

}  // namespace

// Options sit 500 twips down and to the right of the window, About 1500.
void MainFrame::OpenOptions() { ShowBeside(this, options_, 500, *session_); }

void MainFrame::OpenAbout() { ShowBeside(this, about_, 1500); }

void MainFrame::BringUpConsole() {
  X11Windows desktop;
  // The outcome is not used; a console that cannot be started gives no message.
  viewer::BringUpConsole(desktop, session_->HomeFolder());
}

void MainFrame::ShowCalendar(bool start) {
  ReadDates();
  const std::optional<DaySerial> from = FieldDate(session_->dates.from);
  const std::optional<DaySerial> to = FieldDate(session_->dates.to);
  // The start calendar opens on the start date, else on the end date; the end calendar opens only
  // on the end date; either opens on today when no date parses.
  const std::optional<DaySerial> shown = start ? (from ? from : to) : to;
  const DaySerial today = Today();
  wxWindow* icon = start ? calendar_start_ : calendar_end_;
  calendar_ = new CalendarPopup(this, shown.value_or(today), today,
                                [this, start, today](DaySerial began, DaySerial ended) {
                                  // Read again because the fields may have been edited while the
                                  // calendar was open; today is the day taken when it opened.
                                  ReadDates();
                                  TakeCalendarDates(CalendarSelection(began, ended, today), start,
                                                    session_->dates);
                                  ShowDates();
                                });
  // Placed just below the icon that opened it.
  calendar_->Position(icon->GetScreenPosition(), wxSize(0, icon->GetSize().y));
  calendar_->Popup();
}

}  // namespace tf::viewer
