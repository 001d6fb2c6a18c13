#pragma once

#include "core/object/fields/property_kind.h"
#include "core/object/meta/object.h"

// UI time: seconds in 32-bit floats, read as points on the wrapping timer
// circle of the engine's time arithmetic (the period P is 16384 s times the
// global time scale, H = P / 2). The action sequences, events and
// animations compare and add times only through these operations.
//
// UI data also states times in frames at 30 frames per second: a frame
// property is a reflected int view of a float seconds field. Reading gives
// seconds x 30 + 0.5 truncated toward zero, saturated to the int range (a
// value that is not a number reads 0); writing stores frames / 30.

namespace Trellis {

constexpr float kFramesPerSecond = 30.0f;
constexpr float kTimeEpsilon = 5e-7f;

// a + b on the circle: a sum that reaches P has the period taken off (half
// from each operand); a sum below 0 has P added once.
float wrappedAdd(float a, float b);
// a is strictly after b: a > b and a - b < H, or a <= b and b - a > H.
bool after(float a, float b);
// a is at or after b: |a - b| < 5e-7, or after(a, b).
bool reaches(float a, float b);
// The time arithmetic's distance from b to a (signed unless told).
float subtractSeconds(float a, float b, bool isSigned = true);
// A file's time: itself when finite, else 0.
float finiteOrZero(float seconds);
// A time on the circle [0, P): itself when it lies there, else reduced
// modulo P (0 when it is not finite). Times from files and scripts can lie
// anywhere; the length loops below assume times on the circle.
float ontoCircle(float seconds);

// The loops of the animations by whole lengths (a length after 0). Each
// runs as the plain loop for its first steps, so the usual few wraps give
// the loop's own result; past them the whole number of lengths is taken at
// once, so a huge time or a tiny length never holds the frame.
//   addLengthsUntilReached: while after(limit, t), t = wrappedAdd(t, length).
//   subtractLengthsBelow: while reaches(t, length), t = subtractSeconds(t, length).
float addLengthsUntilReached(float t, float limit, float length);
float subtractLengthsBelow(float t, float length);

// Frames of a seconds value (saturating; NaN gives 0), and back.
int secondsToFrames(float seconds);
float framesToSeconds(int frames);

// Binds a property field to its getter and setter; the inner field (which
// gives the value's kind) is owned by the property from now on and given
// back when the registry shuts down. Null inner: nothing is bound.
void bindProperty(Core::kwPropertyFieldMetaField* field, Core::kwMetaField* inner, Core::kwPropertyGetFunction get,
                  Core::kwPropertySetFunction set);
// The same for a getter and a setter of an int frame count.
void bindFrameProperty(Core::kwPropertyFieldMetaField* field, Core::kwPropertyGetFunction get,
                       Core::kwPropertySetFunction set);

}  // namespace Trellis

// The setting of a frame property over the float member Seconds of X. With
// kNegativeMeansNone a negative frame count stores -1.0 (an end frame that
// means "to the end").
template <class X, float X::*Seconds, bool kNegativeMeansNone = false>
struct TrellisFrameProperty {
  static void get(const Core::kwObject* owner, void* value) {
    *static_cast<int*>(value) = Trellis::secondsToFrames(static_cast<const X*>(owner)->*Seconds);
  }
  static void set(Core::kwObject* owner, const void* value) {
    const int frames = *static_cast<const int*>(value);
    static_cast<X*>(owner)->*Seconds = kNegativeMeansNone && frames < 0 ? -1.0f : Trellis::framesToSeconds(frames);
  }
  void apply(Core::kwPropertyFieldMetaField* field) const { Trellis::bindFrameProperty(field, &get, &set); }
};

// The member a property field names: no bytes of its own.
#define KW_TRELLIS_PROPERTY_SLOT(name) [[no_unique_address]] struct {} name;
