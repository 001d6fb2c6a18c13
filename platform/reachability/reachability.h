#pragma once

#include <cstdint>

// Stand-in for the system's reachability service, asked about the zero
// address (the internet in general). The device starts reachable over a
// wired or wireless link; tests change the flags or make them unreadable.
// Read on the main thread by the network link.
namespace PlatformReachability {

constexpr uint32_t kFlagReachable = 1u << 1;
constexpr uint32_t kFlagConnectionRequired = 1u << 2;
constexpr uint32_t kFlagIsCellular = 1u << 18;

// The current flags; false (flags untouched) when the system gives none.
bool getFlags(uint32_t* flags);

void setFlags(uint32_t flags);
// While set, getFlags fails.
void setUnreadable(bool unreadable);
// Back to reachable and readable.
void reset();

}  // namespace PlatformReachability
