#pragma once

// Result of engine operations. Operations that return int use the same
// values: 0 for success, 1 for failure.
namespace Keel {

enum kwResult : int {
  kSuccess = 0,
  kFailure = 1,
};

}  // namespace Keel
