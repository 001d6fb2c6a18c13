/*
 * Registers the pool class and gives an element its unlisted state: no object, no neighbours and
 * the invalid voxel id, also on reset.
 */
#include "core/utils/voxel_item_pool.h"

#include "core/object/registration/class_registration.h"

namespace Utils {

KW_REGISTER_CLASS(kwVoxelItemPool, KW_NO_FIELDS)

void kwVoxelItemPool::constructElement(unsigned char* element, Core::kwMemoryPool* /*pool*/) const {
  auto* item = reinterpret_cast<kwVoxelItem*>(element);
  item->_voxelId = kwInvalidVoxelId;
  item->_object = nullptr;
  item->_previous = nullptr;
  item->_next = nullptr;
}

}  // namespace Utils
