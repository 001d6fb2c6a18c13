#pragma once

// The tolerances the game's render settings and passes compare with: a
// magnitude of at most kNearZero counts as zero, and kSmallestNormal (the
// smallest normal float) keeps a square root or a divisor away from zero.
inline constexpr float kNearZero = 5e-7f;
inline constexpr float kSmallestNormal = 1.1754944e-38f;
