// The frame of the page: display settings, fixed tables, the style sheet
// and generated rules, the page head, the file, and the two text formatters.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/common/files.h"
#include "engine/common/path.h"
#include "report/page_text.h"
#include "report/regional_format.h"
#include "report/report_builder.h"

namespace tf::report {

// Truncates and rewrites the whole file, throwing ReportError when it cannot be opened or when the
// write or close fails; in the group case ShareWithGroup runs after the open and before any text
// is written.
void WriteWholeFile(const std::string& path, const std::string& text, MadeFor made_for) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw ReportError("Cannot write " + path);
  if (made_for == MadeFor::kGroup) ShareWithGroup(path);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  // Checked after close, so a failed flush of buffered text is reported too.
  if (!out) throw ReportError("Cannot write " + path);
}

// Loads the display settings from the site database: text rows give the domain name and the
// colours, and integer rows give the two text sizes. Settings with no row keep their earlier
// values.
void ReportBuilder::GetProjectInfo() {
  ProcedureScope procedure(*this, kGetProjectInfo);
  std::unique_ptr<db::Connection> database = OpenSiteDatabase();
  // Pairs each setting name with the display_ field it fills, so one loop serves all eight
  // colours.
  struct ColourSetting {
    const char* name;
    std::string* value;
  };
  const ColourSetting colours[] = {
      {"StatsBackgroundColor1", &display_.background1},
      {"StatsBackgroundColor2", &display_.background2},
      {"StatsForegroundColor", &display_.foreground},
      {"StatsHeaderBackgroundColor", &display_.header_background},
      {"StatsHeaderForegroundColor", &display_.header_foreground},
      {"StatsLinkColor", &display_.link},
      {"StatsLinkColorHover", &display_.link_hover},
      {"StatsPageBackgroundColor", &display_.page_background},
  };

  db::Recordset texts = ReadRows(
      *database,
      "select name, stringvalue from tblsettingsstring where name = 'domainname' or name like "
      "'Stats*'");
  // Moving to the last row before RecordCount makes the count cover every row; MoveFirst then
  // returns to the start for the loop.
  texts.MoveLast();
  int count = texts.RecordCount();
  texts.MoveFirst();
  // MoveNext sits in the loop's increment, so the continue below still advances to the next row.
  for (int i = 0; i < count; ++i, texts.MoveNext()) {
    std::string name = texts.Field("name").ToString();
    std::string value = texts.Field("stringvalue").ToString();
    if (name == "DomainName") {
      display_.domain_name = value;
      continue;
    }
    // A row whose name matches no colour leaves every field unchanged.
    for (const ColourSetting& colour : colours) {
      if (name != colour.name) continue;
      // Colours reach style rules and attributes only as six hex digits.
      *colour.value = SafeColour(value, *colour.value);
    }
  }

  db::Recordset sizes = ReadRows(
      *database, "select name, integervalue from tblsettingsinteger where name like 'Stats*'");
  sizes.MoveLast();
  count = sizes.RecordCount();
  sizes.MoveFirst();
  for (int i = 0; i < count; ++i, sizes.MoveNext()) {
    std::string name = sizes.Field("name").ToString();
    // These are two separate checks; other integer settings are read and ignored.
    if (name == "StatsHeaderTextSize") {
      display_.header_text_size = ToInt16(sizes.Field("integervalue"));
    }
    if (name == "StatsTextSize") display_.text_size = ToInt16(sizes.Field("integervalue"));
  }
}

void ReportBuilder::DeclareGlobalVars() {
  ProcedureScope procedure(*this, kDeclareGlobalVars);
  // Each channel goes to the chart's RGBcolor as a 16-bit integer variant, which holds 0 to 255.
  auto rgb = [this](int red, int green, int blue) {
    return Chart("RGBcolor", {com::Variant::I2(static_cast<std::int16_t>(red)),
                              com::Variant::I2(static_cast<std::int16_t>(green)),
                              com::Variant::I2(static_cast<std::int16_t>(blue))});
  };
  palette_.black = rgb(0, 0, 0);
  palette_.white = rgb(255, 255, 255);
  constexpr int kPalette[6][3] = {{10, 160, 10}, {160, 160, 10}, {5, 104, 167},
                                  {160, 2, 212}, {167, 28, 5},   {204, 129, 0}};
  // Row i of the table becomes palette_.series[i].
  for (int i = 0; i < 6; ++i) {
    palette_.series[i] = rgb(kPalette[i][0], kPalette[i][1], kPalette[i][2]);
  }
}

