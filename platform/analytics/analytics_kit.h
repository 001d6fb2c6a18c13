#pragma once

// Stand-ins for the analytics side of the device: the analytics service's
// in-app messaging client (configuration, client, message settings and a
// message controller whose messages tests script per event name), the
// install-attribution tracker's client (started once, events recorded, an
// attribution dictionary the tests set, the identity-link callback) and
// the device-identifier helper (one identifier per domain and key). Every
// call is recorded for the tests. Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace PlatformAnalytics {

// ---- In-app messaging client ------------------------------------------------

struct MessagingConfiguration {
  int64_t appId = 0;
  std::string apiKey;
  std::string userId;
  std::string deviceId;
  // The client's own endpoints unless set.
  std::string eventUrl = "https://events.messaging.invalid/";
  std::string contentUrl = "https://content.messaging.invalid/";
  std::string linkUrl = "https://link.messaging.invalid/";
};

class MessagingClient {
 public:
  explicit MessagingClient(const MessagingConfiguration& configuration) : configuration(configuration) {}
  MessagingConfiguration configuration;
};

// (action kind, action text, game number)
using MessageAction = std::function<void(int32_t, const char*, int32_t)>;

class Message;
class MessageViewController {
 public:
  MessageViewController(Message* message, MessageAction action) : message(message), action(std::move(action)) {}
  // The player presses a button. The callback may dismiss this view: it
  // runs from a copy and nothing of the view is used after it.
  void press(int32_t kind, const char* text, int32_t game) {
    MessageAction call = action;
    if (call) call(kind, text, game);
  }
  Message* message;
  MessageAction action;
};

class Message {
 public:
  explicit Message(std::string eventName) : eventName(std::move(eventName)) {}
  // Null when the test said the message has no view.
  std::unique_ptr<MessageViewController> makeViewController(MessageAction action);
  void wasShownToUser() { ++shownCount; }
  std::string eventName;
  bool hasView = true;
  int shownCount = 0;
};

struct MessageSettings {
  MessagingClient* client = nullptr;
};

class MessageController {
 public:
  explicit MessageController(MessageSettings* settings) : settings(settings) {}
  // The scripted message of the event name, or null.
  Message* messageForEvent(const char* eventName);
  MessageSettings* settings;
};

// The messaging kit's factory and the tests' script and record.
class MessagingKit {
 public:
  static MessagingClient* createClient(const MessagingConfiguration& configuration);
  static void freeClient(MessagingClient* client);
  static MessageSettings* makeSettings(MessagingClient* client);
  static void releaseSettings(MessageSettings* settings);
  static MessageController* makeController(MessageSettings* settings);
  static void releaseController(MessageController* controller);

  // Tests: a message for the event name (replacing one before).
  static Message* scriptMessage(const std::string& eventName);
  static void reset();
  // What was made (the last configuration given), how many clients live.
  static const MessagingConfiguration* lastConfiguration();
  static int liveClients();
  static int controllersMade();
  // The view controller presented last, null when none (it stays until
  // dismissed).
  static MessageViewController* presented();
  static void present(std::unique_ptr<MessageViewController> view);
  static void dismiss();
  static int presentedCount();
};

// ---- Install-attribution tracker ----------------------------------------------

// A member of the attribution dictionary.
struct AttributionValue {
  enum Kind { Text, Number, Boolean, Other };
  Kind kind = Other;
  std::string text;
  double number = 0;
  bool flag = false;
};

class AttributionTracker {
 public:
  struct Delegate {
    virtual ~Delegate() = default;
    virtual void identityLinkResult(bool linked) = 0;
    virtual void attributionResult() = 0;
  };
  struct StartParameters {
    std::string appId;
    bool retrieveAttribution = false;
    bool consoleLogging = false;
  };
  struct TrackedEvent {
    std::string name;
    std::string data;
  };

  static AttributionTracker* start(const StartParameters& parameters);
  // Null until started.
  static AttributionTracker* instance();
  void setDelegate(Delegate* delegate) { _delegate = delegate; }
  void trackEvent(const char* name, const char* data) { tracked.push_back({name ? name : "", data ? data : ""}); }
  const std::vector<std::pair<std::string, AttributionValue>>& attributionData() const { return attribution; }

  // Tests.
  static void reset();
  static int startCount();
  void linkIdentity(bool linked) {
    if (_delegate) _delegate->identityLinkResult(linked);
  }

  StartParameters parameters;
  std::vector<TrackedEvent> tracked;
  std::vector<std::pair<std::string, AttributionValue>> attribution;

 private:
  Delegate* _delegate = nullptr;
};

// ---- Device-identifier helper ---------------------------------------------------

class IdentifierService {
 public:
  // The identifier of a domain under a key: made once (a random UUID text)
  // and the same on later calls of this process; tests may set it.
  static std::string identifier(const char* domain, const char* key);
  static void setIdentifier(const std::string& domain, const std::string& key, const std::string& value);
  static void reset();
};

}  // namespace PlatformAnalytics
