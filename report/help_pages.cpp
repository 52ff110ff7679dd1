// The help pages: one static page per topic of the installed system
// template, written into the report's help folder. The texts are the
// install's own HTML and go in unchanged.
#include "engine/common/path.h"
#include "report/page_text.h"
#include "report/report_builder.h"

namespace tf::report {

// Reads every help row from the install's template database and writes one page per row through
// WriteHelpPage.
void ReportBuilder::WriteHelpFiles() {
  ProcedureScope procedure(*this, kWriteHelpFiles);
  db::Connection database;
  // The install's own template: read as it is, the user may not write there.
  database.OpenReadOnly(JoinPath(places_.home_folder, "SystemTemplate.mdb"));
  db::Recordset rs = ReadRows(database, "select id, helpname, helptext  from tblhelpfiles ");
  // An empty table skips the moves and writes no page.
  if (rs.RecordCount() != 0) {
    // Moving to the last row before RecordCount, then back to the first, makes the count cover
    // every row before the loop uses it.
    rs.MoveLast();
    int count = rs.RecordCount();
    rs.MoveFirst();
    for (int i = 0; i < count; ++i) {
      std::string helptext = rs.Field("helptext").ToString();
      std::string helpname = rs.Field("helpname").ToString();
      std::int32_t id = rs.Field("id").ToInt32();
      // A page that throws ends the loop; the pages written before it stay.
      WriteHelpPage(id, helpname, helptext);
      rs.MoveNext();
    }
  }
}

// The name goes into both the title and the banner; the reserve covers about 1500 bytes of fixed
// markup plus those two copies and the text.
std::string HelpPageHtml(const std::string& helpname, const std::string& helptext) {
  std::string page;
  page.reserve(1500 + helpname.size() * 2 + helptext.size());
  page += "<html> <head> <title>Tallyfox - " + helpname + "</title> ";
  page += "<body topmargin='0' bottommargin='0' leftmargin='0' rightmargin='0'> ";
  page +=
      "<table border='0' width='100%' height='100%' align='center' cellspacing='0' "
      "cellpadding='4'> <tr> ";
  page += "<td bgcolor='304273' align='right'> ";
  page += "<table cellspacing='0' cellpadding='0' width='100%' border='0'> <tr> ";
  page += "<td width='125' valign='bottom'> ";
  page += "<font color='white' style='font-family:arial;font-size:14px'> ";
  page += "<i>Tallyfox Help File</i> </td> <td align='right'> ";
  page += "<font color='white' style='font-family:arial;font-size:28px'> ";
  page += helpname + "</td> </tr> </table> </td> </tr> ";
  page += "<tr> <td bgcolor='black'><img src='trans.gif' height='1' width='0'></td> </tr> ";
  page += "<tr height='100%'> <td bgcolor='E0E0EE' valign='top'> " + helptext + "</td> </tr> ";
  page += "</table> </body> </html> ";
  page += "\r\n";
  return page;
}

void ReportBuilder::WriteHelpPage(std::int32_t id, const std::string& helpname,
                                  const std::string& helptext) {
  ProcedureScope procedure(*this, kWriteHelpPage);
  // The file is named after the row id, so id 7 becomes help/7.html under the output folder; the
  // help folder must already exist, since the stream does not create it.
  WriteWholeFile(JoinPath(JoinPath(places_.output_folder, "help"), std::to_string(id) + ".html"),
                 HelpPageHtml(helpname, helptext), places_.made_for);
}

}  // namespace tf::report
