#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/runtime/platform/statistics.h"
#include "core/utils/frame_time.h"
#include "framework/app/frame_statistics.h"
#include "framework/app/framework.h"
#include "gfx/device/surface.h"
#include "tests/devtools/framework/tools_fixture.h"
#include "tests/framework/bindings/native_call.h"
#include "tests/support/report_capture.h"

// The frame-time bars, their markers and legend, and the overdraw counter,
// on a window of 1000 x 600 (an axis of 980 units from x = 10).

namespace Tools {
namespace {

constexpr float kW = 1000.0f;
constexpr float kH = 600.0f;

// A graph of a segment "Seg" (red) and its primary segment "Frame" (blue).
const char* const kGraphs =
    "<kwx><object refname=\"cpuGraph\" type=\"DebugGraph\" root=\"true\" count=\"2\">"
    "<var name=\"_primarySegment\" ref=\"this.frame\"/><listitem ref=\"this.seg\"/><listitem ref=\"this.frame\"/>"
    "</object>"
    "<object refname=\"frame\" type=\"DebugGraphSegment\"><var name=\"_name\" value=\"Frame\"/>"
    "<var name=\"_color\" value=\"0,0,1,1\"/></object>"
    "<object refname=\"seg\" type=\"DebugGraphSegment\"><var name=\"_name\" value=\"Seg\"/>"
    "<var name=\"_color\" value=\"1,0,0,1\"/></object></kwx>";

class Performance : public ToolsTest {
 protected:
  void SetUp() override {
    ToolsTest::SetUp();
    performance = DebugPerformance::getInstance();
    ASSERT_NE(performance, nullptr);
    Framework::frameTime = clock;
  }
  void TearDown() override {
    Framework::frameTime = nullptr;
    ToolsTest::TearDown();
  }
  // The frame's time (its step, and its statistic's last frame) and one
  // statistic's last frame, in seconds.
  void times(float frameSeconds, const char* statistic = nullptr, float seconds = 0.0f) {
    frameStep = frameSeconds;
    Core::kwStatisticContext* statistics = Core::kwStatisticContext::getInstance();
    statistics->set(statistics->getHandle(FrameStatistics::kFrame, true), units(frameSeconds));
    if (statistic != nullptr) statistics->set(statistics->getHandle(statistic, true), units(seconds));
    statistics->endFrame();
  }
  static int units(float seconds) { return static_cast<int>(std::lround(seconds / Core::kwStatisticTimeUnit)); }
  // Seconds as the statistics hold them (whole 2^-18 s).
  static float held(float seconds) { return static_cast<float>(units(seconds)) * Core::kwStatisticTimeUnit; }
  // The shown boxes, as (min, max).
  std::vector<std::pair<Math::kwVec2f, Math::kwVec2f>> boxes() const {
    std::vector<std::pair<Math::kwVec2f, Math::kwVec2f>> out;
    for (int i = 0; i < gui->_spriteList->getCount(); ++i) {
      const Render::kwSprite* s = gui->_spriteList->getAt(i);
      if (!s->_hidden) out.emplace_back(s->_positions[0], s->_positions[3]);
    }
    return out;
  }
  // The display of one frame (of the frame time set), then the GUI's
  // update.
  void drawn() {
    clock->_secondsDelta = frameStep;
    performance->update();
    frame();
  }

