/*
 * Builds the two small one-line progress dialogs and fills or reads the date-format combo boxes.
 * Both dialogs are laid out by ShowOneLine: the text is fitted to 480 DIPs, padded by 16 DIPs,
 * sized to its content and centred on the parent. Each combo entry carries its integer format
 * value as client data, and GetDateFormatCombo reads that value back from the selected entry.
 */
#include "console/progress_dialogs.h"

#include <wx/combobox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/date_formats.h"
#include "desktop/bitmaps.h"
#include "desktop/wx_text.h"
#include "engine/site/site.h"

namespace tf::console {

namespace {

// A line that a long site name would make wider than the screen ends in
// "..." instead.
constexpr int kWidestLine = 480;

void ShowOneLine(wxDialog& dialog, const std::string& text) {
  auto* column = new wxBoxSizer(wxVERTICAL);
  const std::string line =
      desktop::FitTextToWidth(dialog, dialog.FromDIP(kWidestLine), text, text.size() + 1);
  column->Add(new wxStaticText(&dialog, wxID_ANY, desktop::ToWx(line)), 0, wxALL,
              dialog.FromDIP(16));
  // The dialog is sized to the one line before it is centred, so the centring uses its final size.
  dialog.SetSizerAndFit(column);
  dialog.CentreOnParent();
}

}  // namespace

CReportProgressDlg::CReportProgressDlg(const CSite& site, wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Tallyfox") {
  ShowOneLine(*this, "Generating reports for " + site.ProjectName);
}

CResetProgressDlg::CResetProgressDlg(wxWindow* parent) : wxDialog(parent, wxID_ANY, "Tallyfox") {
  ShowOneLine(*this, "Resetting all statistics for the site...");
}

void FillDateFormatCombo(wxComboBox& combo, int value, bool sorted) {
  combo.Clear();
  const std::vector<DateFormatName> entries = DateFormatEntries(sorted);
  for (const DateFormatName& entry : entries) {
    // The value itself is stored in the client-data pointer through intptr_t; no memory is
    // allocated, and GetDateFormatCombo casts it back.
    combo.Append(desktop::ToWx(entry.text),
                 reinterpret_cast<void*>(static_cast<std::intptr_t>(entry.value)));
  }
  combo.SetSelection(DateFormatIndex(entries, value));
}

int GetDateFormatCombo(const wxComboBox& combo, int fallback) {
  int selected = combo.GetSelection();
  // No selection (-1) or an index beyond the entries gives the fallback.
  if (selected < 0 || selected >= static_cast<int>(combo.GetCount())) return fallback;
  return static_cast<int>(reinterpret_cast<std::intptr_t>(combo.GetClientData(selected)));
}

}  // namespace tf::console
