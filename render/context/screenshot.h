#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "core/runtime/text/string_ref.h"

// Screenshots: the picture on screen saved as a PNG file named by the local
// date and time ("Screenshot_2012-03-04_05-06-07.png"), optionally shown in
// the debug GUI.
//
// The picture is the copy of the last presented frame that the present
// keeps (the same frame the program's frame capture writes): reading the
// back buffer after a present is undefined with a drawable that does not
// retain its contents, and a multisampled one is discarded after its
// resolve. The file lands in the documents folder (the file system's, or
// the one the program sets); several shots within one second share a name
// and the last one wins. Main thread.

namespace Gfx {
class kwImage2;
}

namespace Render {

class kwRenderContext;

// The local clock screenshot names are read from (null: time()); tests
// inject one.
using kwScreenshotClock = time_t (*)();
void kwSetScreenshotClock(kwScreenshotClock clock);

// "<base>_<year>-<month>-<day>_<hour>-<minute>-<second>.<extension>" of the
// local time, interned.
Core::kwStringRef kwMakeTimestampedFileName(const char* base, const char* extension);

// The folder screenshots are written to (native path; null or empty: the
// file system's documents folder).
void kwSetScreenshotFolder(const char* folder);
std::string kwGetScreenshotFolder();

// What showing a screenshot does (the debug GUI installs it): the file name
// and the saved image (the hook takes its own reference when it keeps it).
using kwScreenshotShowHook = void (*)(const char* fileName, Gfx::kwImage2* image);
void kwSetScreenshotShowHook(kwScreenshotShowHook hook);

// Saves width x height RGBA8 pixels (rows bottom first, as presented) under
// the time-stamped name; shows it through the hook when asked. False when
// it could not be saved (reported with the file name). The name is given
// back in outName when not null.
bool kwCaptureScreenshot(const uint8_t* pixels, int width, int height, bool show, Core::kwStringRef* outName);

// The capture of the last frame the context presented, with the visual
// context held for the whole capture (waiting for the draw thread). False
// without a presented frame or when the save failed (both reported).
bool kwTakeScreenshot(kwRenderContext* context, bool show, Core::kwStringRef* outName);

}  // namespace Render
