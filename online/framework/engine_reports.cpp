/*
 * Gathers log messages from two sources, the SDK's channels through logMessage() and the layer's
 * own through fromTheLayer(), into one list guarded by a mutex. report() empties that list into
 * the engine's report functions. install() connects both sources; remove() disconnects them first
 * and then reports what is left.
 */
#include "online/framework/engine_reports.h"

#include <cstring>

#include "core/runtime/text/report.h"
#include "online/services/front/log_subscriber.h"

namespace LoamfastOnline {

EngineReports& EngineReports::instance() {
  static EngineReports reports;
  return reports;
}

void EngineReports::install() {
  if (!isLinked()) {
    addChannel("warn");
    addChannel("err");
  }
  loamfast::lfLogSubscriber::instance();
  loamfast::lfLogSubscriber::setReportSink(&fromTheLayer);
}

void EngineReports::remove() {
  loamfast::lfLogSubscriber::setReportSink(nullptr);
  removeAllChannels();
  report();
}

void EngineReports::report() {
  std::vector<Entry> entries;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    // Swapping keeps the lock short: the engine's handlers run after it is released, so a message
    // logged from inside one can be added without a deadlock.
    entries.swap(_entries);
  }
  for (const Entry& entry : entries) {
    if (entry.level >= 2) {
      Core::kwReportError("Online (%s): %s", entry.channel.c_str(), entry.text.c_str());
    } else {
      Core::kwReportWarning("Online (%s): %s", entry.channel.c_str(), entry.text.c_str());
    }
  }
}

void EngineReports::logMessage(uint32_t type, const char* channel, const char*, const char*, uint32_t,
                               const char* message) {
  const char* name = channel != nullptr ? channel : "";
  // Both prefixes are tried in turn, so "warn/http" is reported as "http", while a name with
  // neither stays whole.
  for (const char* prefix : {"warn/", "err/"}) {
    if (std::strncmp(name, prefix, std::strlen(prefix)) == 0) name += std::strlen(prefix);
  }
  // The layer's channel comes through its own subscriber.
  if (std::strncmp(name, "loamfast", 8) == 0 && (name[8] == '\0' || name[8] == '/')) return;
  add(type, name, loamfast::lfLogSubscriber::cutQueries(message).c_str());
}

void EngineReports::fromTheLayer(uint32_t level, const char* channel, const char* text) {
  instance().add(level, channel, text);
}

void EngineReports::add(uint32_t level, const char* channel, const char* text) {
  std::lock_guard<std::mutex> lock(_mutex);
  if (_entries.size() < kMaxEntries) _entries.push_back(Entry{level, channel ? channel : "", text ? text : ""});
}

}  // namespace LoamfastOnline
