/*
 * Builds the modal "System Properties" sheet from four pages that share one SystemSheetEdit. The
 * General page loads its fields once, in its constructor. The Remote access page reloads its
 * fields each time it is entered. Both write their fields back through StoreSysGeneral and
 * StoreSysAccess when left. The Support and About pages only show the version line and buttons
 * that open addresses in the browser or mail program. EditSystemSettings commits the edit only
 * when the sheet's Run returns true, while the tray box acts at once through SwitchTray and the
 * caller's callback, whatever the sheet's end.
 */
#include "console/system_sheet.h"

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

#include "console/progress_dialogs.h"
#include "console/site_sheet.h"
#include "console/system_pages.h"
#include "desktop/wx_text.h"
#include "engine/common/desktop.h"
#include "engine/site/installation.h"

namespace tf::console {

using desktop::FromWx;
using desktop::ToWx;

namespace {

// The failure message is shown only when the opener reports that it could not hand the address
// over.
void OpenOrTell(std::string_view url, const PageMessage& failure) {
  if (!OpenUrlInBrowser(std::string(url))) ShowPageMessage(failure);
}

// The General options page. Enter only moves focus, so the controls show what the settings held
// when the sheet was built. Priority travels as a number: 3 normal, 2 low, 1 very low, 0 unknown.
class CSysGeneral : public SheetPage {
 public:
  CSysGeneral(wxWindow* parent, SystemSheetEdit& edit, std::function<void(bool)> switch_tray)
      : SheetPage(parent, "CSysGeneral"), edit_(edit), switch_tray_(std::move(switch_tray)) {
    auto* column = new wxBoxSizer(wxVERTICAL);
    // Two columns, a label and its edit; only the edit column grows, so edits stretch with the
    // page.
    auto* grid = new wxFlexGridSizer(2, Gap(this), Gap(this));
    grid->AddGrowableCol(1);
    analyses_ = AddEdit(this, grid, "Maximum similtaneous analyses to run:");
    threads_ = AddEdit(this, grid, "Maximimum IP translation threads:");
    threads_->SetValidator(wxTextValidator(wxFILTER_DIGITS));
    minutes_ = AddEdit(this, grid, "Default minutes of inactivity to end session:");
    minutes_->SetValidator(wxTextValidator(wxFILTER_DIGITS));
    home_ = AddEdit(this, grid, "Default home page for sites:");
    grid->Add(new wxStaticText(this, wxID_ANY, "Default IIS log file date format:"), 0,
              wxALIGN_CENTER_VERTICAL);
    format_ = new wxComboBox(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, 0, nullptr,
                             wxCB_READONLY);
    grid->Add(format_);
    column->Add(grid, 0, wxALL | wxEXPAND, Gap(this));
    auto* priority = new wxStaticBoxSizer(wxHORIZONTAL, this, "Execution priority");
    // The radio buttons are children of the static box rather than the page, as wx expects for a
    // static box sizer's contents.
    wxWindow* box = priority->GetStaticBox();
    // wxRB_GROUP starts a group that takes in every later radio button under the same box,
    // including the hidden none_ created below.
    normal_ = new wxRadioButton(box, wxID_ANY, "Normal", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    low_ = new wxRadioButton(box, wxID_ANY, "Low");
    very_low_ = new wxRadioButton(box, wxID_ANY, "Very low");
    for (wxRadioButton* radio : {normal_, low_, very_low_}) priority->Add(radio, 0, wxALL, Gap(this));
    column->Add(priority, 0, wxALL | wxEXPAND, Gap(this));
    tray_ = new wxCheckBox(this, wxID_ANY, "Show Tallyfox icon in system tray");
    column->Add(tray_, 0, wxALL, Gap(this));
    SetSizer(column);

    const SystemSettings& system = edit_.settings();
    SysGeneralFields f = FillSysGeneral(system);
    analyses_->ChangeValue(ToWx(f.max_analyses));
    threads_->ChangeValue(ToWx(f.max_domain_threads));
    minutes_->ChangeValue(ToWx(f.session_minutes));
    home_->ChangeValue(ToWx(f.home_page));
    // One byte below the field size leaves room for the stored text's terminator.
    home_->SetMaxLength(kHomePageTextSize - 1);
    // GTK radio groups always hold one checked button; a priority the page
    // does not know shows none by leaving all three unchecked through a
    // hidden fourth.
    none_ = new wxRadioButton(box, wxID_ANY, "");
    none_->Hide();
    // Exactly one of the four matches: priority 2 checks only low_, and any value outside 1 to 3
    // checks only the hidden none_.
    none_->SetValue(f.priority == 0);
    normal_->SetValue(f.priority == 3);
    low_->SetValue(f.priority == 2);
    very_low_->SetValue(f.priority == 1);
    tray_->SetValue(system.RunInSysTray);
    FillDateFormatCombo(*format_, f.date_format, /*sorted=*/true);
    // The box takes effect before OK or Cancel: the edit records it and the callback shows or
    // removes the icon at once.
    tray_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& event) {
      edit_.SwitchTray(event.IsChecked());
      if (switch_tray_) switch_tray_(event.IsChecked());
    });
  }

