#pragma once

#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "online/sdk/nhPlatformSocket/nh_host_resolver.h"

namespace sdktest {

// A scripted resolver: answers by name, fails for unknown names, and can hold
// every resolve until it is released.
class FakeResolver : public nhHostResolver {
 public:
  void answer(const std::string& name, std::vector<uint32_t> networkOrder) {
    std::lock_guard<std::mutex> lock(_mutex);
    _answers[name] = std::move(networkOrder);
  }
  void holdResolves() {
    std::lock_guard<std::mutex> lock(_mutex);
    _held = true;
  }
  void release() {
    std::lock_guard<std::mutex> lock(_mutex);
    _held = false;
    _changed.notify_all();
  }
  // Waits until a resolve has begun (and is held).
  void waitForResolve() {
    std::unique_lock<std::mutex> lock(_mutex);
    _changed.wait(lock, [&] { return _entered > 0; });
  }
  int entered() {
    std::lock_guard<std::mutex> lock(_mutex);
    return _entered;
  }

  int32_t resolve(const char* hostName, nhInAddr* out, uint32_t max, uint32_t* found) override {
    std::unique_lock<std::mutex> lock(_mutex);
    ++_entered;
    _changed.notify_all();
    _changed.wait(lock, [&] { return !_held; });
    *found = 0;
    auto it = _answers.find(hostName);
    if (it == _answers.end()) return -2;  // EAI_NONAME
    for (uint32_t v : it->second) {
      if (*found == max) break;
      out[(*found)++] = nhInAddr(v);
    }
    return 0;
  }

 private:
  std::mutex _mutex;
  std::condition_variable _changed;
  std::map<std::string, std::vector<uint32_t>> _answers;
  bool _held = false;
  int _entered = 0;
};

}  // namespace sdktest
