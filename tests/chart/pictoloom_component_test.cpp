// The chart library as its callers meet it: registered by the install step,
// created by programmatic identifier, called by slot and by name.
#include <gtest/gtest.h>

#include "interfaces/iloom_chart.h"
#include "platform/com/create.h"
#include "platform/com/error_info.h"
#include "platform/registry/registry.h"
#include "support/test_support.h"

namespace tf::chart {
namespace {

using com::ComPtr;

// Each test gets a freshly staged install with registered components and its own chart created by
// programmatic identifier.
class PictoloomTest : public testing::Test {
 protected:
  void SetUp() override {
    test::StageInstall(dir_.path(), {"components"});
    ASSERT_EQ(com::CreateInstanceByProgID(kLoomChartProgId, &chart_), com::S_OK);
    // Clearing the error information here means a later TakeErrorInfo sees only what the test's
    // own calls left.
    com::ClearErrorInfo();
  }
  tf::test::TempDir dir_;
  ComPtr<ILoomChart> chart_;
};

TEST_F(PictoloomTest, RegistrationNamesTheClass) {
  registry::Key key;
  // The class key sits under HKEY_CLASSES_ROOT\CLSID, named by the class identifier's text; its
  // default value, the empty name, holds the class name.
  const std::string class_key = "HKEY_CLASSES_ROOT\\CLSID\\" + kLoomChartClsid.ToString();
  ASSERT_EQ(registry::Key::Open(class_key, registry::KEY_READ, &key), registry::ERROR_SUCCESS);
  std::string text;
  key.QueryString("", &text);
  EXPECT_EQ(text, "LoomChart Class");
  ComPtr<ILoomChart> by_independent_id;
  // The version-independent identifier must also create the chart.
  EXPECT_EQ(com::CreateInstanceByProgID(kLoomChartIndependentProgId, &by_independent_id), com::S_OK);
  // Its own entry point takes the registration back.
  EXPECT_EQ(com::RegisterComDll(dir_.File("Pictoloom.so"), false), 1);
  // After unregistering, the class key no longer opens; the next test's SetUp stages and registers
  // the install again.
  EXPECT_EQ(registry::Key::Open(class_key, registry::KEY_READ, &key), registry::ERROR_FILE_NOT_FOUND);
}

// The chart test program's calls: slots, 16-bit whole numbers, Boolean
// flags and a colour passed by reference.
TEST_F(PictoloomTest, TestPieThroughTheSlots) {
  using V = com::Variant;
  // Packs each argument into a Variant, passes a pointer to each plus one to the result, expects
  // S_OK, and returns the result as a 32-bit integer.
  auto call = [](auto method, auto&&... args) {
    V result;
    std::array<V, sizeof...(args)> values{V(args)...};
    EXPECT_EQ(std::apply([&](auto&... v) { return method(&v..., &result); }, values), com::S_OK);
    return result.i4();
  };
  ILoomChart* c = chart_.get();
  const std::string file = dir_.File("PieTest.jpg");
  // Binds a member function pointer to the chart, so call can invoke any slot with Variant
  // pointers alone.
  auto m = [c](auto member) {
    return [c, member](auto*... args) { return (c->*member)(args...); };
  };
  EXPECT_EQ(call(m(&ILoomChart::BeginChart), V(file), V::I2(1), V::I2(480), V::I2(260)), 0);
  EXPECT_EQ(call(m(&ILoomChart::Pie3dBegin), V::I2(5), V::I2(5), V::I2(350), V::I2(250), V::I2(3)), 0);
  // The RGBcolor result is reused as a 32-bit colour and passed to SetFont by reference.
  V black = V::I4(call(m(&ILoomChart::RGBcolor), V::I2(0), V::I2(0), V::I2(0)));
  V colour_ref = V::ByRef(black);
  EXPECT_EQ(call(m(&ILoomChart::SetFont), V("Arial"), V::I2(20), colour_ref, V::Bool(true),
                 V::Bool(false), V::I2(0)),
            0);
  EXPECT_EQ(call(m(&ILoomChart::SetTitle), V("Test Piechart")), 0);
  for (int i = 0; i < 3; ++i) {
    // Slices 0, 1 and 2 get the values 10, 20 and 30.
    EXPECT_EQ(call(m(&ILoomChart::Pie3dSetSliceValue), V::I2(10 * (i + 1)), V::I2(i)), 0);
    // 200 << (8 * i) gives 200, 51200 and 13107200, putting 200 in a different byte of the colour
    // for each slice.
    EXPECT_EQ(call(m(&ILoomChart::Pie3dSetSliceColor), V::I4(200 << (8 * i)), V::I2(i)), 0);
  }
  EXPECT_EQ(call(m(&ILoomChart::Pie3dFinish), V::I2(0)), 0);
  EXPECT_EQ(call(m(&ILoomChart::LegendBegin), V::I2(360), V::I2(108), V::I2(0), V::I2(2), V::I2(2),
                 V::I2(12)),
            0);
  EXPECT_EQ(call(m(&ILoomChart::LegendSetItemTextSpan), V("Pie Chart Legend"), V::I2(0), V::I2(0),
                 V::I2(2), V::I2(2)),
            0);
  EXPECT_EQ(call(m(&ILoomChart::LegendSetColorKey), V::I4(200), V::I2(1), V::I2(0)), 0);
  EXPECT_EQ(call(m(&ILoomChart::LegendFinish), V::I2(0)), 0);
  EXPECT_EQ(call(m(&ILoomChart::FinishChart), V::I2(0)), 0);

  std::string jpeg = tf::test::ReadFile(file);
  // The JPEG baseline start-of-frame marker is followed by a 2-byte length and a 1-byte precision,
  // so the height is at +5 and the width at +7.
  std::size_t frame = jpeg.find("\xFF\xC0");
  ASSERT_NE(frame, std::string::npos);
  // Reads two bytes big-endian; casting each char to uint8_t first keeps bytes above 0x7F from
  // sign-extending.
  auto be16 = [&](std::size_t at) {
    return static_cast<std::uint8_t>(jpeg[at]) << 8 | static_cast<std::uint8_t>(jpeg[at + 1]);
  };
  EXPECT_EQ(be16(frame + 5), 260);  // height, then width
  EXPECT_EQ(be16(frame + 7), 480);

  // A folder that does not exist is not reported by BeginChart; only FinishChart returns non-zero,
  // here 5.
  EXPECT_EQ(call(m(&ILoomChart::BeginChart), V(dir_.File("no/folder/x.jpg")), V::I2(1), V::I2(20),
                 V::I2(20)),
            0);
  EXPECT_EQ(call(m(&ILoomChart::FinishChart), V::I2(0)), 5);
}

TEST_F(PictoloomTest, LateBoundCallsAndErrorInformation) {
  com::Variant result;
  // The lower-case name still resolves, so name lookup ignores case; the version comes back as
  // 100.
  ASSERT_EQ(chart_->InvokeByName("getversion", {com::Variant::I2(0)}, &result), com::S_OK);
  EXPECT_EQ(result.i4(), 100);
  // A string "3" and the doubles 40.0 and 30.0 are accepted where the slot call passed 16-bit
  // whole numbers.
  ASSERT_EQ(chart_->InvokeByName("BeginChart",
                                 {com::Variant(dir_.File("a.png")), com::Variant("3"),
                                  com::Variant::R8(40.0), com::Variant::R8(30.0)},
                                 &result),
            com::S_OK);
  EXPECT_EQ(result.i4(), 0);
  // An empty Variant where a string is expected still gives S_OK and 0; the complaint arrives only
  // through the error information.
  ASSERT_EQ(chart_->InvokeByName("SetTitle", {com::Variant()}, &result), com::S_OK);
  EXPECT_EQ(result.i4(), 0);
  EXPECT_EQ(com::TakeErrorInfo(), "Invalid data type passed where string expected");
  // An unknown name fails the call itself instead of returning a result.
  EXPECT_EQ(chart_->InvokeByName("NoSuchMethod", {}, &result), com::DISP_E_UNKNOWNNAME);
  com::DISPID id = 0;
  ASSERT_EQ(chart_->GetIDsOfNames("LegendSetMinimumWidth", &id), com::S_OK);
  EXPECT_EQ(id, 48);
}

}  // namespace
}  // namespace tf::chart

#if defined(__SANITIZE_ADDRESS__)
// The chart library's fontconfig keeps a little of its configuration for the
// whole process and never frees it.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif
