/*
 * Offers two separate sources: a repeatable sequence that depends only on its seed, and bytes from
 * the system's device read through one process-wide descriptor. Reads run without the lock, which
 * guards only opening and replacing that descriptor.
 */
#include "online/sdk/nhUtilities/nh_random.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "online/sdk/nhPlatformLog/nh_log.h"

void nhRandom::setSeed(uint32_t seed) {
  if (seed == 0) {
    NH_LOG_WARNING("random", "A seed of 0 was replaced by the seed %u.", kZeroSeedReplacement);
    seed = kZeroSeedReplacement;
  }
  _seed = seed;
}

uint32_t nhRandom::nextUInt() {
  // Splitting the seed keeps the result within 32 signed bits. Seed 127773 gives hi 1 and lo 0, so
  // t is -2836, and adding the modulus makes it 2147480811.
  uint32_t hi = _seed / 127773u;
  uint32_t lo = _seed % 127773u;
  int32_t t = int32_t(16807 * int64_t(lo) - 2836 * int64_t(hi));
  if (t < 1) t += 2147483647;
  _seed = uint32_t(t);
  return _seed;
}

namespace {

// The device descriptor lives from first use to process exit; -1 until
// opened. Readers on several threads share it, so opening and reopening are
// serialised.
std::atomic<int> g_device{-1};
std::mutex g_deviceMutex;

int openDevice() { return open("/dev/urandom", O_RDONLY | O_CLOEXEC); }

bool readAll(int fd, uint8_t* out, uint32_t count) {
  if (fd < 0) return false;
  while (count > 0) {
    ssize_t n = read(fd, out, count);
    // A short read goes on with the rest; end of file or an error fails the whole request.
    if (n <= 0) return false;
    out += n;
    count -= uint32_t(n);
  }
  return true;
}

}  // namespace

void nhTrulyRandomImpl::getRandomBytes(void* buffer, uint32_t count) {
  auto* out = static_cast<uint8_t*>(buffer);
  int fd = g_device.load();
  if (fd < 0) {
    std::lock_guard<std::mutex> lock(g_deviceMutex);
    // Another thread may have opened the device while this one waited.
    fd = g_device.load();
    if (fd < 0) {
      fd = openDevice();
      g_device.store(fd);
    }
  }
  if (readAll(fd, out, count)) return;
  {
    std::lock_guard<std::mutex> lock(g_deviceMutex);
    // Only a thread that still finds its failed descriptor installed replaces it; the others take
    // the newer one.
    if (g_device.load() == fd) {
      if (fd >= 0) close(fd);
      fd = openDevice();
      g_device.store(fd);
    } else {
      fd = g_device.load();
    }
  }
  // The retry fills the buffer again from its start.
  if (readAll(fd, out, count)) return;
  NH_LOG_ERROR("random", "The random device could not be read.");
  std::abort();
}

uint32_t nhTrulyRandomImpl::getRandomUInt() {
  uint32_t value = 0;
  getRandomBytes(&value, sizeof(value));
  return value;
}
