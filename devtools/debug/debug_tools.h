#pragma once

// The developer tools the frame drives: the debug menus made from the
// debug settings (with the level loader), the memory report, the
// performance display and the run/edit state. Each lives in
// devtools/framework; the debug GUI they draw on is devtools/gui.

#include "devtools/framework/debug_level_loader.h"
#include "devtools/framework/debug_menu.h"
#include "devtools/framework/debug_performance.h"
#include "devtools/framework/live_edit_state_manager.h"
