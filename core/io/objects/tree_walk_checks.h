#pragma once

namespace Core {

// Tests only: every object tree a directory builds is walked field by field
// through the generic traversal instead of with the per-class walk plans
// (the directory ends the same).
void kwSetGenericTreeWalk(bool generic);

}  // namespace Core