  void Enter() override { analyses_->SetFocus(); }

  bool Leave() override {
    SysGeneralFields f;
    f.max_analyses = FromWx(analyses_->GetValue());
    f.max_domain_threads = FromWx(threads_->GetValue());
    f.session_minutes = FromWx(minutes_->GetValue());
    f.home_page = FromWx(home_->GetValue());
    f.date_format = GetDateFormatCombo(*format_, edit_.settings().DefDateFormat);
    // A checked normal_ wins, then very_low_, then low_; with only the hidden button checked the
    // page stores 0, so an unknown priority survives a visit unchanged.
    f.priority = normal_->GetValue() ? 3 : very_low_->GetValue() ? 1 : low_->GetValue() ? 2 : 0;
    StoreSysGeneral(f, edit_.settings());
    // The page never refuses to be left; the stores raise no objection to the typed values here.
    return true;
  }

 private:
  SystemSheetEdit& edit_;
  std::function<void(bool)> switch_tray_;
  wxTextCtrl *analyses_, *threads_, *minutes_, *home_;
  wxComboBox* format_;
  wxRadioButton *normal_, *low_, *very_low_, *none_;
  wxCheckBox* tray_;
};

// The Remote access page, refilled from the shared edit on every Enter, so it shows whatever the
// last Leave stored.
class CSysAccess : public SheetPage {
 public:
  CSysAccess(wxWindow* parent, SystemSheetEdit& edit) : SheetPage(parent, "CSysAccess"), edit_(edit) {
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(new wxStaticText(this, wxID_ANY,
                                 "Parameters that control access to the Tallyfox service from "
                                 "remote computers."),
                0, wxALL, Gap(this));
    allow_ = new wxCheckBox(this, wxID_ANY, "Allow remote access to the Tallyfox service");
    column->Add(allow_, 0, wxALL, Gap(this));
    auto* group = new wxStaticBoxSizer(wxVERTICAL, this, "Remote access logon information");
    auto* grid = new wxFlexGridSizer(2, Gap(this), Gap(this));
    grid->AddGrowableCol(1);
    name_ = AddEdit(group->GetStaticBox(), grid, "Name:");
    password_ = AddEdit(group->GetStaticBox(), grid, "Password:", wxTE_PASSWORD);
    // As on the General page, one byte is kept for the field's terminator.
    name_->SetMaxLength(kSystemTextSize - 1);
    password_->SetMaxLength(kSystemTextSize - 1);
    group->Add(grid, 0, wxALL | wxEXPAND, Gap(this));
    column->Add(group, 0, wxALL | wxEXPAND, Gap(this));
    SetSizer(column);
    // Name and password follow the box. Focus goes to the name when access is turned on, and back
    // to the box when it is turned off, since the edits it would leave are now disabled.
    allow_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& event) {
      name_->Enable(event.IsChecked());
      password_->Enable(event.IsChecked());
      (event.IsChecked() ? static_cast<wxWindow*>(name_) : allow_)->SetFocus();
    });
  }

  void Enter() override {
    SysAccessFields f = FillSysAccess(edit_.settings());
    name_->ChangeValue(ToWx(f.name));
    password_->ChangeValue(ToWx(f.password));
    allow_->SetValue(f.allow);
    name_->Enable(f.allow);
    password_->Enable(f.allow);
    allow_->SetFocus();
  }

  bool Leave() override {
    // Braced initialisation in member order: allow, then name, then password.
    const SysAccessFields f{allow_->GetValue(), FromWx(name_->GetValue()),
                            FromWx(password_->GetValue())};
    StoreSysAccess(f, edit_.settings());
    return true;
  }

 private:
  SystemSheetEdit& edit_;
  wxCheckBox* allow_;
  wxTextCtrl *name_, *password_;
};

