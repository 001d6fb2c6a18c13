#pragma once

#include "gfx/device/gl/gl_api.h"
#include "gfx/device/gl/gl_functions.h"

// The one table through which the device makes every OpenGL ES call.
//
// Three tables exist: the driver's (entry points taken from EGL, with the
// mappings of gl_functions.h), a null table whose calls do nothing (for
// measuring the device's own cost) and the recording fake of the tests
// (gl_recording.h). `kwGl` points at the table in use; it starts at the null
// table, and opening a device installs the driver's unless a table was
// installed explicitly. Installing is not synchronised: do it while no
// thread draws.

namespace Gfx {

struct kwGlDispatch {
#define KW_GL_DISPATCH_MEMBER(R, name, loaded, params, args) R(GL_APIENTRY* name) params = nullptr;
  KW_GL_ALL_FUNCTIONS(KW_GL_DISPATCH_MEMBER)
#undef KW_GL_DISPATCH_MEMBER
};

// The table in use.
inline kwGlDispatch* kwGl = nullptr;

// The driver's table, loaded on the first call (null without EGL).
kwGlDispatch* kwGetDriverGlDispatch();
// The table whose calls do nothing (queries answer 0, framebuffers are
// complete, names count up).
kwGlDispatch* kwGetNullGlDispatch();

// Installs a table (null: the null table) and marks the choice explicit.
void kwInstallGlDispatch(kwGlDispatch* table);
// Installs the driver's table unless a table was installed explicitly.
void kwInstallDriverGlDispatchIfDefault();
// Back to the null table, not explicit.
void kwResetGlDispatch();

}  // namespace Gfx
