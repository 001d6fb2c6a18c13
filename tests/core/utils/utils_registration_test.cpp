/*
 * Checks that registering the utility classes makes each listed one findable by name with the
 * expected parent and fields, and that field kinds, objects and singletons start out with the
 * expected defaults. The registration tests call kwRegisterUtilsClasses first and then reach
 * classes by name through the registry or by type through getClassMetaSafe. As several tests make
 * that call, it has to return 0 again when they share a process. Objects come from createInstance
 * on a meta object and end with release, while the singletons come from getInstance and go
 * together in kwReleaseAutoInstances.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/object/fields/compound_kind.h"
#include "core/object/meta/meta_enum.h"
#include "core/object/meta/meta_field.h"
#include "core/object/meta/meta_object.h"
#include "core/object/meta/meta_registry.h"
#include "core/utils/data_binding.h"
#include "core/utils/fault_handler.h"
#include "core/utils/frame_time.h"
#include "core/utils/net/http_request.h"
#include "core/utils/net/http_rest_storage_device.h"
#include "core/utils/net/network_database.h"
#include "core/utils/net/socket.h"
#include "core/utils/net/socket_storage_device.h"
#include "core/utils/play_mode.h"
#include "core/utils/random_state.h"
#include "core/utils/spline.h"
#include "core/utils/utils_registration.h"
#include "core/utils/variant.h"
#include "core/utils/voxel_space.h"
#include "tests/support/object_system_environment.h"
#include "tests/support/test_memory_context.h"

namespace {

// The fields a class declares itself, in order.
std::vector<std::string> ownFields(Core::kwMetaObject* meta) {
  std::vector<std::string> names;
  // A null meta skips the loop and gives an empty list, the same result as a class that adds no
  // fields, so a caller that must tell the two apart checks the pointer first.
  for (int i = 0; meta != nullptr && i < meta->getMetaFieldCount(); ++i) {
    Core::kwMetaField* field = meta->getMetaField(i);
    // The parent pointer decides: fields that belong to another meta object are dropped, so
    // kwSpline yields just _length and nothing from its ancestors. Names are copied into
    // std::string.
    if (field->getParentMetaObject() == meta) names.emplace_back(field->_fieldName.c_str());
  }
  return names;
}

TEST(UtilsRegistration, RegistersTheNetworkClassesAndThePlayModeEnum) {
  EXPECT_EQ(Utils::kwRegisterUtilsClasses(), 0);
  EXPECT_NE(Core::kwFindMetaObject("kwNetworkInit"), nullptr);
  EXPECT_NE(Core::kwFindMetaObject("kwLinuxNetworkInit"), nullptr);

  Core::kwMetaEnum* playMode = Utils::getPlayModeMetaEnum();
  ASSERT_NE(playMode, nullptr);
  // The enum is made once and shared, so a second call must give the same pointer.
  EXPECT_EQ(Utils::getPlayModeMetaEnum(), playMode);
  EXPECT_STREQ(playMode->_name.c_str(), "KW_UTILS_PLAY_MODE");
  ASSERT_EQ(playMode->getCount(), 6);
  // Starting from -1 exposes a lookup that returns 0 without writing its output, because the value
  // expected below is 5.
  int32_t value = -1;
  EXPECT_EQ(playMode->getValueForName("KW_UTILS_PLAY_MODE_MANUAL", &value), 0);
  EXPECT_EQ(value, 5);
  EXPECT_STREQ(playMode->getName(4).c_str(), "KW_UTILS_PLAY_MODE_BOUNCEONCE");
}

// Every class of the library by name, with its parent and its own fields.
TEST(UtilsRegistration, EveryClassHasItsParentAndFields) {
  ASSERT_EQ(Utils::kwRegisterUtilsClasses(), 0);
  // One expected class: the name of its direct parent, and the fields it adds itself. An empty
  // list asserts that the class adds none.
  struct Row {
    const char* name;
    const char* parent;
    std::vector<std::string> fields;
  };
  // The field lists are compared element by element, so order counts: a field added, removed or
  // moved in a class has to be changed in its row too. Swapping _min and _max in the kwVoxelSpace
  // row would fail the test.
  const Row rows[] = {
      {"kwDataBinding", "kwObject", {"_destination", "_source", "_transformList"}},
      {"kwDataBindingList", "kwObjectList", {}},
      {"kwNonRefCountedDataBindingList", "kwNonRefCountedObjectList", {}},
      {"kwDataBindingEntity", "kwObject", {"_object", "_objectHandle", "_field", "_fieldName", "_constant", "_transform"}},
      {"kwDataBindingManager", "kwSingleton", {"_bindingList"}},
      {"kwDataTransform",
       "kwObject",
       {"_destinationType", "_sourceType", "_dataTransformNamespace", "_dataTransformList", "_typeConverterList",
        "_defaultConverter"}},
      {"kwDataTransformList", "kwObjectList", {}},
      {"kwDataTransformStatic", "kwDataTransform", {}},
      {"kwVariantMetaField", "kwMetaField", {}},
      {"kwFaultHandler",
       "kwSingleton",
       {"_previousFunction", "_active", "_reportLevel", "_messageFilter", "_applicationName", "_projectName", "_user",
        "_recipients", "_domain", "_sender", "_server", "_serverPort", "_socket", "_crashServerPort", "_crashServer",
        "_sendCrashReports", "_sendEmails", "_maxReportsPerSession", "_reportCount"}},
      {"kwHttpRestStorageDevice",
       "kwPhysicalStorageDevice",
       {"_xmlBufferHandle", "_xmlBufferTime", "_asyncThread", "_itemInQueue", "_ioSignal"}},
      {"kwSocketStorageDevice",
       "kwPhysicalStorageDevice",
       {"_port", "_asyncThread", "_itemInQueue", "_ioSignal", "_connected", "_shutdown"}},
      {"kwNetworkDatabase", "kwSingleton", {"_active", "_storage"}},
      {"kwNetworkInit", "kwObject", {"_activeCount"}},
      {"kwHttpRequest", "kwObject", {"_socket", "_headers", "_response", "_responseCode", "_bufferLength", "_buffer"}},
      {"kwHttpRequest::headerMetaField", "kwCompoundMetaField", {}},
      {"kwSocket", "kwObject", {"_socket", "_connected"}},
      {"kwVoxelItemPool", "kwPool", {}},
      {"kwVoxelSpace",
       "kwObject",
       {"_min", "_max", "_levelDimensions", "_levelVoxelSizes", "_levelVoxelOffset", "_numLevels", "_voxels",
        "_voxelCount", "_levelVoxelStart", "_voxelItems", "_worldToReferenceOffset", "_worldToReferenceScale",
        "_referenceVoxelSize"}},
      {"kwVoxelSpaceParamsMetaField", "kwCompoundMetaField", {}},
      {"kwSpline", "kwSplinePointList", {"_length"}},
      {"kwSplinePointList", "kwObjectList", {}},
      {"kwSplinePoint", "kwObject", {"_position", "_rotation", "_ratioAtPoint", "_segmentLength", "_distanceAtPoint"}},
      {"kwFrameTime",
       "kwObject",
       {"_active", "_scale", "_minimumStep", "_maximumStep", "_seconds", "_secondsDelta", "_lastUpdateTime"}},
      {"kwLinuxNetworkInit", "kwNetworkInit", {}},
      {"kwRandomMetaField", "kwCompoundMetaField", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Core::kwMetaObject* meta = Core::kwFindMetaObject(row.name);
    // These are fatal checks because the lines after them dereference the pointers. The test
    // therefore ends at the first class that is missing, and later rows are not looked at.
    ASSERT_NE(meta, nullptr);
    ASSERT_NE(meta->getParent(), nullptr);
    EXPECT_STREQ(meta->getParent()->_name.c_str(), row.parent);
    EXPECT_EQ(ownFields(meta), row.fields);
  }
}

// The meta-field kinds have their generic instances among the prototypes;
// the compound ones describe their members.
TEST(UtilsRegistration, TheFieldKindsHaveGenericInstances) {
  ASSERT_EQ(Utils::kwRegisterUtilsClasses(), 0);
  for (const char* kind : {"kwVariantMetaField", "kwRandomMetaField", "kwVoxelSpaceParamsMetaField",
                           "kwHttpRequest::headerMetaField"}) {
    SCOPED_TRACE(kind);
    // The lookup goes by type name and the prototype must report that same name, which ties the
    // registry key to what getTypeName returns.
    Core::kwMetaField* prototype = Core::kwFindMetaFieldPrototype(kind);
    ASSERT_NE(prototype, nullptr);
    EXPECT_STREQ(prototype->getTypeName(), kind);
  }
  auto members = [](Core::kwMetaField* field) {
    std::vector<std::string> names;
    // The cast is unchecked, so this helper may be given compound kinds only. kwVariantMetaField
    // derives directly from kwMetaField and must not be passed here.
    auto* compound = static_cast<Core::kwCompoundMetaField*>(field);
    for (int i = 0; i < compound->getMemberCount(); ++i) names.emplace_back(compound->getMember(i)->_fieldName.c_str());
    return names;
  };
  Core::kwMetaField* random = Utils::kwRandomMetaField::getGenericMetaFieldSafe();
  EXPECT_EQ(random->getTypeSize(), 8);
  EXPECT_EQ(members(random), (std::vector<std::string>{"_seed", "_cachedFloat"}));
  Core::kwMetaField* params = Utils::kwVoxelSpaceParamsMetaField::getGenericMetaFieldSafe();
  // A member added to the parameter block must also be described to its field kind. The list below
  // then changes, and so does this size unless the new member fits into padding.
  EXPECT_EQ(params->getTypeSize(), 52);
  EXPECT_EQ(members(params), (std::vector<std::string>{"_min", "_max", "_dimensions", "_numLevels", "_voxelItemPoolSize",
                                                       "_allowVoxelItemPoolResize"}));
  EXPECT_EQ(members(Utils::kwHttpRequest::headerMetaField::getGenericMetaFieldSafe()),
            (std::vector<std::string>{"_key", "_value"}));

  // The text form of a random state, printed and parsed by the compound kind.
  Utils::kwRandomState state;
  state._seed = 7;
  Core::kwStringRef text;
  random->valueToString(text, &state, nullptr);
  Utils::kwRandomState back;
  // Zero differs from the 7 that was printed, so the 7 expected below can only come from the
  // parsed text and not from the constructor.
  back._seed = 0;
  // A positive result means the text was accepted; if it was not, the failure message shows the
  // text that was printed.
  EXPECT_GT(random->parseValue(&back, text.c_str(), nullptr), 0) << text.c_str();
  EXPECT_EQ(back._seed, 7u);
  EXPECT_EQ(back._cachedFloat, 1.0f);
}

// Objects made through their meta objects have their registered defaults
// and are destroyed cleanly.
TEST(UtilsRegistration, ObjectsMadeThroughTheirMetaObjects) {
  kwtest::ensureMemoryContext();
  ASSERT_EQ(Utils::kwRegisterUtilsClasses(), 0);
  Core::kwMemoryPool* pool = ObjectSystemEnvironment::pool;

  // createInstance returns the base object type and static_cast checks nothing, so the class in
  // the cast and the class whose meta object is used must be the same.
  auto* clock = static_cast<Utils::kwFrameTime*>(Utils::kwFrameTime::getClassMetaSafe()->createInstance(pool));
  ASSERT_NE(clock, nullptr);
  EXPECT_TRUE(clock->_active);
  EXPECT_EQ(clock->_scale, 1.0f);
  EXPECT_EQ(clock->_maximumStep, -1.0f);
  clock->release();

  auto* spline = static_cast<Utils::kwSpline*>(Utils::kwSpline::getClassMetaSafe()->createInstance(pool));
  auto* point = static_cast<Utils::kwSplinePoint*>(Utils::kwSplinePoint::getClassMetaSafe()->createInstance(pool));
  ASSERT_NE(spline, nullptr);
  ASSERT_NE(point, nullptr);
  point->_position = Math::kwVec3f{1.0f, 2.0f, 3.0f};
  spline->append(point);
  // This drops the reference from creation. The list holds its own, so the point stays in the
  // spline until the spline itself is released.
  point->release();
  EXPECT_EQ(spline->_count, 1);
  spline->release();

  auto* socket = static_cast<Utils::kwSocket*>(Utils::kwSocket::getClassMetaSafe()->createInstance(pool));
  ASSERT_NE(socket, nullptr);
  // A socket that has not been opened holds -1 as its handle, and isOpen has to agree with that.
  EXPECT_EQ(socket->_socket, -1);
  EXPECT_FALSE(socket->isOpen());
  socket->release();

  auto* request = static_cast<Utils::kwHttpRequest*>(Utils::kwHttpRequest::getClassMetaSafe()->createInstance(pool));
  ASSERT_NE(request, nullptr);
  EXPECT_NE(request->_socket, nullptr);
  // No request has been sent yet, so the code still has its starting value of -1.
  EXPECT_EQ(request->getResponseCode(), -1);
  EXPECT_EQ(request->addHeader("Key", "value"), 0);
  EXPECT_STREQ(request->findHeader("Key"), "value");
  request->release();

  for (Core::kwMetaObject* meta :
       {Utils::kwSocketStorageDevice::getClassMetaSafe(), Utils::kwHttpRestStorageDevice::getClassMetaSafe()}) {
    SCOPED_TRACE(meta->_name.c_str());
    // The base pointer is enough, as the loop only makes and releases each device and asks neither
    // to connect.
    Core::kwObject* device = meta->createInstance(pool);
    ASSERT_NE(device, nullptr);
    device->release();
  }

  auto* space = static_cast<Utils::kwVoxelSpace*>(Utils::kwVoxelSpace::getClassMetaSafe()->createInstance(pool));
  ASSERT_NE(space, nullptr);
  Utils::kwVoxelSpaceParams params;
  params._max = Math::kwVec3f{8.0f, 8.0f, 8.0f};
  params._dimensions = Math::kwVec4i{4, 4, 4, 0};
  params._numLevels = 2;
  params._voxelItemPoolSize = 4;
  ASSERT_EQ(space->build(params), 0);
  // Only the address of owner matters: it is handed over as the item's object and is not read
  // through here.
  int owner = 0;
  EXPECT_NE(space->insertItem(&owner, Math::kwVec4f{1.0f, 1.0f, 1.0f, 0.0f}, Math::kwVec4f{1.5f, 1.5f, 1.5f, 0.0f}, 0),
            nullptr);
  ASSERT_NE(space->_voxelItems, nullptr);
  // The item pool has to report its own registered type and not just that of its parent kwPool.
  EXPECT_TRUE(space->_voxelItems->isOfType(Utils::kwVoxelItemPool::getClassMetaSafe()));
  space->release();
}

// The singletons come from their meta objects, with the lists and the
// socket made with them.
TEST(FaultHandler, OneInstanceWithItsDefaultsAndNoBuiltInHosts) {
  kwtest::ensureMemoryContext();
  Utils::kwFaultHandler* handler = Utils::kwFaultHandler::getInstance();
  ASSERT_NE(handler, nullptr);
  EXPECT_EQ(Utils::kwFaultHandler::getInstance(), handler);
  EXPECT_EQ(handler->getMeta(), Utils::kwFaultHandler::getClassMetaSafe());
  EXPECT_FALSE(handler->_active);
  EXPECT_EQ(handler->_reportLevel, Core::kError);
  EXPECT_STREQ(handler->_projectName.c_str(), "Kilnworks");
  ASSERT_NE(handler->_messageFilter, nullptr);
  ASSERT_NE(handler->_recipients, nullptr);
  ASSERT_NE(handler->_socket, nullptr);
  // The socket object exists from the start but is closed, so having a socket says nothing about
  // being connected.
  EXPECT_FALSE(handler->_socket->isOpen());
  EXPECT_EQ(handler->_recipients->getCount(), 0);
  EXPECT_EQ(handler->_serverPort, 25);
  EXPECT_EQ(handler->_crashServerPort, 8793);
  EXPECT_EQ(handler->_maxReportsPerSession, 50);
  EXPECT_TRUE(handler->_sendCrashReports);
  EXPECT_TRUE(handler->_sendEmails);
  EXPECT_STREQ(handler->_server.c_str(), "");
  EXPECT_STREQ(handler->_crashServer.c_str(), "");
  // The handler was checked to be inactive above, and in that state shutdown answers 1 instead of
  // 0.
  EXPECT_EQ(handler->shutdown(), 1);

  Utils::kwNetworkDatabase* database = Utils::kwNetworkDatabase::getInstance();
  ASSERT_NE(database, nullptr);
  EXPECT_FALSE(database->isActive());
  EXPECT_NE(database->getStorage(), nullptr);

  // Both singletons are gone after this call, so handler and database must not be used below it.
  // The checks use findInstance because it only looks; getInstance would hand out an instance
  // again and hide the result.
  Core::kwReleaseAutoInstances();
  EXPECT_EQ(Utils::kwFaultHandler::findInstance(), nullptr);
  EXPECT_EQ(Utils::kwNetworkDatabase::findInstance(), nullptr);
}

}  // namespace
