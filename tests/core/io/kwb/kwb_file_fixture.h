#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/io/file_context.h"
#include "core/io/file_path.h"
#include "core/io/kwb/kwb_file.h"
#include "core/io/kwb/kwb_object_loader.h"
#include "core/io/objects/object_directory.h"
#include "core/io/objects/object_file_services.h"
#include "core/object/containers/object_list.h"
#include "core/object/containers/typed_data_list.h"
#include "core/object/fields/handle_kind.h"
#include "core/object/fields/memory_ref_kind.h"
#include "core/object/handles/handle.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "tests/core/io/storage_fixture.h"
#include "tests/support/object_system_environment.h"
#include "tests/support/report_capture.h"

// Classes and a file-context fixture for the KWB reader and writer tests.
// Files live on the recording medium as byte vectors ("host:/name.kwb"), so
// a test can cut, flip and patch them.

namespace Core {

#define KW_FIELDS_kwKWBTestNode(F)                                                            \
  F(_value, kwIntMetaField, kwDefault(5))                                                     \
  F(_scale, kwFloatMetaField)                                                                 \
  F(_label, kwStringMetaField)                                                                \
  F(_next, kwObjectRefMetaField, kwRefersTo<kwKWBTestNode>())                                 \
  F(_other, kwObjectRefMetaField, kwRefersTo<kwKWBTestNode>())                                \
  F(_numbers, kwObjectRefMetaField, kwRefersTo<kwIntList>())                                  \
  F(_children, kwObjectRefMetaField, kwRefersTo<kwObjectList>())                              \
  F(_bytes, kwMemoryRefMetaField, kwElementsOf<kwUnsignedCharMetaField>(), kwDestruct())

class kwKWBTestNode : public kwObject {
  KW_CLASS(kwKWBTestNode, kwObject, KW_FIELDS_kwKWBTestNode)
 public:
  kwKWBTestNode() = default;
  int _value = 5;
  float _scale = 0.0f;
  kwStringRef _label;
  kwKWBTestNode* _next = nullptr;
  kwKWBTestNode* _other = nullptr;
  kwIntList* _numbers = nullptr;
  kwObjectList* _children = nullptr;
  kwMemory _bytes;
};

// A handle to an object of another file travels as its name.
#define KW_FIELDS_kwKWBTestHandleHolder(F) F(_handle, kwHandleMetaField)

class kwKWBTestHandleHolder : public kwObject {
  KW_CLASS(kwKWBTestHandleHolder, kwObject, KW_FIELDS_kwKWBTestHandleHolder)
 public:
  kwHandle _handle;
};

// Two versions of one pair of classes (names of equal length, so a file
// written with one reads as the other once the names are patched): the new
// parent gained a field after its stored ones.
#define KW_FIELDS_kwKWBTestOld(F) F(_a, kwIntMetaField) F(_b, kwIntMetaField)
#define KW_FIELDS_kwKWBTestOldKid(F) F(_c, kwIntMetaField)
#define KW_FIELDS_kwKWBTestNew(F) F(_a, kwIntMetaField) F(_b, kwIntMetaField) F(_gained, kwIntMetaField, kwDefault(77))
#define KW_FIELDS_kwKWBTestNewKid(F) F(_c, kwIntMetaField)

class kwKWBTestOld : public kwObject {
  KW_CLASS(kwKWBTestOld, kwObject, KW_FIELDS_kwKWBTestOld)
 public:
  int _a = 0;
  int _b = 0;
};
class kwKWBTestOldKid : public kwKWBTestOld {
  KW_CLASS(kwKWBTestOldKid, kwKWBTestOld, KW_FIELDS_kwKWBTestOldKid)
 public:
  int _c = 0;
};
class kwKWBTestNew : public kwObject {
  KW_CLASS(kwKWBTestNew, kwObject, KW_FIELDS_kwKWBTestNew)
 public:
  int _a = 0;
  int _b = 0;
  int _gained = 77;
};
class kwKWBTestNewKid : public kwKWBTestNew {
  KW_CLASS(kwKWBTestNewKid, kwKWBTestNew, KW_FIELDS_kwKWBTestNewKid)
 public:
  int _c = 0;
};

// An abstract parent with a concrete child.
class kwKWBTestAbstract : public kwObject {
  KW_CLASS(kwKWBTestAbstract, kwObject, KW_NO_FIELDS)
};
#define KW_FIELDS_kwKWBTestConcrete(F) F(_d, kwIntMetaField)
class kwKWBTestConcrete : public kwKWBTestAbstract {
  KW_CLASS(kwKWBTestConcrete, kwKWBTestAbstract, KW_FIELDS_kwKWBTestConcrete)
 public:
  int _d = 0;
};

class KWBFileTest : public ::testing::Test {
 public:
  void SetUp() override {
    kwtest::ensureMemoryContext();  // the file context's lists and pools
    kwInstallObjectFileDirectoryServices();
    kwRegisterKWBClasses();
    kwGetStorageStartParameters().defaultMedia = KW_MEDIA_HOST;
    kwFilePath::setFactory(&kwMakeBasePath);
    kwFileContext::setPhysicalDeviceFactory(&kwRecordingDevice::instantiate);
    kwRecordingDevice::files().clear();
    context = kwFileContext::getInstance();
    ASSERT_NE(context, nullptr);
    kwKWBFile::setBlindObjects(false);
  }
  void TearDown() override {
    kwKWBFile::setBlindObjects(false);
    kwFileContext::releaseInstance();
    kwFilePath::setFactory(nullptr);
    kwFileContext::setPhysicalDeviceFactory(nullptr);
  }

  static std::vector<uint8_t>& file(const char* path) { return kwRecordingDevice::files()[path]; }

  static kwObjectDirectory* newDirectory() {
    return static_cast<kwObjectDirectory*>(kwObjectDirectory::getClassMetaSafe()->createInstance(nullptr));
  }
  template <class T>
  static T* make() {
    return static_cast<T*>(T::getClassMetaSafe()->createInstance(nullptr));
  }

  // Writes the directory's objects into a new file; 0 on success. (The
  // recording medium does not cut a file that is opened for writing.)
  static int save(kwObjectDirectory* directory, const char* path, kwKWBWriteOptions options = {},
                  const kwObjectLoadParameters* parameters = nullptr) {
    kwRecordingDevice::files().erase(path);
    return kwKWBObjectSaver::writeDirectory(directory, path, parameters, options);
  }
  // Loads a file into a new directory (null on failure).
  static kwObjectDirectory* load(const char* path, const kwObjectLoadParameters* parameters = nullptr) {
    kwObjectDirectory* directory = newDirectory();
    kwObjectLoader* loader = kwObjectLoader::findLoaderByExtension("kwb");
    if (loader == nullptr || loader->read(directory, path, kBlocking, parameters) != 0) {
      kwObjectRelease(directory);
      return nullptr;
    }
    return directory;
  }

  // Replaces every occurrence of one text by another of the same length.
  static int replaceText(std::vector<uint8_t>& bytes, const char* from, const char* to) {
    const size_t n = std::strlen(from);
    int count = 0;
    for (size_t i = 0; i + n <= bytes.size(); ++i) {
      if (std::memcmp(bytes.data() + i, from, n) == 0) {
        std::memcpy(bytes.data() + i, to, n);
        ++count;
      }
    }
    return count;
  }

  kwFileContext* context = nullptr;
};

}  // namespace Core
