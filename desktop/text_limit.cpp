#include "desktop/text_limit.h"

#include <wx/textctrl.h>
#include <wx/utils.h>

#include <algorithm>
#include <string>

#include "desktop/wx_text.h"
#include "engine/common/text.h"

namespace tf::desktop {

void LimitTextBytes(wxTextCtrl& edit, std::size_t bytes) {
  // Characters are at least a byte each: the edit stops typing at once for
  // a text of single bytes, and the check below catches wider characters.
  edit.SetMaxLength(static_cast<unsigned long>(bytes));
  edit.Bind(wxEVT_TEXT, [&edit, bytes](wxCommandEvent& event) {
    event.Skip();
    const std::string text = FromWx(edit.GetValue());
    if (text.size() <= bytes) return;
    const long at = edit.GetInsertionPoint();
    const wxString kept = ToWx(CutUtf8(text, bytes));
    edit.ChangeValue(kept);
    edit.SetInsertionPoint(std::min<long>(at, static_cast<long>(kept.length())));
    wxBell();
  });
}

}  // namespace tf::desktop
