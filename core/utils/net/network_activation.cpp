/*
 * Funnels calls into kwNetworkInit through one shared mutex, so the count is never read during a
 * change made here.
 */
#include "core/utils/net/network_activation.h"

#include <mutex>

#include "core/utils/network_init.h"

namespace Utils {

namespace {
// A function-local static is constructed on first use, even during static initialisation.
std::mutex& activationLock() {
  static std::mutex lock;
  return lock;
}
}  // namespace

int kwNetworkActivate() {
  std::lock_guard<std::mutex> guard(activationLock());
  return kwNetworkInit::activate();
}

int kwNetworkDeactivate() {
  std::lock_guard<std::mutex> guard(activationLock());
  return kwNetworkInit::deactivate();
}

int kwNetworkActiveCount() {
  std::lock_guard<std::mutex> guard(activationLock());
  return kwNetworkInit::_activeCount;
}

}  // namespace Utils
