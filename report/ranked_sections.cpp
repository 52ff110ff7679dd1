// The ranked sections: the top N items of one category range (with a pie
// chart for some), and the visiting domains.
#include "platform/draw/utf8.h"
#include "report/page_text.h"
#include "report/regional_format.h"
#include "report/report_builder.h"

namespace tf::report {
namespace {

// A name as a ranked table shows it: cut to the limit with "..." after it,
// then escaped, since names come from logs and reverse lookups.
std::string ShownName(const std::string& name, int limit) {
  if (draw::Utf8Length(name) < static_cast<std::size_t>(limit)) return HtmlEscape(name);
  return HtmlEscape(draw::Utf8CutChars(name, static_cast<std::size_t>(limit))) + "...";
}

constexpr const char* kOptionalCell =
    "</td><td align='right'><font class='text_normal'>&nbsp;&nbsp;&nbsp;&nbsp;";
constexpr const char* kShareCells =
    "</td><td width='1%'><font class='text_normal'>&nbsp;&nbsp;&nbsp;&nbsp;</font></td><td "
    "width='1%' align=right>";

// The sum of a column over every row of the recordset.
double ColumnTotal(db::Recordset& rs, const char* column) {
  double total = 0;
  if (rs.RecordCount() > 0) {
    for (rs.MoveFirst(); !rs.IsEof(); rs.MoveNext()) total += rs.Field(column).ToDouble();
  }
  return total;
}

}  // namespace

// The day rows are summed per item first, and only then given their names:
// grouping the many day rows by item and name moved every name along with
// them. An item has one name, so the groups and their sums are the same.
std::string ReportBuilder::RankedItemsSql(const std::string& from, const std::string& to,
                                          std::int16_t top, const std::string& top_column,
                                          CategoryRange categories) {
  const std::string n = std::to_string(top);
  const std::string per_item =
      "(select itemid, sum(hits) as hits, sum(bytes) as bytes, "
      "sum(sessioncount) as sessioncount, sum(viewtime) as viewtime, sum(" +
      top_column + ") as other from tblday where" + EntryDaysIn("tblday", from, to, true) +
      " and category >= " + std::to_string(categories.low) +
      " and category <= " + std::to_string(categories.high) +
      " group by itemid) as items";
  return "select  top " + n + " items.itemid, " + " sum(items.hits) as sumhits, " +
         " sum(items.bytes) as sumbytes, " + " sum(items.sessioncount) as sumsessioncount, " +
         " sum(items.viewtime) as sumsessiontime, " +
         " sum(items.viewtime) / sum(items.sessioncount) as avgsessiontime, " +
         " sum(items.other) as sumother, " + " tbldata.name " + " from " + per_item +
         ", tbldata " + " where tbldata.itemid = items.itemid " +
         " group by items.itemid, tbldata.name " + " order by sum(items.other) desc ";
}

std::string ReportBuilder::RankedItemsHeading(const RankedSection& section) const {
  const std::string n = std::to_string(section.top);
  std::string table = "<table class='box' width=100% cellspacing=0>";
  table += "<tr bgcolor='#" + display_.header_background + "'>";
  table += "<td><font class='stats_header'>Top " + n + "&nbsp;" + section.title + "</font>";
  table += "</td><td align='right'><font class='stats_header'>" + section.header + "</font></td>";
  auto heading = [&table](const char* title) {
    table += "<td nowrap width='5%' align='right'><font class='stats_header'>&nbsp;&nbsp; ";
    table += title;
    table += " </font></td>";
  };
  if (section.columns & kSessionsColumn) heading("Sessions");
  if (section.columns & kAvgViewTimeColumn) heading("Avg View Time");
  table += "<td colspan=4 align=right> ";
  if (section.columns & kBytesColumn) table += "<font class='stats_header'>Bytes ";
  table += "<a href=\"" + section.help_link +
           "\"> <img src='images/question1.gif' border='0' alt='Click here for more "
           "information'></a></td></tr>";
  return table;
}

// The row of the recordset's current item; when the section has a pie and
// the item is among the first four, also its slice.
std::string ReportBuilder::RankedItemRow(db::Recordset& rs, const RankedSection& section,
                                         double total, std::vector<PieSlice>* pie) {
  const int p = rs.AbsolutePosition();
  const std::string name = rs.Field("Name").ToString();
  const double other = rs.Field("sumother").ToDouble();
  const double value = section.top_column == "hits" ? rs.Field("SumHits").ToDouble() : other;
  const std::string percent = FormatNumber(other / total * 100, 0);
  const SiteDisplay& d = display_;
  std::string row = "<tr bgcolor='" + (p % 2 == 0 ? d.background2 : d.background1) + "'>";
  row += "<td><font class='text_normal'>" + ShownName(name, kNameLengthLimit) + "</font>";
  row += "</td><td align=right><font class='text_normal'>" + FormatNumber(value, 0);
  if (pie && p <= 4) {
    Chart("Pie3dSetSliceColor", {palette_.series[p], com::Variant::I4(p)});
    Chart("Pie3dSetSliceValue", {com::Variant(value), com::Variant::I4(p)});
    if (pie->size() < static_cast<std::size_t>(p + 1)) pie->resize(p + 1);
    (*pie)[p] = {name, percent + "%", palette_.series[p].ToString()};
  }
  row += "</font>";
  double sessions = rs.Field("sumsessioncount").ToDouble();
  if (section.columns & kSessionsColumn) row += kOptionalCell + FormatNumber(sessions, 0);
  if (section.columns & kAvgViewTimeColumn) {
    double average = sessions > 0 ? rs.Field("avgsessiontime").ToDouble() : 0;
    row += kOptionalCell + FormatNumber(average, 0);
  }
  row += std::string(kShareCells) + " <font class='text_normal'>" + percent + "%</font>";
  if (section.columns & kBytesColumn) {
    row += std::string(kShareCells) + "<font class='text_normal'>" +
           FormatNumber(rs.Field("SumBytes").ToDouble(), 0) + "</font>";
  }
  row += "</td></tr>";
  return row;
}

// Finishes the pie with its legend of the slices.
void ReportBuilder::FinishRankedPie(const std::string& title, const std::vector<PieSlice>& slices) {
  auto i2 = [](int value) { return com::Variant::I2(static_cast<std::int16_t>(value)); };
  Chart("Pie3dFinish", {i2(0)});
  Chart("SetFont", {"arial", i2(14), palette_.black, i2(0), i2(0), i2(0)});
  Chart("LegendBegin", {com::Variant(kChartWidth * 0.55), com::Variant(kPieChartHeight * 0.75),
                        i2(0), i2(1), i2(3), i2(13)});
  for (int column = 0; column < 3; ++column) {
    Chart("LegendSetColumn", {i2(column), i2(0), i2(0), i2(0)});
  }
  Chart("LegendSetItemTextSpan", {title, i2(0), i2(0), i2(3), i2(2)});
  for (std::size_t i = 0; i < slices.size(); ++i) {
    const int row = static_cast<int>(i) + 1;
    Chart("LegendSetItemText", {slices[i].name, i2(row), i2(1)});
    Chart("LegendSetItemText", {slices[i].percent, i2(row), i2(2)});
    Chart("LegendSetColorKey", {slices[i].colour, i2(row), i2(0)});
  }
  Chart("LegendFinish", {i2(0)});
  FinishChart();
}

void ReportBuilder::Referring_Info(const DateRange& range, const RankedSection& section) {
  ProcedureScope procedure(*this, kReferringInfo);
  if (section.top == 0) return procedure.Unfinished();
  const bool pie = !section.chart_file.empty();
  if (pie) Chart_Initiate({section.chart_file, section.title, true, "", "", ""});
  StepDone();

  std::unique_ptr<db::Connection> database = OpenSiteDatabase();
  const std::string from = sqldate(range.from);
  const std::string to = sqldate(range.to);
  db::Recordset rs = ReadRows(*database, RankedItemsSql(from, to, section.top,
                                                        section.top_column, section.categories));
  const double total = ColumnTotal(rs, "sumother");
  std::string table = RankedItemsHeading(section);
  std::string anchor = "<a name='" + section.key + "'>";

  std::vector<PieSlice> slices;
  if (rs.RecordCount() > 0) rs.MoveFirst();
  StepDone();
  if (total > 0) {
    for (; !rs.IsEof() && rs.AbsolutePosition() <= section.top; rs.MoveNext()) {
      table += RankedItemRow(rs, section, total, pie ? &slices : nullptr);
    }
  }

  StepDone();
  if (pie) {
    FinishRankedPie(section.title, slices);
    anchor += "<tr><td colspan=10><center><img src='" + PictureSource(section.chart_file) +
              "'></center></td></tr>";
  }
  page_ += anchor + table + "</table>";
}

std::string ReportBuilder::DomainsSql(const std::string& from, const std::string& to,
                                      std::int16_t top) {
  const std::string n = std::to_string(top);
  // Each address's hits are summed first, from the visitors' address index,
  // so that only one row per address (not per visit) is grouped by name.
  // The addresses are unique in tbldomains: the sums are those of the join.
  // The cross join keeps the addresses outside: on a short range the
  // planner would otherwise walk the visits by date, reading each visit's
  // row and sorting them all by address.
  return "select  top " + n + " sum(addresses.addresshits) as sumhits, " +
                    " addresses.domainname " +
                    " from (select tbldomains.domainname, sum(tblvisitors.hits) as addresshits " +
                    " from tbldomains cross join tblvisitors " +
                    " where entrydate >= #" + from + "# " +
                    " and entrydate <= #" + to + "# " +
                    " and tbldomains.ipaddress = tblvisitors.ipaddress " +
                    " group by tbldomains.ipaddress) as addresses " +
                    " group by addresses.domainname " +
                    " order by sum(addresses.addresshits) desc ";
}

void ReportBuilder::Report_Domains(const DateRange& range, const RankedSection& section) {
  ProcedureScope procedure(*this, kReportDomains);
  if (section.top == 0) return procedure.Unfinished();
  const std::string n = std::to_string(section.top);
  OpenRows open = OpenTopQuery(&DomainsSql, range, section.top);
  db::Recordset& rs = open.rows;
  const double total = ColumnTotal(rs, "SumHits");
  const SiteDisplay& d = display_;

  std::string table = "<table class='box' width=100% cellspacing=0>";
  table += "<tr bgcolor='#" + d.header_background + "'><td>";
  if (variant().section_anchors) table += "<a name='" + section.key + "'>";
  table += "<font class='stats_header'>Top " + n + "&nbsp;" + section.title + "</font></td>";
  if (variant().section_anchors) {
    table += "<td align='right'><font class='stats_header'>" + section.header +
             "</font></td><td colspan='2' align='right'>";
  } else {
    table += "<td colspan='3' align='right'>";
  }
  table += "<a href=\"" + section.help_link +
           "\"><img src='images/question1.gif' border='0' alt='" + HelpAlt() + "'></a></td></tr>";

  if (rs.RecordCount() > 0) rs.MoveFirst();
  for (; !rs.IsEof() && rs.AbsolutePosition() <= section.top; rs.MoveNext()) {
    const int p = rs.AbsolutePosition();
    const double hits = rs.Field("SumHits").ToDouble();
    table += "<tr bgcolor='" + (p % 2 == 0 ? d.background2 : d.background1) + "'>";
    table += "<td><font class='text_normal'>" +
             ShownName(rs.Field("DomainName").ToString(), kNameLengthLimit) + "</font></td>";
    table += "<td align=right><font class='text_normal'>" +
             FormatNumber(hits, variant().whole_domain_hits ? 0 : 2) + "</font>";
    // Rows whose hits add up to 0 have no share of anything.
    double share = total != 0 ? hits / total * 100 : 0;
    table += std::string(kShareCells) + " <font class='text_normal'>" + FormatNumber(share, 0) +
             "%</font>";
    table += "</td></tr>";
  }
  page_ += table + "</table>";
}

}  // namespace tf::report
