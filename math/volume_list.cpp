#include "math/volume_list.h"

#include "math/volume.h"

namespace Math {

kwVolumeList::~kwVolumeList() {
  for (kwVolume* v : _elements) v->release();
}

void kwVolumeList::append(kwVolume* volume) {
  if (volume == nullptr) return;
  volume->addRefInternal();
  _elements.push_back(volume);
}

void kwVolumeList::destroy() {
  if (!_heapInstance) {
    kwObject::destroy();
    return;
  }
  userRelease();
  delete this;
}

}  // namespace Math
