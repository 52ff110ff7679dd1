// The Top-N counts of a report: the number of rows each ranked section shows.
#include "engine/common/path.h"
#include "report/page_text.h"
#include "report/report_builder.h"

namespace tf::report {

void ReportBuilder::GetProjectInfoBrief() {
  ProcedureScope procedure(*this, kGetProjectInfoBrief);
  if (variant().brief_reads_domain) {
    // The site's own domain; a site without the setting shows none.
    std::unique_ptr<db::Connection> site = OpenSiteDatabase();
    db::Recordset domain = ReadRows(
        *site, "select name, stringvalue from tblsettingsstring where name = 'domainname'");
    display_.domain_name.clear();
    if (domain.RecordCount() > 0) {
      domain.MoveFirst();
      if (!domain.Field("stringvalue").is_null()) {
        display_.domain_name = domain.Field("stringvalue").ToString();
      }
    }
  }
  // The flag lives where the viewer's options write it: the projects
  // database. Without a row it keeps its value.
  const std::string projects = JoinPath(places_.data_folder, "Tallyfox.mdb");
  {
    db::Connection database;
    database.Open(projects);
    db::Recordset flag = database.OpenRecordset(
        "select name, integervalue  from tblsettingsinteger where name like "
        "'GlobalTopSettings'");
    if (flag.RecordCount() > 0) {
      flag.MoveFirst();
      top_n_.global_flag = ToInt16(flag.Field("integervalue"));
    }
  }

  std::unique_ptr<db::Connection> counts;
  if (top_n_.global_flag == 1) {
    counts = std::make_unique<db::Connection>();
    counts->Open(projects);
  } else {
    counts = OpenSiteDatabase();
  }
  db::Recordset rs = ReadRows(
      *counts, "select name, integervalue  from tblsettingsinteger where name like 'Top*'");
  for (int i = 0; i < kTopNEntries; ++i) {
    top_n_.entries[i].count = i == kTopNEntries - 1 ? "10" : "20";
  }
  if (rs.RecordCount() > 0) {
    rs.MoveLast();
    int count = rs.RecordCount();
    rs.MoveFirst();
    for (int row = 0; row < count; ++row, rs.MoveNext()) {
      std::string name = rs.Field("name").ToString();
      for (TopNEntry& entry : top_n_.entries) {
        if (entry.name != name) continue;
        entry.count = rs.Field("integervalue").ToString();
        break;
      }
    }
  }
}

}  // namespace tf::report
