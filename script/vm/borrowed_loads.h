#pragma once

#include <cstdint>

// Borrowed loads: an ldloc whose copy of a counted object is used up before
// anything could change the local lends the object instead of taking a
// reference of it (the private forms ldloc.N.borrowed and ldloc.s.borrowed),
// which saves an atomic increment at the load and an atomic decrement where
// the copy goes (typically `p.x += p.vx`: ldloc p; dup; ldfld x; ldloc p;
// ldfld vx; add; stfld x).
//
// Why a load may lend: the local holds its reference for as long as the lent
// copies live, because the run of instructions after the load, up to the
// one that uses up the last copy, holds only instructions that touch no
// local, call nothing, keep no value and do not branch:
//   - pushes of locals, arguments, constants, null, strings and static
//     fields;
//   - dup and pop; ldfld (the copy may be its object);
//   - arithmetic, comparisons, neg, not and the conversions (no copy may be
//     an operand);
//   - stfld, whose object (not its value) may be a copy.
// A run that holds anything else, or is longer than kBorrowWindow
// instructions, keeps the plain load. An ldloc followed by ldfld keeps it
// too: the run loop pairs the two and pushes no copy at all. Branches into
// the run are harmless: every instruction reads from the slot whether it
// holds a counted or a lent object.
//
// The lent copy is the local's words with the representation
// kUncountedObject (it owns nothing); a local that holds no counted object
// when the load runs is copied as ldloc copies it.
//
// Chosen over a check at run time: the run is read once, when the body is
// loaded (after the verifier has accepted it), so the load costs what a
// plain one costs.

namespace DotNet {

// Instructions a borrowed load may look ahead (the load itself not counted).
constexpr int kBorrowWindow = 24;

// Whether the copy the load ending at `next` pushes is used up as above
// (next: offset of the instruction after the load in a body of length
// bytes).
bool lendsLoadedCopy(const uint8_t* body, int length, int next);

// Rewrites every ldloc of a verified body that may lend into its borrowed
// form; returns how many.
int markBorrowedLoads(uint8_t* body, int length);

}  // namespace DotNet
