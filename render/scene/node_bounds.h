#pragma once

#include "math/matrix44.h"
#include "math/vec3.h"

// The node-specific steps of the bounds walks: a volume holding the union
// of a node's children (or empty) is grown by the node's own geometry or
// carried into its parent's space by the node's transform. Those returning
// int give 1 when the volume is valid and 0 when the node has no bound
// (the walk then empties the volume).

namespace Math {
class kwVolume;
}
namespace Attrs {
class kwGeometryAttr;
}

namespace Sg {

class kwAttrSet;
class kwSimpleTransform;
class kwModelNode;
class kwTransform;
class kwTransformSource3;
class kwTransformSource;

// Grows the volume by the positions of every geometry attribute of the
// set, each scaled component by component. Only the vertices the lock
// gives are read.
void kwBoundsOfAttrSet(Math::kwVolume* volume, const kwAttrSet* set, const Math::kwVec3f& scale);
void kwBoundsOfGeometryAttr(Math::kwVolume* volume, const Attrs::kwGeometryAttr* attr, const Math::kwVec3f& scale);
// A transform without a matrix leaves the volume as it is.
void kwBoundsOfSimpleTransform(Math::kwVolume* volume, const kwSimpleTransform* node);
void kwBoundsOfModelNode(Math::kwVolume* volume, const kwModelNode* node);
// A texture-matrix transform leaves the volume; a keyframed one takes the
// union over its keys; one driven by an input has no bound (0).
int kwBoundsOfTransform(Math::kwVolume* volume, const kwTransform* node);
// The union of the volume's images under every key matrix of the source
// (kwTransformSource3::getKeyMatrix); unchanged without keys.
void kwBoundsOfTransformSequence(Math::kwVolume* volume, const kwTransformSource3* source);
int kwBoundsOfTransformInput(Math::kwVolume* volume, const kwTransformSource* source);

}  // namespace Sg
