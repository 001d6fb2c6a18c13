/*
 * Registers the library's enum and classes in one pass by asking each for its meta object.
 * Registration happens as a side effect of those calls, and the results are kept only to count the
 * ones that came back null.
 */
#include "core/utils/utils_registration.h"

#include "core/utils/data_binding.h"
#include "core/utils/fault_handler.h"
#include "core/utils/frame_time.h"
#include "core/utils/linux_network_init.h"
#include "core/utils/net/http_request.h"
#include "core/utils/net/http_rest_storage_device.h"
#include "core/utils/net/network_database.h"
#include "core/utils/net/socket.h"
#include "core/utils/net/socket_storage_device.h"
#include "core/utils/network_init.h"
#include "core/utils/play_mode.h"
#include "core/utils/random_state.h"
#include "core/utils/spline.h"
#include "core/utils/variant.h"
#include "core/utils/voxel_item_pool.h"
#include "core/utils/voxel_space.h"

namespace Utils {

int kwRegisterUtilsClasses() {
  int failures = 0;
  if (getPlayModeMetaEnum() == nullptr) ++failures;
  // Building this array is what does the registering: the initializers run from top to bottom,
  // each calling getClassMetaSafe(). A class added to the library needs an entry here to be
  // covered by the result; otherwise its failure would go unnoticed by this function.
  Core::kwMetaObject* const classes[] = {
      kwDataBinding::getClassMetaSafe(),
      kwDataBindingList::getClassMetaSafe(),
      kwNonRefCountedDataBindingList::getClassMetaSafe(),
      kwDataBindingEntity::getClassMetaSafe(),
      kwDataBindingManager::getClassMetaSafe(),
      kwDataTransform::getClassMetaSafe(),
      kwDataTransformList::getClassMetaSafe(),
      kwDataTransformStatic::getClassMetaSafe(),
      kwDataTransformTypeConversion::getClassMetaSafe(),
      kwDataTransformDataListIndexer::getClassMetaSafe(),
      kwDataTransformObjectListIndexer::getClassMetaSafe(),
      kwDataTransformFieldAccessor::getClassMetaSafe(),
      kwDataTransformStringFieldAccessor::getClassMetaSafe(),
      kwVariantMetaField::getClassMetaSafe(),
      kwFaultHandler::getClassMetaSafe(),
      kwHttpRestStorageDevice::getClassMetaSafe(),
      kwSocketStorageDevice::getClassMetaSafe(),
      kwNetworkDatabase::getClassMetaSafe(),
      kwNetworkInit::getClassMetaSafe(),
      kwHttpRequest::getClassMetaSafe(),
      kwHttpRequest::headerMetaField::getClassMetaSafe(),
      kwSocket::getClassMetaSafe(),
      kwVoxelItemPool::getClassMetaSafe(),
      kwVoxelSpace::getClassMetaSafe(),
      kwVoxelSpaceParamsMetaField::getClassMetaSafe(),
      kwSpline::getClassMetaSafe(),
      kwSplinePointList::getClassMetaSafe(),
      kwSplinePoint::getClassMetaSafe(),
      kwFrameTime::getClassMetaSafe(),
      kwLinuxNetworkInit::getClassMetaSafe(),
      kwRandomMetaField::getClassMetaSafe(),
  };
  // The check runs after all the calls, so one failing class does not keep the others from being
  // registered.
  for (Core::kwMetaObject* meta : classes) {
    if (meta == nullptr) ++failures;
  }
  // The count is reduced to 0 or 1: three null classes give 1, just as a single one does.
  return failures == 0 ? 0 : 1;
}

}  // namespace Utils