  DebugPerformance* performance = nullptr;
  float frameStep = 0.0f;
};

// Without graph objects only the markers show: 8 frames-per-second markers
// (5 to 30 in fives, 45, 60) and 21 millisecond markers, each 4 high.
TEST_F(Performance, WithoutGraphsOnlyTheMarkersShowEachFourHigh) {
  performance->initialize();
  EXPECT_EQ(DebugPerformance::_screenWidth, 1000);
  EXPECT_EQ(DebugPerformance::_screenHeight, 600);
  EXPECT_FLOAT_EQ(performance->timeToPositionX(0.2f), kW - 20.0f);
  EXPECT_FLOAT_EQ(performance->timeToPositionX(0.1f), (kW - 20.0f) / 2.0f);
  drawn();
  const auto shown = boxes();
  ASSERT_EQ(shown.size(), 8u + 21u);
  for (const auto& box : shown) {
    EXPECT_FLOAT_EQ(box.first.y, kH - 4.0f);
    EXPECT_FLOAT_EQ(box.second.y, kH);
    EXPECT_FLOAT_EQ(box.second.x - box.first.x, 1.0f);
  }
  // 5 fps red, 60 fps green; the 0 s millisecond marker at the margin.
  EXPECT_FLOAT_EQ(shown[0].first.x + 0.5f, 10.0f + 0.2f / 0.2f * 980.0f);
  EXPECT_EQ(sprite(0)->_colors[0], Math::kwVec4uc(255, 0, 0, 255));
  EXPECT_EQ(sprite(7)->_colors[0], Math::kwVec4uc(0, 255, 0, 255));
  EXPECT_FLOAT_EQ(shown[8].first.x + 0.5f, 10.0f);
  EXPECT_EQ(sprite(8)->_colors[0], Math::kwVec4uc(192, 192, 192, 255));
  EXPECT_TRUE(shownTexts().empty());
  // Millisecond labels: none at 0 s, "200" at 0.2 s, below the markers.
  performance->_showMillisecondScale = true;
  performance->_showFpsScale = true;
  drawn();
  const std::vector<std::string> labels = shownTexts();
  EXPECT_EQ(std::count(labels.begin(), labels.end(), "0"), 0);
  const int label = findText("200");
  ASSERT_GE(label, 0);
  EXPECT_FLOAT_EQ(text(label)->_position.x, 10.0f + 980.0f - w("200") / 2.0f);
  EXPECT_FLOAT_EQ(text(label)->_position.y, kH - fh());
  EXPECT_GE(findText("60"), 0);
  EXPECT_GE(findText("5"), 0);
  // Switched off, nothing.
  performance->_showGraphs = false;
  drawn();
  EXPECT_TRUE(boxes().empty());
}

// A frame of 0.1 s fills half the axis; a segment of 0.025 s takes a
// quarter of that bar, the primary segment the rest; the legend lists the
// segments then the primary with what they leave of the total.
TEST_F(Performance, ABarSplitsTheFramesTimeAmongItsSegments) {
  ASSERT_NE(loadText("ram:/pyrewell_debug_graphs.kwx", kGraphs), nullptr);
  performance->initialize();
  ASSERT_NE(performance->_cpuGraph, nullptr);
  EXPECT_EQ(performance->_gpuGraph, nullptr);
  times(0.1f, "Seg", 0.025f);
  drawn();
  const auto shown = boxes();
  ASSERT_EQ(shown.size(), 2u + 29u);
  const float full = 980.0f * held(0.1f) / 0.2f;
  const float segment = full * (held(0.025f) / held(0.1f));
  EXPECT_NEAR(segment, full / 4.0f, 0.01f);
  EXPECT_EQ(shown[0].first, Math::kwVec2f(10.0f, kH - 4.0f));
  EXPECT_NEAR(shown[0].second.x, 10.0f + segment, 1e-3f);
  EXPECT_FLOAT_EQ(shown[0].second.y, kH - 2.0f);
  EXPECT_EQ(sprite(0)->_colors[0], Math::kwVec4uc(255, 0, 0, 255));
  EXPECT_NEAR(shown[1].first.x, 10.0f + segment, 1e-3f);
  EXPECT_NEAR(shown[1].second.x, 10.0f + full, 1e-3f);
  EXPECT_EQ(sprite(1)->_colors[0], Math::kwVec4uc(0, 0, 255, 255));
  // The markers stand over the one bar: 2 + 4 high.
  EXPECT_FLOAT_EQ(shown[2].first.y, kH - 6.0f);

  performance->_showLegend = true;
  performance->_showLabels = true;
  drawn();
  EXPECT_GE(findText("Seg (25.0 ms)"), 0);
  EXPECT_GE(findText("Frame (Total: 100.0 ms  Extra: 75.0ms)"), 0);
  EXPECT_GE(findText("25.0"), 0) << "a segment's label fits its part of the bar";
  // Segments that take more than the total: the primary entry shows its
  // total alone, and its part of the bar is left out.
  times(0.02f, "Seg", 0.025f);
  drawn();
  EXPECT_GE(findText("Frame (20.0 ms)"), 0);
  const auto over = boxes();
  EXPECT_NEAR(over[0].second.x - over[0].first.x, 980.0f * 0.1f * 1.25f, 0.01f) << "the segment";
  EXPECT_EQ(over.size(), 1u + 29u) << "no box of negative width for the primary";
}

// Graph data is outside input: an object of another class under a graph's
// name is left out, a segment list entry of another class is skipped; both
// are reported.
TEST_F(Performance, GraphsOfOtherClassesAndForeignEntriesAreReportedAndLeftOut) {
  Core::kwReportCapture capture;
  ASSERT_NE(loadText("ram:/pyrewell_debug_graphs.kwx",
                     "<kwx><object refname=\"cpuGraph\" type=\"DebugGraph\" root=\"true\" count=\"2\">"
                     "<listitem ref=\"this.odd\"/><listitem ref=\"this.seg\"/></object>"
                     "<object refname=\"gpuGraph\" type=\"DebugGraphSegment\" root=\"true\"/>"
                     "<object refname=\"odd\" type=\"DebugMenuCategoryAttribute\"/>"
                     "<object refname=\"seg\" type=\"DebugGraphSegment\"><var name=\"_name\" value=\"Seg\"/></object>"
                     "</kwx>"),
            nullptr);
  performance->initialize();
  EXPECT_EQ(performance->_gpuGraph, nullptr);
  ASSERT_NE(performance->_cpuGraph, nullptr);
  int reports = 0;
  for (const auto& report : capture.reports()) {
    reports += report.text.find("is a DebugGraphSegment, not a graph") != std::string::npos;
    reports += report.text.find("is a DebugMenuCategoryAttribute, not a DebugGraphSegment") != std::string::npos;
  }
  EXPECT_EQ(reports, 2);
  times(0.1f, "Seg", 0.05f);
  performance->_showLegend = true;
  drawn();
  EXPECT_GE(findText("Seg (50.0 ms)"), 0) << "the segment after the foreign entry";
}

// The overdraw sample: blue 96 on green 0 adds 2 a pixel, blue 255 adds 8
// and counts as saturated, green from 127 counts nothing; the mean rises
// over the first 20 samples, the peak holds for 600 samples.
TEST_F(Performance, OverdrawCountsBluePixelsAndKeepsAMeanAndAPeak) {
  performance->initialize();
  struct Pixel {
    uint8_t r, g, b, a;
    uint32_t adds;
    bool saturated;
  };
  const Pixel pixels[] = {{0, 0, 96, 255, 2, false},   {0, 0, 255, 0, 8, true},   {0, 126, 64, 255, 1, false},
                          {0, 127, 255, 255, 0, false}, {9, 0, 31, 255, 0, false}, {0, 0, 32, 255, 0, false},
                          {0, 0, 254, 255, 6, false}};
  for (const Pixel& p : pixels) {
    const uint8_t bytes[4] = {p.r, p.g, p.b, p.a};
    performance->countOverdraw(bytes, 1, 1, 4);
    EXPECT_EQ(performance->_overdrawPixelCount, p.adds) << int(p.g) << " " << int(p.b);
    EXPECT_EQ(performance->_overdrawSaturatedPixelCount, p.saturated ? 1u : 0u);
  }
  // A 64 x 32 sample (rows padded to 260 bytes) of blue 96.
  performance->initialize();
  std::vector<uint8_t> image(260 * 32, 0);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 64; ++x) image[static_cast<size_t>(y) * 260 + static_cast<size_t>(x) * 4 + 2] = 96;
  }
  float last = -1.0f;
  for (int i = 0; i < 20; ++i) {
    performance->countOverdraw(image.data(), 64, 32, 260);
    EXPECT_EQ(performance->_overdrawPixelCount, 64u * 32u * 2u);
    EXPECT_GT(performance->_overdrawAverage, last);
    last = performance->_overdrawAverage;
  }
  EXPECT_FLOAT_EQ(performance->_overdrawAverage, 4096.0f / 524288.0f * 100.0f);
  EXPECT_EQ(performance->_overdrawPeak, 4096u);
  // A lower sample keeps the peak for 600 samples in all, then the peak
  // follows the next sample.
  const uint8_t none[4] = {0, 0, 0, 0};
  for (int i = 0; i < 600 - 20; ++i) performance->countOverdraw(none, 1, 1, 4);
  EXPECT_EQ(performance->_overdrawPeak, 4096u);
  performance->countOverdraw(none, 1, 1, 4);
  EXPECT_EQ(performance->_overdrawPeak, 0u);
  // The counter's text colour: green to 50 %, red above 100 %, mixed
  // between.
  EXPECT_EQ(DebugPerformance::overdrawColor(50.0f), Math::kwVec4uc(0, 255, 0, 255));
  EXPECT_EQ(DebugPerformance::overdrawColor(75.0f), Math::kwVec4uc(127, 127, 0, 255));
  EXPECT_EQ(DebugPerformance::overdrawColor(250.0f), Math::kwVec4uc(255, 0, 0, 255));
}

