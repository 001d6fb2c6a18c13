#pragma once

#include <cstdint>
#include <vector>

#include "core/object/meta/object.h"

namespace Math {

class kwVolume;

// A list of volumes (not itself a volume). It holds one reference to each
// element and drops them when it is destroyed.
// First form: a plain object; it becomes an object list of element type
// kwVolume when the reflected containers exist.
class kwVolumeList : public Core::kwObject {
 public:
  kwVolumeList() : kwObject(nullptr) {}
  ~kwVolumeList() override;

  uint32_t getCount() const { return static_cast<uint32_t>(_elements.size()); }
  kwVolume* get(uint32_t index) const { return index < _elements.size() ? _elements[index] : nullptr; }
  // Adds a reference to the volume; null is ignored.
  void append(kwVolume* volume);

  void markHeapInstance() { _heapInstance = true; }

 protected:
  void destroy() override;

 private:
  std::vector<kwVolume*> _elements;
  bool _heapInstance = false;
};

}  // namespace Math
