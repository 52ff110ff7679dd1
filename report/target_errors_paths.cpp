// The sections near the end of a report: the target pages with the search
// phrases that led to them, the server errors and the paths.
#include "platform/draw/utf8.h"
#include "report/page_text.h"
#include "report/query_prefetch.h"
#include "report/regional_format.h"
#include "report/report_builder.h"

namespace tf::report {

// Lists each target page once, with its name, for the range with both ends inclusive. from and to
// come already formatted by sqldate and go between the # signs that mark date literals in Access
// SQL. Pages named '(none)' are left out.
std::string ReportBuilder::TargetPagesSql(const std::string& from, const std::string& to) {
  return "select distinct targetpage, tbldata.name  from tbltargethits, tbldata  where "
         "entrydate >= #" + from + "#  and entrydate <= #" + to +
         "#  and tbldata.itemid = tbltargethits.targetpage and tbldata.name <> '(none)' ";
}

// One page's phrases, at most top of them. sessions sums the hits on the page, tsessions sums
// totalsessions, and sessionhitcount is the first as a percentage of the second: 12 hits in 48
// sessions give 25. Rows come by sessions, then by that share, both descending.
std::string ReportBuilder::TargetPhrasesSql(const std::string& from, const std::string& to,
                                            std::int16_t top, std::int64_t page) {
  return "select  top " + std::to_string(top) +
         " sum(targethits) as sessions,  keywordphrase,  tbldata.name,  "
         "sum(targethits) / sum(totalsessions) * 100 as sessionhitcount,  sum(totalsessions) as "
         "tsessions  from tbltargethits, tbldata  where entrydate >= #" + from +
         "#  and entrydate <= #" + to + "#  and tbldata.itemid = keywordphrase  and targetpage = " +
         std::to_string(page) +
         "  group by tbldata.name, keywordphrase order by sum(targethits) desc, sum(targethits) / "
         "sum(totalsessions) desc";
}

// Reads the pages twice: once to queue every page's phrase query, once more to write a table per
// page. Report_Target_Sub then runs that page's phrase query again on a connection of its own.
// When the range has no pages, nothing at all is written, not even a heading.
void ReportBuilder::Report_Target(const DateRange& range, const RankedSection& section) {
  ProcedureScope procedure(*this, kReportTarget);
  std::string from = sqldate(range.from);
  std::string to = sqldate(range.to);
  std::unique_ptr<db::Connection> database = OpenSiteDatabase();
  db::Recordset pages = ReadRows(*database, TargetPagesSql(from, to));
  if (pages.RecordCount() > 0) {
    if (prefetch_) {
      // Each page's phrases are read ahead while the pages before it are
      // written.
      std::vector<std::string> phrases;
      for (pages.MoveFirst(); !pages.IsEof(); pages.MoveNext()) {
        phrases.push_back(
            TargetPhrasesSql(from, to, section.top, pages.Field("targetpage").ToInt64()));
      }
      // The queued texts come from the same TargetPhrasesSql call, with the same range, top and
      // page that Report_Target_Sub later uses, so each one matches the query run for its page.
      prefetch_->Add(database->path(), std::move(phrases));
    }
    // MoveFirst rewinds the recordset, which the queueing loop left at its end.
    for (pages.MoveFirst(); !pages.IsEof(); pages.MoveNext()) {
      Report_Target_Sub(section, pages.Field("targetpage").ToInt64(),
                        pages.Field("Name").ToString(), range);
    }
  }
}

void ReportBuilder::Report_Target_Sub(const RankedSection& section, std::int64_t page,
                                      const std::string& page_name, const DateRange& range) {
  ProcedureScope procedure(*this, kReportTargetSub);
  // last_steps_.target holds this page's arguments from the start of the call, whether or not the
  // table is finished.
  last_steps_.target = TargetPageTable{section, page, page_name};
  const SiteDisplay& d = display_;
  std::string table = "<table class='box' width=100% border=0 cellspacing=0>";
  table += "<tr bgcolor='#" + d.header_background + "'><td>";
  table += "<font class='stats_header'>Target Page - " + HtmlEscape(page_name) + "</font></td>";
  table += "<td colspan='3' align='right'><a href=\"" + section.help_link +
           "\"><img src='images/question1.gif' border='0' alt='" + HelpAlt() + "'></a></td></tr>";

  std::string from = sqldate(range.from);
  std::string to = sqldate(range.to);
  std::unique_ptr<db::Connection> database = OpenSiteDatabase();
  db::Recordset rs = ReadRows(*database, TargetPhrasesSql(from, to, section.top, page));
  if (rs.RecordCount() > 0) {
    // The position check caps the rows at section.top whatever count the query returns.
    // AbsolutePosition counts from 1, so the first row is odd and takes background1, and the
    // second takes background2.
    for (rs.MoveFirst(); !rs.IsEof() && rs.AbsolutePosition() <= section.top; rs.MoveNext()) {
      const bool even = rs.AbsolutePosition() % 2 == 0;
      table += even ? "<tr bgcolor='" + d.background2 + "'>"
                    : " <tr bgcolor='" + d.background1 + "'>";
      table += "<td><font class='text_normal'>" + HtmlEscape(rs.Field("name").ToString()) +
               "</font></td>";
      table += "<td align=right><font class='text_normal'>" +
               FormatNumber(rs.Field("sessions").ToDouble(), 0) + "</font>";
      // A phrase without sessions has no share (the database gives Null).
      table += "</td><td width=1% align=right><font class='text_normal'>&nbsp;&nbsp;&nbsp;&nbsp;" +
               FormatNumber(rs.Field("sessionhitcount").ToDouble(), 0) + "%</font>";
      table += "</td><td width=1% align=right><font class='text_normal'>&nbsp;&nbsp;&nbsp;&nbsp;" +
               FormatNumber(rs.Field("tsessions").ToDouble(), 0) + "</font>";
      table += "</td></tr>";
    }
  }
  // The trailing <p> parts this page's table from the next page's table.
  table += "</table><p>";
  page_ += table;
}

namespace {

// The heading of the errors and paths tables up to the end of the title cell;
// `anchor_lead` goes before the anchor of a page with section anchors.
std::string RankedHeading(const ReportBuilder& b, const RankedSection& section,
                          const char* anchor_lead) {
  // Leaves the header row open after the title cell, so each caller adds its own right-hand cells
  // and closes the row itself.
  std::string html = "<table class='box' width=100% cellspacing=0>";
  html += "<tr bgcolor='#" + b.display().header_background + "'><td>";
  // The parentheses make the right-hand side a std::string first: anchor_lead is a const char*,
  // and adding two char pointers would not compile.
  if (b.variant().section_anchors) html += anchor_lead + ("<a name='" + section.key + "'>");
  html += "<font class='stats_header'>Top " + std::to_string(section.top) + "&nbsp;" +
          section.title + "</font></td>";
  return html;
}

// The variant picks one of two forms for the border attribute and for the first word of the alt
// text. Every other part of the link is the same in both.
std::string HelpIcon(const ReportBuilder& b, const RankedSection& section) {
  return "<a href=\"" + section.help_link + "\"> <img src='images/question1.gif' " +
         (b.variant().capital_help_alt ? "border='0' alt='Click" : "border=0 alt='click") +
         " here for more information'></a>";
}

}  // namespace

// Groups by item and status code together, so a page with two codes gives two rows, each with its
// own sum of hits. TOP counts such rows, not pages.
std::string ReportBuilder::ErrorsSql(const std::string& from, const std::string& to,
                                     std::int16_t top) {
  return "select top " + std::to_string(top) +
         " a.itemid, sum(a.hits) as sumhits, a.statuscode, " +
         "tbldata.name from tblhitstatus a, tbldata where tbldata.itemid = a.itemid " +
         "and a.entrydate >= #" + from + "# and a.entrydate <= #" + to + "# " +
         "group by a.itemid, tbldata.name, a.statuscode order by sum(a.hits) desc";
}

// The steps are summed per pair of pages first, so that the names join one
// row per pair rather than one per day; the groups and sums are those of the
// plain join.
std::string ReportBuilder::PathsSql(const std::string& from, const std::string& to,
                                    std::int16_t top) {
  return "select top " + std::to_string(top) +
         " a.itemid, sum(a.hits) as sumhits, tbldata.name, " +
         "(select name from tbldata where itemid = a.itemid2) as pathname " +
         "from (select itemid, itemid2, sum(hits) as hits from tblpaths " +
         "where entrydate >= #" + from + "# and entrydate <= #" + to + "# " +
         "group by itemid, itemid2) as a, tbldata where tbldata.itemid = a.itemid " +
         "group by a.itemid, tbldata.name, a.itemid2 order by sum(a.hits) desc";
}

void ReportBuilder::Report_Errors(const DateRange& range, const RankedSection& section) {
  ProcedureScope procedure(*this, kReportErrors);
  // A top of 0 marks the section as not done and writes nothing, not even its heading.
  if (section.top == 0) return procedure.Unfinished();
  OpenRows open = OpenTopQuery(&ErrorsSql, range, section.top);
  // rs refers into open, which keeps the rows alive for the rest of the call.
  db::Recordset& rs = open.rows;
  const SiteDisplay& d = display_;

  std::string table = RankedHeading(*this, section, " ");
  table += "<td align=right nowrap><font class='stats_header'>Error Code</font></td>";
  table += "<td align=right><font class='stats_header'>&nbsp;&nbsp;</font>" +
           HelpIcon(*this, section) + "</td></tr>";
  int counter = 0;
  // An empty result skips MoveFirst. The loop then ends at once on IsEof, and only the heading is
  // written.
  if (rs.RecordCount() > 0) rs.MoveFirst();
  for (; !rs.IsEof() && rs.AbsolutePosition() <= section.top; rs.MoveNext()) {
    ++counter;
    const std::string& colour = counter % 2 == 0 ? d.background2 : d.background1;
    // The name is cut by draw::Utf8CutChars before HtmlEscape runs, so the cut can never split an
    // entity that escaping writes, such as &amp;.
    std::string name(draw::Utf8CutChars(rs.Field("Name").ToString(), kNameLengthLimit));
    table += "<tr bgcolor=" + colour + "><td><font class='text_normal'>" + HtmlEscape(name) +
             "</font></td>";
    table += "<td align=right><font class='text_normal'>" +
             HtmlEscape(rs.Field("StatusCode").ToString()) + "</font></td>";
    table += "<td align=right><font class='text_normal'>" +
             FormatNumber(rs.Field("SumHits").ToDouble(), 0) + "</font></td></tr>";
  }
  page_ += table + "</table>";
}

void ReportBuilder::Paths_Info(const DateRange& range, const RankedSection& section) {
  ProcedureScope procedure(*this, kPathsInfo);
  if (section.top == 0) return procedure.Unfinished();
  OpenRows open = OpenTopQuery(&PathsSql, range, section.top);
  db::Recordset& rs = open.rows;
  const SiteDisplay& d = display_;

  std::string table = RankedHeading(*this, section, "");
  // With section anchors, the right header cell also shows section.header. Without them, it holds
  // only the help icon.
  if (variant().section_anchors) {
    table += "<td align='right'><font class='stats_header'>" + section.header + "</font>";
  } else {
    table += "<td align=right>";
  }
  table += HelpIcon(*this, section) + "</td></tr>";
  int counter = 0;
  if (rs.RecordCount() > 0) {
    // No position cap here: the number of rows rests on the TOP clause of PathsSql alone.
    for (rs.MoveFirst(); !rs.IsEof(); rs.MoveNext()) {
      ++counter;
      // Each result row becomes two table rows of the same colour: the first page with its hits,
      // then the second page indented under it with an empty hits cell.
      const std::string row =
          "<tr bgcolor=" + (counter % 2 == 0 ? d.background2 : d.background1) + ">";
      table += row + "<td><font class='text_normal_bold'>" +
               HtmlEscape(rs.Field("Name").ToString()) + "</font></td>";
      table += "<td align=right><font class='text_normal'>" +
               FormatNumber(rs.Field("SumHits").ToDouble(), 0) + "</font></td></tr>";
      table += row + "<td><font class='text_normal_bold'>&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;" +
               HtmlEscape(rs.Field("pathname").ToString()) + "</font></td>";
      table += "<td align=right><font class='text_normal'>&nbsp;</font></td></tr>";
    }
  }
  page_ += table + "</table>";
}

}  // namespace tf::report
