/*
 * Checks where reports and log lines end up: the on-screen console, the system log, an alert or,
 * in smoke tests, the end of the process. The fixture starts the core, collects system log text in
 * gPrinted and hands the tests the console singleton, whose ring of nodes they read directly.
 * Tests of fading and layout also put in a FakeCanvas with round measurements, so the expected
 * numbers can be worked out by hand. Handlers, sink and canvas are process-wide state, so TearDown
 * takes them out before the core shuts down.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/io/core_storage_services.h"
#include "core/runtime/memory/core_startup.h"
#include "core/runtime/text/log_handler.h"
#include "core/runtime/text/report.h"
#include "framework/app/platform_bridge.h"
#include "framework/app/pyrewell_view_controller.h"
#include "framework/memory/memory_system.h"
#include "framework/report/debug_console.h"
#include "framework/report/report_handlers.h"
#include "platform/runloop/run_loop.h"
#include "platform/shell/alert_view.h"

namespace {

// Global because the sink is a plain function pointer and carries no user data; SetUp empties it
// for each test.
std::string gPrinted;
void capturePrinted(const char* text) { gPrinted += text; }
int gCustomCalls = 0;
int customCallback(int, const char*) { return ++gCustomCalls, 0; }

// A window of 960 x 640 with a 12-pixel font whose glyphs are 10 pixels wide.
struct FakeCanvas : DebugConsoleCanvas {
  struct Drawn {
    float y;
    std::string text;
    int alpha;
  };
  std::vector<Drawn> drawn;
  bool hasFont() override { return true; }
  bool hasWindow() override { return true; }
  int getWindowWidth() override { return 960; }
  int getWindowHeight() override { return 640; }
  float getLineHeight() override { return 12.0f; }
  // Cuts the text into pieces of width / 10 characters, without regard to words: at a width of
  // 960, 100 characters become pieces of 96 and 4, so 2 lines. Empty text still counts as one
  // line. The width must be at least 10, or a pass would take nothing off rest and the loop would
  // not end.
  int wrapText(const char* text, float width, char* out, size_t size) override {
    const size_t perLine = size_t(width / 10.0f);
    std::string wrapped;
    int lines = 0;
    for (std::string rest = text; !rest.empty() || lines == 0; ++lines) {
      if (lines > 0) wrapped += '\n';
      wrapped += rest.substr(0, perLine);
      rest = rest.size() > perLine ? rest.substr(perLine) : "";
    }
    std::snprintf(out, size, "%s", wrapped.c_str());
    return lines;
  }
  void drawText(float, float y, float, const char* text, DebugConsoleColor color) override {
    drawn.push_back({y, text, color.a});
  }
};

class ReportTest : public ::testing::Test {
 protected:
  // The sink goes in after kwCoreInit, so text printed during core start-up is not in gPrinted.
  void SetUp() override {
    MemorySystem::computeBudgetsFor(0, nullptr);
    Core::kwInstallCoreStorageServices();
    Core::kwCoreInit(Core::kwCoreHeaderVersion);
    console = DebugConsole::getInstance();
    ASSERT_NE(console, nullptr);
    gPrinted.clear();
    Core::kwSetSystemLogSink(&capturePrinted);
    // Fixes the answer, so the tests take the same path when they are themselves run under a
    // debugger.
    ReportHandlers::setDebuggerQuery([] { return false; });
  }
  // A FakeCanvas is a local of the test body and is already destroyed here, so the console must
  // let go of it before anything can draw.
  void TearDown() override {
    DebugConsole::setCanvas(nullptr);
    ReportHandlers::remove();
    Core::kwSetReportCallback(nullptr);
    Core::kwSetSystemLogSink(nullptr);
    Core::kwCoreShutdown();
  }
  DebugConsoleOutputNode* node(int i) { return console->_outputNodeList->getAt(i); }

  DebugConsole* console = nullptr;
};

TEST_F(ReportTest, HandlerStateFollowsTheRun) {
  // Normal run without a debugger: alerts, console and console log output.
  ReportHandlers::install(false);
  ASSERT_EQ(console->_outputNodeList->_count, DebugConsole::kNodeCount);
  EXPECT_EQ(Core::kwGetNotifyReportLevel(), Core::kWarning);
  EXPECT_EQ(Core::kwGetReportCallback(), &ReportHandlers::alertReportCallback);
  EXPECT_EQ(Core::kwLogHandler::getInstance()->output, &ReportHandlers::consoleLogCallback);
  Core::kwReportNotice("quiet");
  // -1 means that no line has been added yet; the first one goes to index 0.
  EXPECT_EQ(console->_currentNode, -1);  // a notice reaches neither console nor output
  EXPECT_EQ(gPrinted.find("quiet"), std::string::npos);
  Core::kwReportWarning("loud");
  ASSERT_EQ(console->_currentNode, 0);
  EXPECT_NE(std::string(node(0)->_outputString.c_str()).find("loud"), std::string::npos);
  const DebugConsoleColor red = node(0)->color();
  EXPECT_EQ(red.r, 255);
  EXPECT_EQ(red.g, 64);
  EXPECT_EQ(red.b, 64);
  EXPECT_NE(gPrinted.find("loud"), std::string::npos);

  // Under a debugger the report callback stays as it was.
  Core::kwSetReportCallback(&customCallback);
  // The query is asked again by the next install, so the answer can change between two installs in
  // one test.
  ReportHandlers::setDebuggerQuery([] { return true; });
  ReportHandlers::install(false);
  EXPECT_EQ(Core::kwGetReportCallback(), &customCallback);

  // Smoke tests: only the smoke callback; no console listener.
  ReportHandlers::remove();
  ReportHandlers::install(true);
  EXPECT_EQ(Core::kwGetReportCallback(), &ReportHandlers::smokeTestReportCallback);
  const int before = console->_currentNode;
  // Called directly, so the report system's own level filter is not involved. The callback must
  // return here: only an error may end the process.
  ReportHandlers::smokeTestReportCallback(Core::kNotice, "not within the notify level");
  Core::kwReportWarning("printed only");
  EXPECT_EQ(console->_currentNode, before);
  EXPECT_NE(gPrinted.find("printed only"), std::string::npos);
  Core::kwSetReportCallback(nullptr);
}

TEST_F(ReportTest, ASmokeTestEndsOnItsFirstError) {
  // The threadsafe style starts the test program anew for the child, which runs SetUp again before
  // it reaches the exit.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // EXPECT_EXIT matches what the child writes to stderr; with the capturing sink in place the text
  // would go to gPrinted instead.
  Core::kwSetSystemLogSink(nullptr);
  // The pattern allows up to two line breaks between the message and the closing 0x1A byte.
  EXPECT_EXIT(ReportHandlers::smokeTestReportCallback(Core::kError, "ERROR: the level is missing\n"),
              ::testing::ExitedWithCode(255), "the level is missing\n?\n?\x1A");
}

TEST_F(ReportTest, OneAlertWhileOneIsPending) {
  PlatformRunLoop::RunLoop loop;
  PlatformShell::AlertCenter& alerts = PlatformShell::AlertCenter::shared();
  FILE* output = std::tmpfile();
  alerts.setOutput(output);
  alerts.setRunLoop(&loop);
  PyrewellViewController controller;
  Shell::setRootViewController(&controller);
  // The alert centre is shared by the whole process, so the test counts from what was shown
  // before.
  const size_t shown = alerts.shown().size();
  ReportHandlers::alertReportCallback(Core::kError, "first");
  ReportHandlers::alertReportCallback(Core::kError, "second");
  ReportHandlers::alertReportCallback(Core::kWarning, "third");
  ASSERT_EQ(alerts.shown().size(), shown + 1);
  EXPECT_EQ(alerts.shown().back().title, "Kilnworks Report Handler");
  EXPECT_EQ(alerts.shown().back().message, "first");
  EXPECT_EQ(alerts.shown().back().button, "OK");
  // Every one is printed.
  EXPECT_NE(gPrinted.find("first"), std::string::npos);
  EXPECT_NE(gPrinted.find("second"), std::string::npos);
  EXPECT_NE(gPrinted.find("third"), std::string::npos);
  // Both passes run while the loop and the controller, which are locals, still exist; the root
  // controller is cleared between them.
  loop.runOnce();
  Shell::setRootViewController(nullptr);
  loop.runOnce();
  // The centre outlives this test, so it must drop the temporary file and the local loop before
  // they go away.
  alerts.setOutput(stderr);
  alerts.setRunLoop(nullptr);
  std::fclose(output);
}

TEST_F(ReportTest, LogLinesOfOneChannelAlternateBrightness) {
  console->initialize();
  Core::kwLogHandler::getInstance()->output = &ReportHandlers::consoleLogCallback;
  unsigned char rgba[4];
  ReportHandlers::channelColor("Sound", rgba);
  unsigned char same[4];
  ReportHandlers::channelColor("SOUND", same);
  EXPECT_EQ(std::vector<int>(rgba, rgba + 4), std::vector<int>(same, same + 4));
  for (int i = 0; i < 10; ++i) ReportHandlers::consoleLogCallback("Sound", "tick");
  for (int i = 0; i < 10; ++i) {
    const DebugConsoleColor c = node(i)->color();
    // Even lines have the full channel colour and odd ones half of it: a red of 200 would
    // alternate between 200 and 100. Alpha is not shifted.
    const int shift = i % 2;
    EXPECT_EQ(c.r, rgba[0] >> shift) << i;
    EXPECT_EQ(c.g, rgba[1] >> shift) << i;
    EXPECT_EQ(c.b, rgba[2] >> shift) << i;
    EXPECT_EQ(c.a, 255);
    EXPECT_STREQ(node(i)->_outputString.c_str(), "[Sound]: tick\n");
  }
  EXPECT_NE(gPrinted.find("[Sound]: tick"), std::string::npos);
  // The ring wraps after 35 lines.
  for (int i = 10; i < 36; ++i) console->addLine("x", {});
  // Ten ticks and 26 more lines make 36 writes; the last has index 35, and 35 modulo 35 is 0.
  EXPECT_EQ(console->_currentNode, 0);
}

TEST_F(ReportTest, ALineFadesOverItsLastTwoSeconds) {
  console->initialize();
  FakeCanvas canvas;
  DebugConsole::setCanvas(&canvas);
  console->_time = 10.0f;
  console->addLine("hello", {255, 255, 255, 255});
  EXPECT_FLOAT_EQ(node(0)->_expireTime, 30.0f);
  // The steps add up from 10 to the times 28, 29, 30 and 31, against an expiry at 30. With 2
  // seconds left alpha is 255, with 1 left 127 (127.5 cut down), and at 30 exactly the line is
  // still drawn with alpha 0. Only past 30 is its node freed.
  const float steps[] = {18.0f, 1.0f, 1.0f, 1.0f};
  const int alphas[] = {255, 127, 0, -1};  // -1: not drawn
  for (int i = 0; i < 4; ++i) {
    canvas.drawn.clear();
    console->update(steps[i]);
    if (alphas[i] < 0) {
      EXPECT_TRUE(canvas.drawn.empty()) << i;
    } else {
      ASSERT_EQ(canvas.drawn.size(), 1u) << i;
      EXPECT_EQ(canvas.drawn[0].alpha, alphas[i]) << i;
    }
  }
  EXPECT_FALSE(node(0)->_nodeUsed);
}

TEST_F(ReportTest, WrappedLinesCountAgainstFortyRows) {
  console->initialize();
  FakeCanvas canvas;
  DebugConsole::setCanvas(&canvas);
  // One row each: all 35 fit; the block ends at the bottom of the console.
  for (int i = 0; i < 35; ++i) console->addLine("short", {});
  console->update(0.1f);
  ASSERT_EQ(canvas.drawn.size(), 35u);
  // The console starts at 640 - 500 = 140. Of its 40 rows 35 are filled from the bottom, so the
  // first 5 stay empty and the first line is at 200.
  EXPECT_FLOAT_EQ(canvas.drawn[0].y, 640.0f - 500.0f + 12.0f * 5);
  EXPECT_FLOAT_EQ(canvas.drawn.back().y, 140.0f + 12.0f * 39);  // row 40 of 40
  // Two rows each (wider than the window): 20 lines make the 40 rows.
  const std::string wide(100, 'w');
  // As many lines as the ring has nodes, so no short line from above is left to be counted.
  for (int i = 0; i < 35; ++i) console->addLine(wide.c_str(), {});
  EXPECT_EQ(node(console->_currentNode)->_numLines, 2);
  canvas.drawn.clear();
  console->update(0.1f);
  ASSERT_EQ(canvas.drawn.size(), 20u);
  EXPECT_FLOAT_EQ(canvas.drawn[0].y, 140.0f);
  // Without a canvas the text stays as written, on one line.
  DebugConsole::setCanvas(nullptr);
  console->addLine(wide.c_str(), {});
  EXPECT_EQ(node(console->_currentNode)->_numLines, 1);
  EXPECT_EQ(node(console->_currentNode)->_outputString.c_str(), wide);
}

}  // namespace
