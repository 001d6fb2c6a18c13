#pragma once

// The timer statistics a frame records (statistics context of the main
// thread), read by the frame-time bars and the profile smoke test. They
// measure real time on the work clock, while the frame itself advances in
// the engine's (in the program, virtual) time. Each holds the time of its
// part of the last whole frame:
//
//   kFrame        the whole frame, from the frame clock's update up to the
//                 end-of-frame statistics step
//   kInput        the input manager's update
//   kDotNet       the scripts' update of the systems' frame
//   kSound        the sound system's update
//   kCode         the game's update (levels, systems, components)
//   kPhysics      the physics worlds' steps (within kCode)
//   kRenderUpdate the systems' render hook
//   kDraw         the render context's frame (within kRenderUpdate)

namespace FrameStatistics {

constexpr const char kFrame[] = "Pyrewell/Frame";
constexpr const char kInput[] = "Pyrewell/InputManager";
constexpr const char kDotNet[] = "Pyrewell/DotNetUpdate";
constexpr const char kSound[] = "Pyrewell/SoundSystem";
constexpr const char kCode[] = "Pyrewell/CodeUpdate";
constexpr const char kPhysics[] = "Pyrewell/Physics";
constexpr const char kRenderUpdate[] = "Pyrewell/KilnworksSystems/RenderUpdate";
constexpr const char kDraw[] = "Pyrewell/Draw";

}  // namespace FrameStatistics
