#include "online/services/front/log_subscriber.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include "online/services/platform/lf_files.h"
#include "online/services/platform/lf_text.h"

namespace loamfast {

namespace {

std::atomic<int32_t> gThreshold{0};
std::atomic<int32_t> gDetailLevel{2};
std::atomic<lfLogSubscriber::LineSink> gSink{nullptr};
std::atomic<lfLogSubscriber::ReportSink> gReportSink{nullptr};

std::mutex gLogMutex;  // guards the activation log stream and its state
std::FILE* gActivationLog = nullptr;
bool gOpenAttempted = false;

const char* levelName(uint32_t level) {
  static const char* const kNames[3] = {"NOTICE", "WARNING", "ERROR"};
  return kNames[level < 3 ? level : 0];
}

}  // namespace

lfLogSubscriber& lfLogSubscriber::instance() {
  static lfLogSubscriber subscriber(true);
  // The SDK delivers channels behind their type ("warn/loamfast/..."):
  // the layer's channel is subscribed under each of the three types.
  static const bool subscribed = subscriber.addChannel("info/loamfast") && subscriber.addChannel("warn/loamfast") &&
                                 subscriber.addChannel("err/loamfast");
  (void)subscribed;
  return subscriber;
}

lfLogSubscriber& lfLogSubscriber::silentInstance() {
  static lfLogSubscriber subscriber(false);
  return subscriber;
}

void lfLogSubscriber::setThreshold(int32_t threshold) { gThreshold.store(threshold); }
int32_t lfLogSubscriber::getThreshold() { return gThreshold.load(); }
void lfLogSubscriber::setDetailLevel(int32_t level) { gDetailLevel.store(level); }
int32_t lfLogSubscriber::getDetailLevel() { return gDetailLevel.load(); }
void lfLogSubscriber::setStandardOutputSink(LineSink sink) { gSink.store(sink); }
void lfLogSubscriber::setReportSink(ReportSink sink) { gReportSink.store(sink); }

std::string lfLogSubscriber::makePrefix(uint32_t level, const char* channel, const char* function, const char* file,
                                        uint32_t line, bool forStandardOutput) {
  const char* name = levelName(level);
  const char* shownChannel = channel ? channel : "";
  if (forStandardOutput && std::strncmp(shownChannel, "loamfast/", 9) == 0) shownChannel += 9;
  const char* fn = function ? function : "";
  const char* src = file ? file : "";
  char prefix[256];
  switch (gDetailLevel.load()) {
    case 1:
      std::snprintf(prefix, sizeof(prefix), "%s %s", name, shownChannel);
      break;
    case 2:
      std::snprintf(prefix, sizeof(prefix), "%s %s %s", name, shownChannel, fn);
      break;
    case 3:
      std::snprintf(prefix, sizeof(prefix), "%s %s %s %s", name, shownChannel, fn, src);
      break;
    case 4:
      std::snprintf(prefix, sizeof(prefix), "%s %s %s %s:%u", name, shownChannel, fn, src, line);
      break;
    default:
      std::snprintf(prefix, sizeof(prefix), "%s", name);
      break;
  }
  return prefix;
}

std::string lfLogSubscriber::cutQueries(const char* text) {
  std::string out;
  if (!text) return out;
  const char* p = text;
  while (*p) {
    // A query follows a "?" inside a URL ("scheme://..."): drop it up to
    // the next blank or quote.
    if (*p == '?') {
      const std::string sofar = out;
      const size_t word = sofar.find_last_of(" \t\"'");
      const std::string lastWord = word == std::string::npos ? sofar : sofar.substr(word + 1);
      if (lastWord.find("://") != std::string::npos) {
        while (*p && *p != ' ' && *p != '\t' && *p != '"' && *p != '\'' && *p != '\n') ++p;
        continue;
      }
    }
    out.push_back(*p++);
  }
  return out;
}

namespace {

void printLine(uint32_t level, const char* channel, const char* file, const char* function, uint32_t line,
               const std::string& text) {
  std::string shown;
  shown.reserve(text.size() + 300);
  shown.append(1, '[');
  shown.append(lfLogSubscriber::makePrefix(level, channel, function, file, line, true));
  shown.append("] ");
  shown.append(text);
  shown.append(1, '\n');
  if (lfLogSubscriber::LineSink sink = gSink.load()) {
    sink(shown.c_str());
  } else {
    std::fputs(shown.c_str(), stdout);
  }
}

}  // namespace

void lfLogSubscriber::logMessage(uint32_t type, const char* channel, const char* file, const char* function,
                                 uint32_t line, const char* message) {
  const uint32_t level = type == 1 || type == 2 ? type : 0;
  // The channel without the type in front of it.
  if (channel) {
    for (const char* type : {"info/", "warn/", "err/"}) {
      if (std::strncmp(channel, type, std::strlen(type)) == 0) {
        channel += std::strlen(type);
        break;
      }
    }
  }
  const bool high = int32_t(level) >= gThreshold.load();
  // With a report sink every warning and error goes there, whatever the
  // threshold (the host's report levels decide what it shows).
  ReportSink report = _passesHigh && level >= 1 ? gReportSink.load() : nullptr;
  if (high != _passesHigh && !report) return;
  // Messages quote data (file contents, server answers, names): what would
  // not print, or would steer a terminal, is shown escaped.
  const std::string text = lfEscapeUnprintable(cutQueries(message));
  if (report) {
    report(level, channel ? channel : "", text.c_str());
  } else {
    printLine(level, channel, file, function, line, text);
  }
  if (high != _passesHigh) return;
  std::lock_guard<std::mutex> lock(gLogMutex);
  if (!gActivationLog) return;
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof(stamp), "%m/%d/%Y %H:%M:%S", &utc);
  std::fprintf(gActivationLog, "[%s %s] %s\n", stamp, makePrefix(level, channel, function, file, line, false).c_str(),
               text.c_str());
  std::fflush(gActivationLog);
}

void lfLogSubscriber::openActivationLog(const char* path) {
  std::lock_guard<std::mutex> lock(gLogMutex);
  if (gOpenAttempted) return;
  gOpenAttempted = true;
  if (path) gActivationLog = lfOpenPrivateFile(path, false);
}

void lfLogSubscriber::closeActivationLog() {
  std::lock_guard<std::mutex> lock(gLogMutex);
  if (gActivationLog) std::fclose(gActivationLog);
  gActivationLog = nullptr;
  gOpenAttempted = false;
}

bool lfLogSubscriber::isActivationLogOpen() {
  std::lock_guard<std::mutex> lock(gLogMutex);
  return gActivationLog != nullptr;
}

}  // namespace loamfast
