#pragma once

#include "script/system/native_tables.h"

// The native name tables of the timer and date classes, in the order the
// scripts bind them.
extern const DotNet::NativeTable kTimerBaseNatives;
extern const DotNet::NativeTable kTimerNatives;
extern const DotNet::NativeTable kAbsoluteTimerNatives;
extern const DotNet::NativeTable kDateTimeNatives;