void ReportBuilder::IncludeStyleSheet() {
  ProcedureScope procedure(*this, kIncludeStyleSheet);
  // The install folder's style.css opens the document (head and an open
  // style element); the generated rules continue it. A missing file is
  // created empty, so the page then begins with the first rule.
  std::string path = JoinPath(places_.home_folder, "style.css");
  // The empty file is made for the group, whatever places_.made_for says.
  if (!std::filesystem::exists(path)) WriteWholeFile(path, "", MadeFor::kGroup);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ReportError("Cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  // Assigning rather than appending makes this the first step of a page: anything added to page_
  // before it is lost, so it must come before BeginningHTML and the tables.
  page_ = text.str();

  const SiteDisplay& d = display_;
  // Sizes print as whole pixels; for example, a header size of 14 gives font-size : 14px.
  std::string s = std::to_string(d.header_text_size);
  std::string t = std::to_string(d.text_size);
  // Rule colours follow a '#', so the display colours are stored as bare hex digits.
  page_ += "font.stats_header { font-weight: bold; font-family : arial; font-size : " + s +
              "px; color : #" + d.header_foreground + "; }";
  page_ += "font.text_normal_bold { font-weight: bold; font-family : arial; font-size : " + t +
              "px; color : #" + d.foreground + "; }";
  page_ += "font.text_normal { font-family : arial; font-size : " + t + "px; color : #" +
              d.foreground + "; }";
  page_ +=
      "a.normal:link, a.normal:active, a.normal:visited { text-decoration : none; font-weight: "
      "normal; font-family : arial; font-size : " +
      t + "px; color : #" + d.link + "; }";
  page_ +=
      "a.normal:hover { text-decoration : underline; font-family : arial; font-size: " + t +
      "px; font-weight: normal; color : #" + d.link_hover + "; }";
  page_ +=
      "a.normal_bold:link, a.normal_bold:active, a.normal_bold:visited { text-decoration : "
      "none; font-weight: bold; font-family : arial; font-size : " +
      t + "px; color : #" + d.link + "; }";
  page_ +=
      "a.normal_bold:hover { text-decoration : underline; font-family : arial; font-size: " + t +
      "px; font-weight: bold; color : #" + d.link_hover + "; }";
  page_ += "table.box_normal { font-family : arial; font-size : " + t + "px; color : #" +
              d.foreground +
              "; border-style : solid; border-width : 1px; border-bottom-color : #304273; "
              "border-left-color : #304273; border-top-color : #304273; border-right-color : "
              "#304273; font-family : arial,sans-serif; font-size: 10px;}";
  // Closes the style element and head that style.css opened, then opens the body.
  page_ += "</style></head>";
  page_ += "<body leftmargin=7 topmargin=7 bgcolor=\"" + d.page_background + "\">";
}

void ReportBuilder::BeginningHTML(const DateRange& range) {
  ProcedureScope procedure(*this, kBeginningHtml);
  const SiteDisplay& d = display_;
  // Escaped because it is placed inside the page's markup; the site name is the fallback when no
  // domain name was loaded.
  std::string title = HtmlEscape(d.domain_name.empty() ? places_.site_name : d.domain_name);
  std::string& page = page_;
  // A box of the page head, opened with its heading row.
  auto box = [&d, &page](const std::string& heading) {
    page += "<table class='box_normal' width=100% cellspacing=0>";
    page += "<tr bgcolor=" + d.header_background + ">";
    page += "<td colspan=10>";
    page += "<center><font class='stats_header'>" + heading + "</font></center>";
    page += "</td>";
    page += "</tr>";
  };
  // The help script and credit text are inserted as they are.
  page += variant_.help_script;

  page += "<table width='100%'>";
  page += "<tr><td>";
  box(title);
  page += "</table>";
  page += "<p>";

  page += "<center>";
  page += variant_.credit_text;
  page += "</center>";
  page += "<br><br>";

  // The range the report covers: the dates asked for, or the days the run
  // fell back to when those were not dates.
  std::string from = Friendly_Date(range.from);
  std::string to = Friendly_Date(range.to);
  box("Date Range");
  page += "<tr bgcolor=" + d.background1 + ">";
  page += "<td colspan=10>";
  page += "<center>";
  page += from + "-" + to + "<br>" + std::to_string(range.days) + " Day";
  // Plural only above one: 1 gives "1 Day", and 7 gives "7 Days".
  if (range.days > 1) page += "s";
  page += "</center>";
  page += "</td>";
  page += "</tr>";
  page += "</table>";
  page += "<p>";
}

void ReportBuilder::WriteHTMLFile() {
  ProcedureScope procedure(*this, kWriteHtmlFile);
  // Writes page_ with a final CRLF to the output folder under files_.page; page_ itself is
  // unchanged.
  WriteWholeFile(JoinPath(places_.output_folder, files_.page), page_ + "\r\n", places_.made_for);
}

// Formats seconds as [D day(s) ][H:][MM:]SS and writes the leftover seconds back into the
// argument; 90061 gives "1 day(s) 1:01:01" after taking off one day (3661 left), one hour (61
// left) and one minute (1 left).
std::string ReportBuilder::Friendly_Time(std::string& seconds) {
  ProcedureScope procedure(*this, kFriendlyTime);
  std::optional<double> number = ReadNumberText(seconds);
  // Text that is not a finite number throws, which ends the step.
  if (!number || !std::isfinite(*number)) throw ReportError("'" + seconds + "' is not a number");
  double s = *number;
  auto two_digits = [](long long value) {
    std::string text = std::to_string(value);
    return text.size() == 1 ? "0" + text : text;
  };
  std::string out;
  // Each unit is taken only when the seconds exceed it, so a unit the value does not exceed is
  // left out of the text.
  if (s > 86400) {
    long long d = static_cast<long long>(s / 86400);
    out = std::to_string(d) + " day(s) ";
    s -= static_cast<double>(d) * 86400;
  }
  if (s > 3600) {
    long long h = static_cast<long long>(s / 3600);
    out += std::to_string(h) + ":";
    s -= static_cast<double>(h) * 3600;
  }
  if (s > 60) {
    long long m = static_cast<long long>(s / 60);
    out += two_digits(m) + ":";
    s -= static_cast<double>(m) * 60;
  }
  // Seconds are rounded for display and padded to two digits, like the minutes; hours are not
  // padded.
  out += two_digits(std::llround(s));
  // The argument gets the unrounded remainder.
  seconds = NumberText(s);
  return out;
}

// Builds "Ddd, Mmm N<suffix>, yyyy" from the day serial; the checks for 11, 12 and 13 give "11th",
// "12th" and "13th", while 21 gets "st" and 22 gets "nd".
std::string ReportBuilder::Friendly_Date(const std::string& date) {
  ProcedureScope procedure(*this, kFriendlyDate);
  std::optional<DaySerial> day = ReadDateText(date);
  if (!day) throw ReportError("'" + date + "' is not a date");
  int year, month, d;
  SplitDaySerial(*day, year, month, d);
  const char* suffix = "th";
  if (d % 10 == 1 && d != 11) suffix = "st";
  if (d % 10 == 2 && d != 12) suffix = "nd";
  if (d % 10 == 3 && d != 13) suffix = "rd";
  // Day and month names are cut to their first three characters.
  std::string out = std::string(DayName(Weekday(*day)).substr(0, 3)) + ", " +
                    std::string(MonthName(month).substr(0, 3)) + " " + std::to_string(d) + suffix +
                    ", " + std::to_string(year);
  return out;
}

}  // namespace tf::report