// The counter reads the back buffer back as RGBA bytes, whole, and shows
// its text in the top-right corner.
TEST_F(Performance, TheCounterReadsTheWholeBackBufferAsRgbaBytes) {
  performance->initialize();
  auto* back = static_cast<Gfx::kwSurface*>(Gfx::kwSurface::getClassMetaSafe()->createInstance(nullptr));
  ASSERT_NE(back, nullptr);
  back->_width = 64;
  back->_height = 32;
  Core::kwObjectReplaceRef(device->_backBufferColorSurface, back);
  device->_backBufferColorSurface = back;
  Core::kwObjectRelease(back);
  performance->_showOverdrawCounts = true;
  performance->_showGraphs = false;
  gl.clear();
  drawn();
  const std::vector<Gfx::kwGlCall> reads = gl.named("glReadPixels");
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(reads[0].args[2], static_cast<double>(back->_width));
  EXPECT_EQ(reads[0].args[3], static_cast<double>(back->_height));
  EXPECT_EQ(reads[0].args[4], static_cast<double>(GL_RGBA));
  EXPECT_EQ(reads[0].args[5], static_cast<double>(GL_UNSIGNED_BYTE));
  const int shown = findText("Overdraw: cur=0.0, mean=0.0, peak=0.0, sat=0");
  ASSERT_GE(shown, 0);
  EXPECT_FLOAT_EQ(text(shown)->_position.x, kW - w("Overdraw: cur=0.0, mean=0.0, peak=0.0, sat=0"));
  EXPECT_FLOAT_EQ(text(shown)->_position.y, 0.0f);
}

