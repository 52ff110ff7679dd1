// The component library TFReportCOM: the class TFReportClass behind
// _TFReportClass, its dispatch table and the library's exported entry points.
#include <exception>

#include "interfaces/tfreport_class.h"
#include "platform/com/component_exports.h"
#include "platform/com/error_info.h"
#include "report/report_run.h"

namespace tf::report {
namespace {

// Registration data: the class ID, the name, both ProgIds and the Apartment threading model, with
// the last member left empty.
constexpr com::ClassInfo kTFReportClassInfo{kTFReportClassClsid, "TFReportClass",
                                            kTFReportClassProgId,
                                            kTFReportClassIndependentProgId, "Apartment", {}};

using com::HRESULT;
using com::Variant;

// Each object owns one ReportRun, so steps called on the same object share its state and run in
// the order the client calls them.
class TFReportObject final : public com::DispatchObject<ITFReportClass> {
 public:
  // TestReport is static on ReportRun, so it uses no state of this object's run; its value reaches
  // the client through result's referenced variant.
  HRESULT TestReport(Variant* str_value, Variant* result) override {
    result->Deref() = ReportRun::TestReport(*str_value);
    return com::S_OK;
  }
  // Unlike the steps below, LoadProject returns its value and is not wrapped in Step.
  HRESULT LoadProject(Variant* use_command_line, Variant* result) override {
    result->Deref() = run_.LoadProject(*use_command_line);
    return com::S_OK;
  }
  // The argument of these steps is unused; Step turns any exception into E_FAIL with error
  // information.
  HRESULT HTMLQuickStats(Variant*) override { return Step([&] { run_.HTMLQuickStats(); }); }
  HRESULT WriteHTMLFile(Variant*) override { return Step([&] { run_.WriteHTMLFile(); }); }
  HRESULT BeginningHTML(Variant*) override { return Step([&] { run_.BeginningHTML(); }); }
  HRESULT Query_Sum(Variant*) override { return Step([&] { run_.Query_Sum(); }); }
  HRESULT ProcessDateRange(Variant*) override { return Step([&] { run_.ProcessDateRange(); }); }
  HRESULT IncludeStyleSheet(Variant*) override { return Step([&] { run_.IncludeStyleSheet(); }); }
  HRESULT DeclareGlobalVars(Variant*) override { return Step([&] { run_.DeclareGlobalVars(); }); }
  HRESULT GetBaseFileName(Variant*) override { return Step([&] { run_.GetBaseFileName(); }); }
  HRESULT GetProjectInfo(Variant*) override { return Step([&] { run_.GetProjectInfo(); }); }
  HRESULT FileExists(Variant* fle, Variant* result) override {
    // Only a string variant can name a file; any other type gives false without asking the run.
    bool exists = fle->base_type() == com::VT_BSTR && run_.FileExists(fle->bstr().str());
    result->Deref() = Variant::Bool(exists);
    return com::S_OK;
  }
  // Query_Hourly, Chart_Initiate, Query_Day and Report_Target_Sub repeat an inner step of the run
  // through TakeStepAgain.
  HRESULT Query_Hourly(Variant*) override { return Again(InnerStep::kQueryHourly); }
  HRESULT Chart_Initiate(Variant*) override { return Again(InnerStep::kChartInitiate); }
  HRESULT Query_Day(Variant*) override { return Again(InnerStep::kQueryDay); }
  // These pass a SectionRoutine to WriteLastSectionOf; the method name and the routine need not
  // match, as Referring_Info maps to kRankedItems.
  HRESULT Referring_Info(Variant*) override { return Section(SectionRoutine::kRankedItems); }
  HRESULT Report_Domains(Variant*) override { return Section(SectionRoutine::kDomains); }
  HRESULT Report_Target(Variant*) override { return Section(SectionRoutine::kTargetPages); }
  HRESULT Report_Target_Sub(Variant*) override { return Again(InnerStep::kReportTargetSub); }
  HRESULT Report_Errors(Variant*) override { return Section(SectionRoutine::kServerErrors); }
  HRESULT Paths_Info(Variant*) override { return Section(SectionRoutine::kPaths); }
  HRESULT GetProjectInfoBrief(Variant*) override {
    return Step([&] { run_.GetProjectInfoBrief(); });
  }

