/*
 * Builds a dialog of three wrapped paragraphs, then the web folder in a read-only field that can
 * be selected but not edited, or a sentence in its place, and an OK button.
 */
#include "setacc/access_done_dialog.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "setacc/set_access.h"
#include "desktop/wx_text.h"

namespace tf::setacc {

using desktop::ToWx;

namespace {

// The same width wraps every paragraph and sizes the folder field, so the two line up.
constexpr int kTextWidth = 440;

wxStaticText* WrappedText(wxWindow* parent, std::string_view text) {
  auto* label = new wxStaticText(parent, wxID_ANY, ToWx(text));
  label->Wrap(kTextWidth);
  return label;
}

}  // namespace

AccessDoneDialog::AccessDoneDialog(wxWindow* parent, const std::string& web_folder)
    : wxDialog(parent, wxID_ANY, ToWx(kDoneCaption)) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  for (std::string_view text : {kDoneText1, kDoneText2, kDoneText3}) {
    top->Add(WrappedText(this, text), 0, wxLEFT | wxRIGHT | wxTOP, 10);
  }
  if (web_folder.empty()) {
    // A field would clip the sentence; the user has nothing to copy here.
    top->Add(WrappedText(this, NoWebFolderText()), 0, wxALL, 10);
  } else {
    auto* folder = new wxTextCtrl(this, wxID_ANY, ToWx(web_folder), wxDefaultPosition,
                                  wxSize(kTextWidth, -1), wxTE_READONLY);
    top->Add(folder, 0, wxEXPAND | wxALL, 10);
  }
  auto* ok = new wxButton(this, wxID_OK, "OK");
  ok->SetDefault();
  // The button is both default and focused, so Enter closes the dialog with wxID_OK.
  ok->SetFocus();
  top->Add(ok, 0, wxALIGN_CENTRE | wxBOTTOM, 10);
  // Sizes the dialog to fit the sizer's content, then centres it.
  SetSizerAndFit(top);
  Centre();
}

}  // namespace tf::setacc
