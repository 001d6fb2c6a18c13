#include "core/utils/net/network_activation.h"

#include <atomic>

namespace Utils {

namespace {
std::atomic<int> gActiveCount{0};
}  // namespace

int kwNetworkActivate() {
  gActiveCount.fetch_add(1, std::memory_order_acq_rel);
  return 0;
}

int kwNetworkDeactivate() {
  int now = gActiveCount.load(std::memory_order_acquire);
  do {
    if (now <= 0) return 1;
  } while (!gActiveCount.compare_exchange_weak(now, now - 1, std::memory_order_acq_rel));
  return 0;
}

int kwNetworkActiveCount() { return gActiveCount.load(std::memory_order_acquire); }

}  // namespace Utils
