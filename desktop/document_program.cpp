#include "desktop/document_program.h"

#include <wx/filename.h>
#include <wx/log.h>
#include <wx/mimetype.h>

#include <memory>

#include "desktop/wx_text.h"

namespace tf::desktop {

bool HasProgramToOpen(const std::string& path) {
  wxLogNull quiet;  // an unknown kind of file is no error here
  const wxString file = ToWx(path);
  std::unique_ptr<wxFileType> type(
      wxTheMimeTypesManager->GetFileTypeFromExtension(wxFileName(file).GetExt()));
  wxString command;
  return type && type->GetOpenCommand(&command, wxFileType::MessageParameters(file));
}

}  // namespace tf::desktop
