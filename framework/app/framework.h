#pragma once

#include "core/runtime/text/string_ref.h"

namespace Utils {
class kwFrameTime;
}

// The spine of the program: start-up, initialisation, the post-
// initialisation retried every frame until it completes, one frame, and
// shut-down, each bringing up, running or taking down the other parts in a
// fixed order. Main thread only.
//
// Start-up reads the program's options from its arguments: "-d"/"--device"
// (a KW_CORE_DEVICE name or number that replaces the detected kind),
// "-st"/"--smokeTest", "-l"/"--level" (values), "-r"/"--run" and
// "-nl"/"--no-level" (switches). A value longer than 511 characters is
// refused with a report (the option then reads as absent), as are unknown
// arguments. SIGINT and SIGTERM request a quit, seen by the next frame.
namespace Framework {

// The frame clock (made by post-initialisation, counted).
extern Utils::kwFrameTime* frameTime;
extern Core::kwStringRef commandLineLevel;
extern bool runModeRequested;
extern bool noLevelRequested;
extern bool postInitializeDone;
extern bool screenshotRequested;
extern bool debugMenuEnabled;
// Set when a file start-up needs is missing (reported): the first frame
// ends the program and shut-down returns a non-zero code.
extern bool startupFailed;

void startup(int argc, char** argv);
int initialize();
int postInitialize();
int update();
int shutdown();
void registerModules();
void setBuiltInConfiguration();
void setMultithreadedRendering(bool on);
// The frame loop starts now (its first frame is one frame period away): the
// frame clock's first step measures from here, so the first frame lasts
// one frame, not the time since the timer's origin.
void startFrameClock();

// The built-in configuration text handed to the Core.
const char* getBuiltInConfiguration();
// The processor count multithreaded rendering looks at: the override when
// set (above 0), else the host's.
int getProcessorCount();

// Module registration entry points of libraries the framework does not link
// (the graphics device, the scene graph, ...): the program hands them in
// before start-up; registerModules calls them at their place in the order.
enum Module : int {
  kModuleRender,
  kModuleSg,
  kModuleAttrs,
  kModuleGfx,
  kModuleGui,
  kModuleMovie,
  kModuleAnim,
  kModuleVfx,
  kModuleUI,
  kModuleSound,
  kModuleCount
};
using ModuleRegistration = void (*)();
void setModuleRegistration(Module module, ModuleRegistration registration);

// Each step of start-up, initialisation, post-initialisation, the frame and
// shut-down, by the name of the operation it runs, as it runs (tools and
// tests; null: none).
using StepListener = void (*)(const char* step, void* user);
void setStepListener(StepListener listener, void* user);

// SIGINT and SIGTERM end the program through its next frame (a quit
// request). A second one ends it at once: the hook runs (in the signal
// handler: it may use only what is safe there), then the process exits
// with 128 + the signal. Null: no hook.
using SecondSignalHook = void (*)(int signal);
void setSecondSignalHook(SecondSignalHook hook);
// The first SIGINT or SIGTERM this run received (0: none), so that a run
// it ended can say so.
int getQuitSignal();

// Forgets the state of a previous run (tests that run the spine more than
// once in a process stop short of the Core).
void resetState();

}  // namespace Framework
