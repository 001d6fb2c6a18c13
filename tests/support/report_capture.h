#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "core/runtime/text/report.h"

// Captures reports for a test's scope: installs a report callback that
// records (severity, text) and returns `result`, a break hook that counts
// kwDebugBreak calls, and a system-log sink that records what the default
// callbacks print. Everything is restored when the capture ends. One capture
// at a time.
namespace Core {

class kwReportCapture {
 public:
  struct Report {
    int severity;
    std::string text;
  };

  // replaceCallback false keeps the current report callback (to test the
  // default one); the log sink and the break hook are captured either way.
  explicit kwReportCapture(bool replaceCallback = true);
  ~kwReportCapture();
  kwReportCapture(const kwReportCapture&) = delete;
  kwReportCapture& operator=(const kwReportCapture&) = delete;

  std::vector<Report> reports() const;
  std::vector<std::string> logLines() const;
  int breaks() const;
  // Reports recorded with the given severity.
  int count(int severity) const;
  void clear();

  // What the capturing callback returns.
  int result = 0;

 private:
  static int onReport(int severity, const char* text);
  static void onLog(const char* text);
  static void onBreak();

  mutable std::mutex _mutex;
  std::vector<Report> _reports;
  std::vector<std::string> _log;
  int _breaks = 0;
  kwReportCallback _previousCallback;
  int _previousNotifyLevel;
};

}  // namespace Core