 private:
  // An inner step called on its own: a failure becomes the call's status
  // with its description in the thread's error information.
  template <class F>
  static HRESULT Step(F step) {
    try {
      step();
      return com::S_OK;
    } catch (const std::exception& error) {
      com::SetErrorInfo(error.what());
    } catch (...) {
      // Exceptions outside std::exception still yield E_FAIL, with a fixed message.
      com::SetErrorInfo("Report step failed");
    }
    // Reached only from a catch, after the error information has been set.
    return com::E_FAIL;
  }

  // Both helpers capture the argument by reference; Step calls the lambda at once, so the lambda
  // does not outlive the argument.
  HRESULT Section(SectionRoutine routine) {
    return Step([&] { run_.WriteLastSectionOf(routine); });
  }
  HRESULT Again(InnerStep step) {
    return Step([&] { run_.TakeStepAgain(step); });
  }

  ReportRun run_;
};

}  // namespace

const com::DispatchTable<ITFReportClass>& ITFReportClass::Members() {
  using I = ITFReportClass;
  // Built once on first use and returned by reference. Clients may bind to the numeric IDs, so an
  // ID must not move to another member; the numbers skip some values, such as 0x60030005 and
  // 0x60030006.
  static const com::DispatchTable<I> table{
      com::DispatchMember<&I::TestReport>(0x60030000, "TestReport"),
      com::DispatchMember<&I::LoadProject>(0x60030001, "LoadProject"),
      com::DispatchMember<&I::HTMLQuickStats>(0x60030002, "HTMLQuickStats"),
      com::DispatchMember<&I::WriteHTMLFile>(0x60030003, "WriteHTMLFile"),
      com::DispatchMember<&I::BeginningHTML>(0x60030004, "BeginningHTML"),
      com::DispatchMember<&I::Query_Sum>(0x60030007, "Query_Sum"),
      com::DispatchMember<&I::ProcessDateRange>(0x60030008, "ProcessDateRange"),
      com::DispatchMember<&I::IncludeStyleSheet>(0x60030009, "IncludeStyleSheet"),
      com::DispatchMember<&I::DeclareGlobalVars>(0x6003000A, "DeclareGlobalVars"),
      com::DispatchMember<&I::GetBaseFileName>(0x6003000B, "GetBaseFileName"),
      com::DispatchMember<&I::GetProjectInfo>(0x6003000C, "GetProjectInfo"),
      com::DispatchMember<&I::FileExists>(0x6003000F, "FileExists"),
      com::DispatchMember<&I::Query_Hourly>(0x60030010, "Query_Hourly"),
      com::DispatchMember<&I::Chart_Initiate>(0x60030011, "Chart_Initiate"),
      com::DispatchMember<&I::Query_Day>(0x60030012, "Query_Day"),
      com::DispatchMember<&I::Referring_Info>(0x60030013, "Referring_Info"),
      com::DispatchMember<&I::Report_Domains>(0x60030014, "Report_Domains"),
      com::DispatchMember<&I::Report_Target>(0x60030015, "Report_Target"),
      com::DispatchMember<&I::Report_Target_Sub>(0x60030016, "Report_Target_Sub"),
      com::DispatchMember<&I::Report_Errors>(0x60030017, "Report_Errors"),
      com::DispatchMember<&I::Paths_Info>(0x60030018, "Paths_Info"),
      com::DispatchMember<&I::GetProjectInfoBrief>(0x6003001B, "GetProjectInfoBrief"),
  };
  return table;
}

}  // namespace tf::report

// Hands the object type and its class information to the macro behind the library's exports.
TF_COM_COMPONENT_EXPORTS(tf::report::TFReportObject, tf::report::kTFReportClassInfo);
