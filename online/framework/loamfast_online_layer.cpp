#include "online/framework/loamfast_online_layer.h"

#include <cstring>

#include "online/sdk/nhContainers/nh_string.h"
#include "online/services/front/flat_interface.h"
#include "online/services/front/front.h"
#include "online/services/front/init_parameters.h"
#include "online/services/loamfast/online_layer.h"
#include "online/services/store/key_value_store.h"

namespace {

using namespace loamfast;

// First form: the layer, login, player and task calls go to the flat
// interface; the variables read and write the key-value store's remote
// (class 1) and user (class 2) values directly. The flat interface's cloud,
// content, Facebook, reward, mail, friend, analytics and web-screen calls
// join here as the flat interface gains them (the empty layer's answers
// stand until then).
class Adapter : public OnlineLayer {
 public:
  int32_t getDefaultInitParameters(lfInitParameters* parameters) override {
    return lfGetDefaultInitParameters(parameters);
  }
  int32_t initialize(const lfInitParameters* parameters) override { return lfInitialize(parameters); }
  int32_t update() override { return lfUpdate(); }
  int32_t shutdown() override { return lfShutdown(); }
  bool isStarted() override { return lfIsStarted(); }
  void setLogLevel(int32_t threshold) override { lfSetLogLevel(threshold); }
  int32_t setEventCallback(OnlineEventCallback callback, void* userData) override {
    _callback = callback;
    _userData = userData;
    return lfSetEventCallback(callback != nullptr ? &forward : nullptr, this);
  }

  int32_t resumeLogin() override { return lfResumeLogin(); }
  int32_t reconnect() override { return lfReconnect(); }
  int32_t logOn(const char* userName, const char* password) override { return lfLogOn(userName, password); }
  int32_t logOff() override { return lfLogOff(); }
  int32_t getUsername(char* buffer, uint32_t size) override { return lfGetUsername(buffer, size); }
  uint64_t getUserId() override { return lfGetUserId(); }
  uint64_t getAnonymousUserId() override { return lfGetAnonymousUserId(); }
  int32_t getUserConnectionStatus() override { return lfIsStarted() ? lfGetUserConnectionStatus() : 0; }
  bool isUserConnectedToAllLobbies() override { return lfIsFullyConnected(); }

  int32_t startTask(int16_t handle) override { return lfStartTask(handle); }
  int32_t endTask(int16_t* handle) override { return lfEndTask(handle); }
  int32_t getTaskStatus(int16_t handle, int32_t* status) override {
    lfTaskStatus value{};
    const int32_t result = lfGetTaskStatus(handle, &value);
    if (result == 0 && status != nullptr) *status = static_cast<int32_t>(value);
    return result;
  }
  int32_t getTaskErrorCode(int16_t handle, int32_t* code) override { return lfGetTaskErrorCode(handle, code); }
  bool isTaskComplete(int16_t handle) override { return lfIsTaskComplete(handle); }

  int32_t getRemoteVariableAsInt(const char* key, int32_t* value) override {
    return withStore(key, [&](lfKeyValueStore* s) { return s->getInt(key, value, LF_STORAGE_REMOTE_VARIABLE); });
  }
  int32_t getRemoteVariableAsFloat(const char* key, float* value) override {
    return withStore(key, [&](lfKeyValueStore* s) { return s->getFloat(key, value, LF_STORAGE_REMOTE_VARIABLE); });
  }
  int32_t getRemoteVariableAsString(const char* key, char* buffer, uint32_t* size) override {
    return withStore(key, [&](lfKeyValueStore* s) { return s->getString(key, buffer, size, LF_STORAGE_REMOTE_VARIABLE); });
  }
  int32_t getUserCacheVariableAsInt(const char* key, int32_t* value) override {
    return withStore(key, [&](lfKeyValueStore* s) { return s->getInt(key, value, LF_STORAGE_USER); });
  }
  int32_t getUserCacheVariableAsFloat(const char* key, float* value) override {
    return withStore(key, [&](lfKeyValueStore* s) { return s->getFloat(key, value, LF_STORAGE_USER); });
  }
  int32_t getUserCacheVariableAsString(const char* key, char* buffer, uint32_t* size) override {
    return withStore(key, [&](lfKeyValueStore* s) { return s->getString(key, buffer, size, LF_STORAGE_USER); });
  }
  int32_t setUserCacheVariableAsInt(const char* key, int32_t value) override {
    return withStore(key, [&](lfKeyValueStore* s) { return s->setInt(key, value, LF_STORAGE_USER); });
  }
  int32_t setUserCacheVariableAsFloat(const char* key, float value) override {
    return withStore(key, [&](lfKeyValueStore* s) { return s->setFloat(key, value, LF_STORAGE_USER); });
  }
  int32_t setUserCacheVariableAsString(const char* key, const char* value) override {
    if (value == nullptr) return 3;
    return withStore(key, [&](lfKeyValueStore* s) { return s->setString(key, value, LF_STORAGE_USER); });
  }

 private:
  template <class Call>
  static int32_t withStore(const char* key, Call call) {
    if (!lfIsStarted()) return 1;
    if (key == nullptr || key[0] == '\0') return 3;
    lfKeyValueStore* store = lfKeyValueStore::getInstance();
    return store != nullptr ? call(store) : 6;
  }
  static void forward(uint32_t kind, const int32_t*, void* userData) {
    auto* self = static_cast<Adapter*>(userData);
    if (self != nullptr && self->_callback != nullptr) self->_callback(kind, self->_userData);
  }

  OnlineEventCallback _callback = nullptr;
  void* _userData = nullptr;
};

}  // namespace

namespace LoamfastOnline {

OnlineLayer& getLayer() {
  static Adapter adapter;
  return adapter;
}

void install() { setOnlineLayer(&getLayer()); }

}  // namespace LoamfastOnline
