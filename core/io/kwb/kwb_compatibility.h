#pragma once

namespace Core {

class kwInfo;
class kwObject;

// The step that brings an old KWB file (whose "root" entry is a bare scene
// node) up to date: the scene library installs it when its scene-info class
// registers. It returns a new info for the root (counted: the reader hands
// it to the file and drops its own reference), or null to leave the file.
using kwOldFileCompatibilityStep = kwInfo* (*)(kwObject* root);
void kwSetOldFileCompatibilityStep(kwOldFileCompatibilityStep step);
kwOldFileCompatibilityStep kwGetOldFileCompatibilityStep();

}  // namespace Core
