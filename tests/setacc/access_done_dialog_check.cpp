// The closing dialog on its own, first with a web folder and then without
// one. Before each is shown, what it says is written to standard error, a
// line per control in order ("text: ", "field: ", "button: "), with
// " (clipped)" after a control smaller than it needs; Return closes each.
#include <wx/app.h>
#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cstdio>
#include <string>

#include "desktop/wx_text.h"
#include "setacc/access_done_dialog.h"

namespace {

using tf::desktop::FromWx;

std::string OnOneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n') c = ' ';
  }
  return text;
}

std::string Describe(wxWindow* control) {
  if (auto* text = wxDynamicCast(control, wxStaticText)) {
    return "text: " + OnOneLine(FromWx(text->GetLabel()));
  }
  if (auto* field = wxDynamicCast(control, wxTextCtrl)) {
    return "field: " + FromWx(field->GetValue());
  }
  if (auto* button = wxDynamicCast(control, wxButton)) {
    return "button: " + FromWx(button->GetLabel());
  }
  return "other";
}

void WriteWhatItSays(wxWindow* dialog) {
  for (wxWindow* control : dialog->GetChildren()) {
    std::string line = Describe(control);
    const wxSize size = control->GetSize(), needed = control->GetBestSize();
    if (size.x < needed.x || size.y < needed.y) line += " (clipped)";
    std::fprintf(stderr, "%s\n", line.c_str());
  }
  std::fflush(stderr);
}

class CheckApp : public wxApp {
 public:
  int OnRun() override {
    for (const char* web_folder : {"/srv/www/tallyfox", ""}) {
      tf::setacc::AccessDoneDialog dialog(nullptr, web_folder);
      WriteWhatItSays(&dialog);
      dialog.ShowModal();
    }
    return 0;
  }
};

}  // namespace

wxIMPLEMENT_APP(CheckApp);