// The Support and About pages: the version line and buttons that open the
// project's addresses.
class CSysLinks : public SheetPage {
 public:
  // With `support` the page adds the mail line and two buttons; both variants end with the main
  // web page button.
  CSysLinks(wxWindow* parent, const wxString& name, bool support) : SheetPage(parent, name) {
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(new wxStaticText(this, wxID_ANY, ToWx(SystemVersionLine())), 0, wxALL, Gap(this) * 2);
    if (support) {
      column->Add(new wxStaticText(this, wxID_ANY,
                                   ToWx("Support questions are answered at " +
                                        std::string(kSupportEmail) + ".")),
                  0, wxALL, Gap(this) * 2);
      AddLink(column, "Tallyfox support web page", [] {
        // The failure message names the same address the button tried to open.
        OpenOrTell(kSupportWebPage, BrowserFailedMessage(kSupportWebPage));
      });
      AddLink(column, "Send e-mail support question", [] {
        // The mail program is reached through a mailto: address built from kSupportEmail.
        OpenOrTell("mailto:" + std::string(kSupportEmail), MailFailedMessage());
      });
    }
    AddLink(column, "Tallyfox main web page",
            [] { OpenOrTell(kMainWebPage, BrowserFailedMessage(kMainWebPage)); });
    SetSizer(column);
  }

 private:
  // The handler keeps its own copy of `open`, so the callback lives as long as the button's
  // binding.
  void AddLink(wxBoxSizer* column, const wxString& label, std::function<void()> open) {
    auto* button = new wxButton(this, wxID_ANY, label);
    button->Bind(wxEVT_BUTTON, [open](wxCommandEvent&) { open(); });
    column->Add(button, 0, wxALL, Gap(this) * 2);
  }
};

}  // namespace

// `edit` is declared before `sheet`, so it outlives the pages, which hold references to it. The
// pages are parented to the book control and added to the sheet, which shows them in the order
// added.
void EditSystemSettings(wxWindow* parent, Installation& installation,
                        const std::function<void(bool)>& switch_tray) {
  SystemSheetEdit edit(installation);
  PageSheet sheet(parent, "System Properties");
  sheet.SetName("CSysProperties");
  wxWindow* book = sheet.GetBookCtrl();
  sheet.AddPage(new CSysGeneral(book, edit, switch_tray), "General options");
  sheet.AddPage(new CSysAccess(book, edit), "Remote access");
  sheet.AddPage(new CSysLinks(book, "CSysSupport", true), "Support");
  sheet.AddPage(new CSysLinks(book, "CSysAbout", false), "About");
  // Without this commit the edit is dropped with the function, leaving the installation's settings
  // as they were.
  if (sheet.Run()) edit.Commit();
}

}  // namespace tf::console
