/*
 * Builds the tabbed property sheets and runs long work behind a progress window. PageSheet is a
 * wxPropertySheetDialog whose pages are SheetPage panels: a page is asked to Leave before the tab
 * or the dialog lets go of it, and a page is entered and marked shown when it becomes active.
 * RunWithProgress moves work onto a worker thread while the other windows are disabled but still
 * repainted. AddSitePages fills a sheet with the site pages in tab order, and EditSite runs that
 * sheet. EditSite passes on a changed schedule only after the sheet ends with OK.
 */
#include "console/site_sheet.h"

#include <atomic>
#include <thread>

#include <wx/app.h>
#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include "console/site_collect_pages_wx.h"
#include "console/site_ftp_page_wx.h"
#include "console/site_info_pages_wx.h"
#include "console/site_run_pages_wx.h"
#include "console/site_sheet_edit.h"
#include "desktop/wx_text.h"

namespace tf::console {

// The name is the panel's window name; the tab caption is given separately by PageSheet::AddPage.
SheetPage::SheetPage(wxWindow* parent, const wxString& name)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, name) {}

// Each call fills two cells, the label and then the edit, so the grid needs two columns for the
// pairs to line up; the edit starts 300 DIP wide and stretches with its column.
wxTextCtrl* SheetPage::AddEdit(wxWindow* parent, wxFlexGridSizer* grid, const wxString& label,
                               long style) {
  grid->Add(new wxStaticText(parent, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
  auto* edit = new wxTextCtrl(parent, wxID_ANY, "", wxDefaultPosition,
                              wxSize(FromDIP(300), -1), style);
  grid->Add(edit, 1, wxEXPAND);
  return edit;
}

PageSheet::PageSheet(wxWindow* parent, const wxString& caption) {
  Create(parent, wxID_ANY, caption, wxDefaultPosition, wxDefaultSize,
         wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
  CreateButtons(wxOK | wxCANCEL);
  GetBookCtrl()->Bind(wxEVT_BOOKCTRL_PAGE_CHANGING, &PageSheet::OnPageChanging, this);
  GetBookCtrl()->Bind(wxEVT_BOOKCTRL_PAGE_CHANGED, &PageSheet::OnPageChanged, this);
  // Bound handlers run before the dialog's own OK handling, and OnOk does not skip the event, so
  // only OnOk decides whether the sheet closes.
  Bind(wxEVT_BUTTON, &PageSheet::OnOk, this, wxID_OK);
  // Ctrl+PageDown and Ctrl+PageUp turn the pages wherever the focus is (a
  // list on a page would keep them for itself).
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
    int key = event.GetKeyCode();
    if (event.GetModifiers() == wxMOD_CONTROL && (key == WXK_PAGEDOWN || key == WXK_PAGEUP)) {
      GetBookCtrl()->AdvanceSelection(key == WXK_PAGEDOWN);
      return;
    }
    // Every other key goes on to the focused control.
    event.Skip();
  });
}

void PageSheet::AddPage(SheetPage* page, const wxString& caption) {
  GetBookCtrl()->AddPage(page, caption);
}

SheetPage* PageSheet::ActivePage() {
  return static_cast<SheetPage*>(GetBookCtrl()->GetCurrentPage());
}

bool PageSheet::Run() {
  LayoutDialog();
  GetBookCtrl()->SetSelection(0);
  // Page 0 is marked shown and entered here, so that it is filled and its Leave is asked before
  // another page or OK takes over.
  if (SheetPage* page = ActivePage()) {
    page->set_shown();
    page->Enter();
  }
  return ShowModal() == wxID_OK;
}

void PageSheet::OnPageChanging(wxBookCtrlEvent& event) {
  // Book events from controls nested inside a page also reach this handler; only the sheet's own
  // book is handled here.
  if (event.GetEventObject() != GetBookCtrl()) return event.Skip();
  SheetPage* page = ActivePage();
  // A page that was never shown has filled nothing, so it is not asked; Leave returning true lets
  // the change go ahead.
  if (page == nullptr || !page->shown() || page->Leave()) return;
  event.Veto();
  // A box shown while the page was being left lets the tab strip move on
  // all the same: the refusing page is put back once the change is over.
  const int refusing = event.GetOldSelection();
  CallAfter([this, refusing] {
    // ChangeSelection sends no change events, so putting the page back does not enter it again or
    // ask it to leave.
    if (GetBookCtrl()->GetSelection() != refusing) GetBookCtrl()->ChangeSelection(refusing);
  });
}

void PageSheet::OnPageChanged(wxBookCtrlEvent& event) {
  if (event.GetEventObject() != GetBookCtrl()) return event.Skip();
  if (SheetPage* page = ActivePage()) {
    // The page is marked shown before Enter, so a later change or OK asks it to Leave.
    page->set_shown();
    page->Enter();
  }
}

void PageSheet::OnOk(wxCommandEvent&) {
  SheetPage* page = ActivePage();
  // Only the active page is checked here, because each page that was left earlier already passed
  // its own Leave.
  if (page != nullptr && page->shown() && !page->Leave()) return;
  EndModal(wxID_OK);
}

namespace {

// Runs the work on a worker while the windows other than `progress` take no
// input, repainting them meanwhile.
void RunWithoutInput(wxWindow* progress, const std::function<void()>& work) {
  // The disabler turns off every window except `progress` until this function returns.
  wxWindowDisabler no_input(progress);
  wxBusyCursor wait;
  std::atomic<bool> done{false};
  // The lambda captures `done` and `work` by reference, which holds because join runs before they
  // go out of scope.
  std::thread worker([&] {
    work();
    done = true;
    // This wakes the event loop so the wait below sees `done` without lingering idle.
    wxWakeUpIdle();
  });
  while (!done) {
    // Yield(true) handles pending events, paints among them, and does not recurse if a yield is
    // already running; the 20 ms sleep keeps the loop from spinning.
    wxTheApp->Yield(true);
    wxMilliSleep(20);
  }
  worker.join();
}

}  // namespace

void RunWithProgress(wxWindow* progress, const std::function<void()>& work) {
  // Disabled windows lose the keyboard focus; it goes back where it was.
  wxWeakRef<wxWindow> focus(wxWindow::FindFocus());
  progress->Show();
  // Update paints the progress window at once, before the work starts.
  progress->Update();
  RunWithoutInput(progress, work);
  progress->Hide();
  if (focus) focus->SetFocus();
}

void AddSitePages(PageSheet& sheet, SiteSheetEdit& edit, bool new_site,
                  const std::function<void()>& forget_seen_hour) {
  wxWindow* book = sheet.GetBookCtrl();
  CSite& site = edit.site();
  AddSiteInfoPages(sheet, edit, new_site);
  sheet.AddPage(MakeFtpPage(book, site), "Log file download");
  sheet.AddPage(MakeProcessingPage(book, site), "Processing");
  sheet.AddPage(MakeReportsPage(book, site), "Reports");
  // The Schedule page gets `forget_seen_hour` as it is; EditSite passes a callback that only
  // records the change.
  sheet.AddPage(MakeSchedulePage(book, site, forget_seen_hour), "Schedule");
  sheet.AddPage(MakeVisitorsPage(book, site), "Visitors && Paths");
  sheet.AddPage(MakeTargetsPage(book, site), "Target pages");
  sheet.AddPage(MakeErrorsPage(book, site), "Error && Status");
  sheet.AddPage(MakeDatesPage(book, edit), "Dates");
  sheet.AddPage(MakeLastRunPage(book, site), "Last run");
}

bool EditSite(wxWindow* parent, SiteSheetEdit& edit, const std::string& caption, bool new_site,
              const ScheduleChanged& schedule_changed) {
  PageSheet sheet(parent, desktop::ToWx(caption));
  sheet.SetName("CSiteEdit");
  bool schedule_changed_here = false;
  // The flag is read only after the sheet ends, so a changed schedule is reported once, and only
  // on OK.
  AddSitePages(sheet, edit, new_site, [&schedule_changed_here] { schedule_changed_here = true; });
  const bool ok = sheet.Run();
  // `schedule_changed` may be an empty function and is then not called.
  if (ok && schedule_changed_here && schedule_changed) schedule_changed(edit.site());
  return ok;
}

}  // namespace tf::console
