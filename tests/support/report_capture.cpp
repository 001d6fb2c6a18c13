/*
 * Routes reports, log lines and debug breaks into the live capture. The static hooks get no object
 * argument, so they find it through one file-wide pointer that the constructor sets and the
 * destructor clears. Hooks and readers lock the same mutex, and readers return copies.
 */
#include "tests/support/report_capture.h"

namespace Core {

namespace {
kwReportCapture* gActive = nullptr;
}  // namespace

kwReportCapture::kwReportCapture(bool replaceCallback)
    : _previousCallback(kwGetReportCallback()), _previousNotifyLevel(kwGetNotifyReportLevel()) {
  // Set before the hooks go in, so that their first call already finds a capture.
  gActive = this;
  if (replaceCallback) kwSetReportCallback(&kwReportCapture::onReport);
  kwSetSystemLogSink(&kwReportCapture::onLog);
  kwSetDebugBreakHook(&kwReportCapture::onBreak);
}

kwReportCapture::~kwReportCapture() {
  kwSetReportCallback(_previousCallback);
  // The constructor only saves this level; restoring it undoes changes a test made meanwhile.
  kwSetNotifyReportLevel(_previousNotifyLevel);
  kwSetSystemLogSink(nullptr);
  kwSetDebugBreakHook(nullptr);
  gActive = nullptr;
}

int kwReportCapture::onReport(int severity, const char* text) {
  if (gActive == nullptr) return 0;
  std::lock_guard<std::mutex> lock(gActive->_mutex);
  gActive->_reports.push_back({severity, text});
  return gActive->result;
}

void kwReportCapture::onLog(const char* text) {
  if (gActive == nullptr) return;
  std::lock_guard<std::mutex> lock(gActive->_mutex);
  gActive->_log.emplace_back(text);
}

void kwReportCapture::onBreak() {
  if (gActive == nullptr) return;
  std::lock_guard<std::mutex> lock(gActive->_mutex);
  ++gActive->_breaks;
}

std::vector<kwReportCapture::Report> kwReportCapture::reports() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return _reports;
}

std::vector<std::string> kwReportCapture::logLines() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return _log;
}

int kwReportCapture::breaks() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return _breaks;
}

int kwReportCapture::count(int severity) const {
  std::lock_guard<std::mutex> lock(_mutex);
  int n = 0;
  // With recorded severities 1, 2, 1, count(1) gives 2.
  for (const Report& r : _reports) n += r.severity == severity ? 1 : 0;
  return n;
}

// Leaves `result` and the installed hooks as they are, so capturing goes on.
void kwReportCapture::clear() {
  std::lock_guard<std::mutex> lock(_mutex);
  _reports.clear();
  _log.clear();
  _breaks = 0;
}

}  // namespace Core
