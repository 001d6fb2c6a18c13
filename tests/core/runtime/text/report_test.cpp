/*
 * Checks the path of a report from severity filter to formatted text, callback, listener and break
 * decision. Two process-wide levels steer it: the error level decides what may ask for a break,
 * the notify level what is printed, and both are read from a registry by name or set directly.
 * Report contexts add the lines of the open scopes to the text through a stack kept in a slot of
 * the current thread. Because levels, registry, callback and current thread are shared state, the
 * tests put back what they install.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/runtime/platform/debugger_query.h"
#include "core/runtime/settings/registry.h"
#include "core/runtime/text/report.h"
#include "core/runtime/text/report_context.h"
#include "core/runtime/threads/thread.h"
#include "tests/support/report_capture.h"
#include "tests/support/test_string_pool.h"

using namespace Core;

namespace {

// A settings registry installed as the Core's for the test, with the report
// settings read from it.
class ReportSettingsTest : public testing::Test {
 protected:
  // The registry member is already constructed when this body runs, so its address can be
  // installed here.
  ReportSettingsTest() { kwRegistry::setCurrent(&registry); }
  // The levels live outside the registry, so clearing it would not reset them. The defaults have
  // to be written and read back while this registry is still current, and only then is it
  // uninstalled.
  ~ReportSettingsTest() override {
    // Back to the start-up defaults.
    registry.clear();
    registry.setString("Core/@errorReportLevel", "kError");
    registry.setString("Core/@notifyReportLevel", "kNotice");
    registry.setBool("Core/@breakOnError", false);
    kwReadReportSettings();
    kwRegistry::setCurrent(nullptr);
    registry.clear();
  }
  void apply(const char* errorLevel, const char* notifyLevel, bool breakOnError) {
    registry.setString("Core/@errorReportLevel", errorLevel);
    registry.setString("Core/@notifyReportLevel", notifyLevel);
    registry.setBool("Core/@breakOnError", breakOnError);
    kwReadReportSettings();
  }

  // Declared before the registry, so it is constructed first and destroyed last.
  kwTestStringPoolScope strings;
  kwRegistry registry;
};

TEST(ReportNames, SeverityNamesAndUnknown) {
  const struct {
    int severity;
    const char* name;
  } cases[] = {{0, "INTERNAL ERROR"}, {1, "ERROR"}, {2, "WARNING"}, {3, "NOTICE"},
               {4, "INFO"},           {5, "UNKNOWN"}, {7, "UNKNOWN"}, {-1, "UNKNOWN"}};
  for (const auto& c : cases) EXPECT_STREQ(kwGetReportTypeName(c.severity), c.name) << c.severity;
  // The lookup takes the enumerator's spelling, not the printed name, and gives -1 on a miss.
  EXPECT_EQ(kwGetReportTypeFromName("kWarning"), kWarning);
  EXPECT_EQ(kwGetReportTypeFromName("WARNING"), -1);
  EXPECT_EQ(kwGetReportTypeFromName(nullptr), -1);
}

TEST_F(ReportSettingsTest, DefaultCallbackFiltersPrintsAndAsksToBreak) {
  struct Case {
    const char* errorLevel;
    const char* notifyLevel;
    bool breakOnError;
    int severity;
    bool printed;
    int result;
  };
  // Severities run from 0, the gravest, to 4. A report passes if its number is at most the higher
  // of the two levels, is printed if at most the notify level, and returns 1 if breakOnError is
  // set and it is at most the error level. With kInfo (4) and kInternalError (0), a notice (3)
  // passes, is not printed and returns 1.
  const Case cases[] = {
      {"kError", "kNotice", false, kNotice, true, 0},
      {"kError", "kNotice", false, kInfo, false, 0},     // filtered: nothing formatted
      {"kError", "kNotice", true, kError, true, 1},
      {"kError", "kNotice", true, kInternalError, true, 1},
      {"kError", "kNotice", true, kWarning, true, 0},    // above the error level
      {"kInfo", "kInternalError", true, kNotice, false, 1},  // passes on the error level only
      {"kInfo", "kInternalError", false, kNotice, false, 0},
      {"kWarning", "kWarning", true, kNotice, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.errorLevel << "/" << c.notifyLevel << " break " << c.breakOnError
                                    << " severity " << c.severity);
    apply(c.errorLevel, c.notifyLevel, c.breakOnError);
    // A new capture for each case starts with an empty log, so the expected count is 0 or 1.
    kwReportCapture capture(false);
    int result = -1;
    switch (c.severity) {
      case kError: result = kwReportError("disk %d", 7); break;
      case kWarning: result = kwReportWarning("disk %d", 7); break;
      case kNotice: result = kwReportNotice("disk %d", 7); break;
      case kInfo: result = kwReportInfo("disk %d", 7); break;
      default: {
        // Internal errors go through kwReportV here, which takes a va_list, so a small variadic
        // lambda builds one.
        auto internal = [](const char* format, ...) {
          va_list args;
          va_start(args, format);
          const int r = kwReportV(kInternalError, format, args);
          va_end(args);
          return r;
        };
        result = internal("disk %d", 7);
      }
    }
    EXPECT_EQ(result, c.result);
    const auto log = capture.logLines();
    EXPECT_EQ(log.size(), c.printed ? 1u : 0u);
    if (c.printed && !log.empty()) {
      EXPECT_EQ(log[0], std::string(kwGetReportTypeName(c.severity)) + ": disk 7\n");
    }
  }
}

TEST_F(ReportSettingsTest, ReportingSiteBreaksOnlyOnResultOne) {
  apply("kError", "kNotice", true);
  kwReportCapture capture(false);
  // With the error level at 1, the error returns 1 and breaks, while the warning (2) returns 0.
  // Both are printed because the notify level is 3.
  KW_REPORT_BREAK(kwReportError("stop here"));
  KW_REPORT_BREAK(kwReportWarning("go on"));
  EXPECT_EQ(capture.breaks(), 1);
  EXPECT_EQ(capture.logLines().size(), 2u);
}

TEST_F(ReportSettingsTest, LevelSettingsByNameAndTheirFallbacks) {
  apply("kInfo", "kWarning", false);
  EXPECT_EQ(kwGetErrorReportLevel(), kInfo);
  EXPECT_EQ(kwGetNotifyReportLevel(), kWarning);
  // A word that names no ReportType gives level 1, not the default.
  apply("verbose", "kNOTICE", false);
  // "kNOTICE" fails as well, since the names are case-sensitive, so both levels become 1.
  EXPECT_EQ(kwGetErrorReportLevel(), kError);
  EXPECT_EQ(kwGetNotifyReportLevel(), kError);
  // Missing settings change nothing; breakOnError falls back to the debugger
  // check (no debugger under the test runner).
  apply("kWarning", "kInfo", true);
  registry.clear();
  kwReadReportSettings();
  EXPECT_EQ(kwGetErrorReportLevel(), kWarning);
  EXPECT_EQ(kwGetNotifyReportLevel(), kInfo);
  // Unlike the levels, the `true` applied above is not kept once the setting is gone.
  EXPECT_EQ(kwGetBreakOnError(), kwIsDebuggerAttached());
  // Without a registry nothing changes at all.
  kwRegistry::setCurrent(nullptr);
  kwReadReportSettings();
  EXPECT_EQ(kwGetErrorReportLevel(), kWarning);
  // The fixture's destructor needs the registry current again, because reading settings without
  // one would leave the levels of this test in force.
  kwRegistry::setCurrent(&registry);
}

TEST(Report, UnknownSeverityPrintsWhenTheLevelsReachIt) {
  kwReportCapture capture(false);
  // Severity 7 is within level 9 and is printed under the name UNKNOWN; 10 lies above it and is
  // dropped.
  kwSetNotifyReportLevel(9);
  auto report = [](int severity, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int r = kwReportV(severity, format, args);
    va_end(args);
    return r;
  };
  EXPECT_EQ(report(7, "odd %s", "one"), 0);
  EXPECT_EQ(report(10, "filtered"), 0);
  const auto log = capture.logLines();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "UNKNOWN: odd one\n");
}

TEST(Report, CallbackResultListenerAndNullCallback) {
  kwReportCapture capture;
  capture.result = 5;
  // Static, because a lambda passed as a plain function pointer cannot capture locals.
  static int heard = 0;
  static std::string heardText;
  kwSetReportListener([](int severity, const char* text) {
    heard = severity;
    heardText = text;
    return 1;  // ignored
  });
  // The callback's 5 is returned, not the listener's 1. The listener gets the finished text, with
  // prefix and newline.
  EXPECT_EQ(kwReportWarning("low %s", "fuel"), 5);
  EXPECT_EQ(heard, kWarning);
  EXPECT_EQ(heardText, "WARNING: low fuel\n");
  EXPECT_EQ(kwReportInfo("quiet"), 0);  // filtered before the callback
  ASSERT_EQ(capture.reports().size(), 1u);
  EXPECT_EQ(capture.reports()[0].text, "WARNING: low fuel\n");
  kwSetReportListener(nullptr);

  // Null selects the default callback; it does not leave reporting without one.
  kwSetReportCallback(nullptr);
  EXPECT_EQ(kwGetReportCallback(), &kwDefaultReportCallback);
}

TEST(Report, LongMessagesAndOutputAreCut) {
  kwReportCapture capture;
  const std::string longText(3000, 'm');
  // The limit applies to the formatted message alone; prefix and newline are added after the cut.
  kwReportError("%s", longText.c_str());
  ASSERT_EQ(capture.reports().size(), 1u);
  // "ERROR: " + 1023 characters + "\n".
  EXPECT_EQ(capture.reports()[0].text, "ERROR: " + longText.substr(0, 1023) + "\n");

  // kwOutput adds neither prefix nor newline. The "|" falls behind the cut, and the call still
  // returns 0.
  EXPECT_EQ(kwOutput("%s|", longText.c_str()), 0);
  kwOutput("plain %d", 3);
  const auto log = capture.logLines();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], longText.substr(0, 1023));
  EXPECT_EQ(log[1], "plain 3");
}

TEST(ReportContext, LinesAreListedNewestFirstWhileTheirScopesLast) {
  kwThread thread;
  // Context lines are stored per engine thread, so one must be current before the first scope
  // opens.
  kwThread::setCurrent(&thread);
  kwReportCapture capture;
  {
    kwReportContext outer("Loading %s", "levels:/Global/global.kwz");
    {
      kwReportContext inner("Reading node %d", 12);
      kwReportError("bad field");
    }
    kwReportWarning("after inner");
  }
  kwReportError("no context");
  const auto reports = capture.reports();
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[0].text, "ERROR: bad field\n\nReading node 12\nLoading levels:/Global/global.kwz\n");
  EXPECT_EQ(reports[1].text, "WARNING: after inner\n\nLoading levels:/Global/global.kwz\n");
  EXPECT_EQ(reports[2].text, "ERROR: no context\n");
  // The stack object stays in the thread's slot after the last scope has closed; only its list is
  // empty.
  auto* stack = static_cast<kwMemoStack*>(thread.getThreadLocalObject(kwThread::kSlotReportContext));
  ASSERT_NE(stack, nullptr);
  EXPECT_EQ(stack->_head, nullptr);
  EXPECT_EQ(stack->getRefCount(), 1u);  // held by the slot only

  // Context lines are cut at 255 characters; the report text at 2047.
  const std::string longLine(400, 'c');
  {
    kwReportContext a("%s", longLine.c_str());
    kwReportContext b("%s", longLine.c_str());
    kwReportContext c("%s", longLine.c_str());
    kwReportContext d("%s", longLine.c_str());
    kwReportContext e("%s", longLine.c_str());
    EXPECT_EQ(std::string(e.getText()), longLine.substr(0, 255));
    kwReportError("%s", std::string(1000, 'x').c_str());
  }
  EXPECT_EQ(capture.reports().back().text.size(), 2047u);
  // Uninstalled before the local `thread` is destroyed, or the current pointer would dangle.
  kwThread::setCurrent(nullptr);
}

TEST(ReportContext, ThreadsWithoutAnEngineThreadHaveNoLines) {
  kwThread::setCurrent(nullptr);
  kwReportCapture capture;
  {
    // With no current thread the line is not kept, and the report gets no blank separator line
    // either.
    kwReportContext context("ignored");
    kwReportError("plain");
  }
  ASSERT_EQ(capture.reports().size(), 1u);
  EXPECT_EQ(capture.reports()[0].text, "ERROR: plain\n");
}

}  // namespace
