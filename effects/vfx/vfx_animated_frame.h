#pragma once

#include "core/utils/random_state.h"
#include "effects/vfx/vfx_effect.h"
#include "effects/vfx/vfx_primitive_instance.h"
#include "math/vec2.h"

// The three operations every primitive uses on an instance's animated-frame
// state (kwVfxAnimatedFrameInstance) for a frame data object
// (kwVfxAnimatedFrame): set it up when the instance is born, advance it once
// per update, and turn it into the four corner texture coordinates of the
// current frame. They allocate nothing and touch only the state and the
// generator they are given; the draws each takes are listed with it.
//
// N is _rows x _columns, a 0 of either read as 1. The flip-book's wrap is
// computed rather than stepped: a loop takes the position modulo N, a
// ping-pong reflects it at both ends (toggling _reverse once for each end
// crossed), so any step returns at once; a step that is not finite holds
// frame 0.

namespace Vfx {

// The frame count N of the data (at least 1).
int kwVfxFrameCount(const kwVfxAnimatedFrame& data);

// At birth, with the manager's generator: the start frame (a full draw when
// _randomStart), _reverse for kLoopReverse, then a bit draw for each
// random mirror (U first) and for a random rotation.
void initAnimatedFrame(const kwVfxAnimatedFrame& data, Utils::kwRandomState& random, kwVfxAnimatedFrameInstance& state);

// Once per update step: dt the manager's step (seconds), t the instance's
// normalised life, random the instance's generator (the flip-book takes a
// bit draw for the rate's sign, then the rate curve's draws).
void updateAnimatedFrame(const kwVfxAnimatedFrame& data, float dt, kwVfxAnimatedFrameInstance& state, float t,
                         Utils::kwRandomState& random);

// The corners of the current frame, in the order the primitives' quads use
// (before rotation: (uA, vA), (uA, vB), (uB, vA), (uB, vB)); flips and the
// quarter turns of the state applied. A scrolling texture takes two bit
// draws (the signs of the U and V offsets) and the offset curves' draws.
void computeFrameUVs(const kwVfxAnimatedFrame& data, const kwVfxAnimatedFrameInstance& state, Math::kwVec2f uv[4],
                     Utils::kwRandomState& random);

// The same corners as plain pairs; without frames, the whole texture in
// the quads' vertex order.
void computeFrameCorners(const kwVfxAnimatedFrame* frames, const kwVfxAnimatedFrameInstance& state,
                         Utils::kwRandomState& random, float out[4][2]);

}  // namespace Vfx
