// The closing dialog after every grant succeeded: where the web files are,
// or where to name them when no web folder was given.
#pragma once

#include <wx/dialog.h>

#include <string>

namespace tf::setacc {

class AccessDoneDialog : public wxDialog {
 public:
  AccessDoneDialog(wxWindow* parent, const std::string& web_folder);
};

}  // namespace tf::setacc
