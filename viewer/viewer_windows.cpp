/*
 * Builds the viewer's help frame, options dialog and about box. A shared helper gives each of them
 * the program's icons and makes closing by the frame or by a named button destroy the window. The
 * help frame writes a topic page through WriteHelpTopic into the session's output folder and loads
 * it in its browser as a file URL. The options dialog fills its boxes from the run's top-N
 * settings. On Save it hands the typed texts, the checkbox and the selected project's database to
 * SaveTopCounts, and it closes only when that call succeeds.
 */
#include "viewer/viewer_windows.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/filename.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/webview.h>

#include "desktop/program_icons.h"
#include "desktop/wx_text.h"
#include "engine/common/message_box.h"
#include "viewer/help_topic.h"
#include "viewer/viewer_texts.h"
#include "viewer/window_parts.h"

namespace tf::viewer {

using desktop::FromWx;
using desktop::ToWx;

std::string VersionText() {
  return "Version " + std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) + "." +
         std::to_string(kVersionRevision);
}

namespace {

// The program's icon, and an end by any button given or the frame that
// discards the window.
void CloseDiscards(wxTopLevelWindow& window, std::initializer_list<int> buttons) {
  window.SetIcons(desktop::ProgramIcons());
  // Handling the close event replaces the toolkit's default handling, so the window is destroyed;
  // the reference capture stays valid because the handler lives on the window itself.
  window.Bind(wxEVT_CLOSE_WINDOW, [&window](wxCloseEvent&) { window.Destroy(); });
  for (int button : buttons) {
    // Bound on the window by id, so a button placed on a child panel, as HelpFrame's Close is,
    // still reaches it as the command event travels up.
    window.Bind(wxEVT_BUTTON, [&window](wxCommandEvent&) { window.Destroy(); }, button);
  }
}

}  // namespace

HelpFrame::HelpFrame(wxWindow* owner)
    : wxFrame(owner, wxID_ANY, "Tallyfox Help", wxDefaultPosition, wxDefaultSize,
              wxDEFAULT_FRAME_STYLE | wxFRAME_FLOAT_ON_PARENT) {
  auto* panel = new wxPanel(this);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  browser_ = wxWebView::New(panel, wxID_ANY);
  // Twips converts to pixels: at 96 dpi, 50 twips is 50*96/1440 = 3 pixels, and the 100 below
  // gives 6.
  sizer->Add(browser_, 1, wxEXPAND | wxALL, Twips(this, 50));
  auto* close = new wxButton(panel, wxID_CLOSE, "Close");
  sizer->Add(close, 0, wxALIGN_CENTER_HORIZONTAL | wxBOTTOM, Twips(this, 100));
  panel->SetSizer(sizer);
  CloseDiscards(*this, {wxID_CLOSE});
  // Sized after the sizer is set, so the frame opens at 520 by 460 DIPs and not at the sizer's
  // fitted size.
  SetSize(FromDIP(wxSize(520, 460)));
}

bool HelpFrame::ShowTopic(const ViewerSession& session, int topic) {
  try {
    const std::string page = WriteHelpTopic(session.HomeFolder(), session.OutputFolder(), topic);
    // The written path is turned into a file URL so the browser loads the page from disk.
    browser_->LoadURL(wxFileName::FileNameToURL(wxFileName(ToWx(page))));
  } catch (const std::exception& failure) {
    ShowMessageBox("The help topic " + std::to_string(topic) + " cannot be shown: " +
                       failure.what(),
                   "Tallyfox Help", kMbOk | kMbIconError);
    return false;
  }
  return true;
}

OptionsDialog::OptionsDialog(wxWindow* owner, ViewerSession& session)
    : wxDialog(owner, wxID_ANY, "Options"), session_(session) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* frame = new wxStaticBoxSizer(wxVERTICAL, this, "Display top x Reports");
  // Six columns hold three label-and-box pairs per row, with 6 pixels between columns and 4
  // between rows.
  auto* grid = new wxFlexGridSizer(2 * 3, wxSize(6, 4));
  for (int i = 0; i < report::kTopNEntries; ++i) {
    grid->Add(new wxStaticText(frame->GetStaticBox(), wxID_ANY, kTopNLabels[i]), 0,
              wxALIGN_CENTER_VERTICAL | wxLEFT, 8);
    boxes_[i] = new wxTextCtrl(frame->GetStaticBox(), wxID_ANY,
                               ToWx(session.run().top_n().entries[i].count), wxDefaultPosition,
                               wxSize(FromDIP(60), -1));
    grid->Add(boxes_[i], 0, wxRIGHT, 8);
  }
  frame->Add(grid, 0, wxALL, 4);
  frame->Add(new wxStaticText(frame->GetStaticBox(), wxID_ANY, "NOTE: Enter 0 to hide the report"),
             0, wxALL, 8);
  top->Add(frame, 0, wxEXPAND | wxALL, 10);
  all_projects_ = new wxCheckBox(this, wxID_ANY, "Use these settings for all projects");
  all_projects_->SetValue(session.run().top_n().global_flag == 1);
  top->Add(all_projects_, 0, wxLEFT | wxRIGHT, 10);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  auto* save = new wxButton(this, wxID_SAVE, "Save");
  save->SetDefault();
  buttons->Add(save, 0, wxRIGHT, 8);
  buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"));
  top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 10);
  SetSizerAndFit(top);
  Bind(wxEVT_BUTTON, &OptionsDialog::OnSave, this, wxID_SAVE);
  CloseDiscards(*this, {wxID_CANCEL});
}

void OptionsDialog::OnSave(wxCommandEvent&) {
  TopNBoxes texts;
  for (int i = 0; i < report::kTopNEntries; ++i) texts[i] = FromWx(boxes_[i]->GetValue());
  const bool all = all_projects_->GetValue();
  std::string database;
  // With no project selected, the database name stays empty and is passed on that way.
  if (session_.selected() >= 0) database = session_.projects().projects()[session_.selected()].database;
  try {
    SaveTopCounts(session_.run().top_n(), session_.DataFolder(), database, texts, all);
  } catch (const std::exception& failure) {
    // The dialog stays open for another try; nothing was changed.
    ShowMessageBox(std::string("The options could not be saved: ") + failure.what(), "Options",
                   kMbOk | kMbIconError);
    return;
  }
  ShowMessageBox(kOptionsSaved, "Options", kMbOk);
  // Reached only after SaveTopCounts has returned; the dialog is destroyed at once, just as
  // CloseDiscards does for Cancel.
  Destroy();
}

AboutDialog::AboutDialog(wxWindow* owner)
    : wxDialog(owner, wxID_ANY, ToWx(std::string("About ") + kMainCaption)) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* title = new wxStaticText(this, wxID_ANY, kMainCaption);
  title->SetFont(title->GetFont().Bold().Larger());
  top->Add(title, 0, wxALL, 16);
  top->Add(new wxStaticText(this, wxID_ANY, ToWx(VersionText())), 0, wxLEFT | wxRIGHT, 16);
  auto* ok = new wxButton(this, wxID_OK, "OK");
  ok->SetDefault();
  top->Add(ok, 0, wxALIGN_RIGHT | wxALL, 16);
  SetSizerAndFit(top);
  CloseDiscards(*this, {wxID_OK});
}

}  // namespace tf::viewer
