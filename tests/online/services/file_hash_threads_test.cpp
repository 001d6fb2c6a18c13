#include <openssl/sha.h>

#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "online/services/platform/lf_device.h"
#include "tests/online/services/online_test_support.h"

using namespace loamfast;

// Large files are read ahead on a helper thread while the caller hashes:
// several callers at once, each with its own helper, get the digests of
// their own files.
TEST_F(OnlineTest, FilesHashedWhileReadAheadFromSeveralThreads) {
  ScratchDirectory scratch;
  constexpr int kThreads = 3;
  std::vector<std::string> paths;
  std::vector<std::vector<uint8_t>> expected;
  for (int t = 0; t < kThreads; ++t) {
    std::string bytes(size_t(600 << 10) + size_t(t) * 4097, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char((i + size_t(t)) * 2654435761u >> 24);
    paths.push_back(scratch.path() + "/file" + std::to_string(t));
    std::ofstream(paths.back(), std::ios::binary) << bytes;
    expected.emplace_back(20);
    SHA1(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), expected.back().data());
  }
  std::vector<int> matches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 4; ++round) {
        uint8_t digest[20];
        uint32_t size = sizeof(digest);
        if (hashFile("sha1", paths[size_t(t)].c_str(), digest, &size) == 0 && size == 20 &&
            std::memcmp(digest, expected[size_t(t)].data(), 20) == 0) {
          ++matches[size_t(t)];
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(matches[size_t(t)], 4) << t;
}
