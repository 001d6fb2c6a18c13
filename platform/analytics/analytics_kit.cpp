/*
 * Keeps the messaging, attribution and identifier state in function-local statics, so everything
 * in the process shares it until it is reset. Tests script messages by event name; a controller
 * looks them up, and a message makes the view that is then presented. The three areas are
 * independent, and each has its own reset. Clients, settings and controllers are handed out as raw
 * pointers that the caller must give back to the matching release function.
 */
#include "platform/analytics/analytics_kit.h"

#include <sys/random.h>

#include <cstdio>

namespace PlatformAnalytics {

namespace {

// Owns the scripted messages and the presented view. Clients and controllers are only counted: the
// first count falls when one is freed, the second only at a reset.
struct MessagingState {
  std::map<std::string, std::unique_ptr<Message>> messages;
  std::unique_ptr<MessagingConfiguration> lastConfiguration;
  int liveClients = 0;
  int controllers = 0;
  std::unique_ptr<MessageViewController> presented;
  int presentedCount = 0;
};

MessagingState& messaging() {
  static MessagingState state;
  return state;
}

struct TrackerState {
  std::unique_ptr<AttributionTracker> tracker;
  int starts = 0;
};

TrackerState& tracking() {
  static TrackerState state;
  return state;
}

std::map<std::pair<std::string, std::string>, std::string>& identifiers() {
  static std::map<std::pair<std::string, std::string>, std::string> map;
  return map;
}

}  // namespace

std::unique_ptr<MessageViewController> Message::makeViewController(MessageAction action) {
  if (!hasView) return nullptr;
  // The view keeps a plain pointer to this message, so the message must outlive it.
  return std::make_unique<MessageViewController>(this, std::move(action));
}

Message* MessageController::messageForEvent(const char* eventName) {
  if (!eventName) return nullptr;
  // Uses find because indexing the map would add an empty entry for each unknown name.
  auto found = messaging().messages.find(eventName);
  return found == messaging().messages.end() ? nullptr : found->second.get();
}

MessagingClient* MessagingKit::createClient(const MessagingConfiguration& configuration) {
  messaging().lastConfiguration = std::make_unique<MessagingConfiguration>(configuration);
  ++messaging().liveClients;
  return new MessagingClient(configuration);
}

void MessagingKit::freeClient(MessagingClient* client) {
  if (!client) return;
  --messaging().liveClients;
  delete client;
}

// The settings only point at the client; releasing them does not free it.
MessageSettings* MessagingKit::makeSettings(MessagingClient* client) { return new MessageSettings{client}; }
void MessagingKit::releaseSettings(MessageSettings* settings) { delete settings; }

MessageController* MessagingKit::makeController(MessageSettings* settings) {
  ++messaging().controllers;
  return new MessageController(settings);
}

void MessagingKit::releaseController(MessageController* controller) { delete controller; }

Message* MessagingKit::scriptMessage(const std::string& eventName) {
  auto& slot = messaging().messages[eventName];
  // Replacing a message destroys the earlier one, so pointers to it must not be kept.
  slot = std::make_unique<Message>(eventName);
  return slot.get();
}

void MessagingKit::reset() {
  MessagingState& state = messaging();
  // The view goes first because it points at a message that the next line destroys. Free the
  // clients before a reset, as it only zeroes their count.
  state.presented.reset();
  state.messages.clear();
  state.lastConfiguration.reset();
  state.liveClients = 0;
  state.controllers = 0;
  state.presentedCount = 0;
}

const MessagingConfiguration* MessagingKit::lastConfiguration() { return messaging().lastConfiguration.get(); }
int MessagingKit::liveClients() { return messaging().liveClients; }
int MessagingKit::controllersMade() { return messaging().controllers; }
MessageViewController* MessagingKit::presented() { return messaging().presented.get(); }

void MessagingKit::present(std::unique_ptr<MessageViewController> view) {
  // Destroys any view presented before. Dismissing leaves the count alone, so it tells how many
  // presentations there have been since the last reset.
  messaging().presented = std::move(view);
  ++messaging().presentedCount;
}

void MessagingKit::dismiss() { messaging().presented.reset(); }
int MessagingKit::presentedCount() { return messaging().presentedCount; }

AttributionTracker* AttributionTracker::start(const StartParameters& parameters) {
  TrackerState& state = tracking();
  ++state.starts;
  // A second start keeps the same tracker with its delegate, recorded events and attribution, and
  // replaces just the parameters. The start count still rises.
  if (!state.tracker) state.tracker = std::make_unique<AttributionTracker>();
  state.tracker->parameters = parameters;
  return state.tracker.get();
}

AttributionTracker* AttributionTracker::instance() { return tracking().tracker.get(); }

void AttributionTracker::reset() {
  tracking().tracker.reset();
  tracking().starts = 0;
}

int AttributionTracker::startCount() { return tracking().starts; }

std::string IdentifierService::identifier(const char* domain, const char* key) {
  // A null domain or key is the same as an empty one. Keeping the two as a pair holds "ab" with
  // "c" apart from "a" with "bc".
  auto name = std::make_pair(std::string(domain ? domain : ""), std::string(key ? key : ""));
  auto found = identifiers().find(name);
  if (found != identifiers().end()) return found->second;
  uint8_t bytes[16] = {};
  // On failure nothing is stored, so a later call tries again.
  if (getrandom(bytes, sizeof bytes, 0) != sizeof bytes) return "";
  // 32 hex digits, 4 hyphens and the terminator make 37.
  char text[37];
  std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", bytes[0],
                bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
  identifiers()[name] = text;
  return text;
}

void IdentifierService::setIdentifier(const std::string& domain, const std::string& key, const std::string& value) {
  // Replaces an identifier made earlier, so later lookups of the same pair return this value.
  identifiers()[{domain, key}] = value;
}

void IdentifierService::reset() { identifiers().clear(); }

}  // namespace PlatformAnalytics