// The bindings: their natives in order, the flags read and written, the
// axis position of a time.
TEST_F(Performance, TheScriptsReachTheDisplayThroughItsBindings) {
  Core::kwMetaObject* bindings = DebugPerformanceBindings::getClassMetaSafe();
  EXPECT_EQ(nativeNames(bindings),
            (std::vector<std::string>{"get_Instance_Internal", "initializeWrapped_Internal", "updateWrapped_Internal",
                                      "updateOverdrawCountsWrapped_Internal", "timeToPositionXWrapped_Internal",
                                      "get_ShowGraphs_Internal", "set_ShowGraphs_Internal",
                                      "get_ShowFpsScale_Internal", "set_ShowFpsScale_Internal",
                                      "get_ShowMillisecondScale_Internal", "set_ShowMillisecondScale_Internal",
                                      "get_ShowLegend_Internal", "set_ShowLegend_Internal", "get_ShowLabels_Internal",
                                      "set_ShowLabels_Internal", "get_ShowOverdrawCounts_Internal",
                                      "set_ShowOverdrawCounts_Internal"}));
  auto call = [&](const char* name, std::vector<DotNet::DotNetData> arguments = {}) {
    arguments.insert(arguments.begin(), objectSlot(performance));
    return callNative(bindings, name, std::move(arguments));
  };
  EXPECT_EQ(call("get_Instance_Internal").object(), performance);
  EXPECT_EQ(call("initializeWrapped_Internal").code, 3);
  NativeAnswer x = call("timeToPositionXWrapped_Internal", {floatSlot(0.2f)});
  EXPECT_EQ(x.code, 2);
  EXPECT_EQ(x.typeWord(), 0x4000000Cu);
  EXPECT_FLOAT_EQ(x.result.getFloat(), kW - 20.0f);
  EXPECT_TRUE(call("get_ShowGraphs_Internal").result.getBool());
  EXPECT_EQ(call("set_ShowLegend_Internal", {boolSlot(true)}).code, 3);
  EXPECT_TRUE(performance->_showLegend);
  EXPECT_EQ(call("get_ShowLegend_Internal").typeWord(), 0x40000002u);
  EXPECT_TRUE(call("get_ShowLegend_Internal").result.getBool());
  EXPECT_EQ(call("updateWrapped_Internal").code, 3);
  frame();
  EXPECT_EQ(boxes().size(), 29u);
  // Another class as `this` reads nothing and writes nothing.
  NativeAnswer foreign = callNative(bindings, "set_ShowGraphs_Internal", {objectSlot(gui), boolSlot(false)});
  EXPECT_EQ(foreign.code, 3);
  EXPECT_TRUE(performance->_showGraphs);
  EXPECT_FALSE(callNative(bindings, "get_ShowGraphs_Internal", {objectSlot(gui)}).result.getBool());
}

}  // namespace
}  // namespace Tools
