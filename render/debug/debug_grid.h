#pragma once

#include "math/vec4.h"

// The layout of the framework renderer's debug grid: `_gridCells` cells of
// `_gridSpacing` units a side, centred on the origin in the plane z = 0;
// every `_majorIncrement`-th line is 50 % grey, every `_minorIncrement`-th
// 25 % grey. The colour members are carried; the drawing uses fixed
// colours. Reflected by the framework (DebugGridMetaField).
struct DebugGrid {
  int _gridCells = 0;
  float _gridSpacing = 0.0f;
  int _minorIncrement = 0;
  int _majorIncrement = 0;
  alignas(16) Math::kwVec4f _minorGridColor;
  alignas(16) Math::kwVec4f _majorGridColor;
  alignas(16) Math::kwVec4f _axisColor;
};

// The renderer's grid: 100 cells of 100 units, minor increment 1, major 10
// (the colours not given values).
inline DebugGrid kwDefaultDebugGrid() {
  DebugGrid grid;
  grid._gridCells = 100;
  grid._gridSpacing = 100.0f;
  grid._minorIncrement = 1;
  grid._majorIncrement = 10;
  return grid;
}
