/*
 * Defines one getter per enum table that registers the enum on its first call, and registerEnums,
 * which calls them all so that registration need not wait for a first use.
 */
#include "ui/instance/trellis_enums.h"

#include <cstdint>

namespace Trellis {

#define KW_TRELLIS_ENUM_NAME(name, value) #name,
#define KW_TRELLIS_ENUM_VALUE(name, value) value,
// Names and values are expanded from the same table, so an index means the same enumerator in both
// arrays. The count is the number of rows: Controller passes 7, although its kControllerMax is 4.
#define KW_TRELLIS_DEFINE_ENUM(Type, registeredName, TABLE)                                                   \
  Core::kwMetaEnum* get##Type##MetaEnum() {                                                                   \
    static Core::kwMetaEnum* metaEnum = nullptr;                                                              \
    if (metaEnum == nullptr) {                                                                                \
      static const char* const names[] = {TABLE(KW_TRELLIS_ENUM_NAME)};                                       \
      static const int32_t values[] = {TABLE(KW_TRELLIS_ENUM_VALUE)};                                         \
      metaEnum = Core::kwMetaEnum::registerEnum(registeredName, names, values,                                \
                                                static_cast<int>(sizeof(values) / sizeof(values[0])), false,  \
                                                nullptr);                                                     \
    }                                                                                                         \
    return metaEnum;                                                                                          \
  }
KW_TRELLIS_ENUMS(KW_TRELLIS_DEFINE_ENUM)
#undef KW_TRELLIS_DEFINE_ENUM

void registerEnums() {
#define KW_TRELLIS_REGISTER_ENUM(Type, registeredName, TABLE) get##Type##MetaEnum();
  // The returned pointers are dropped; the calls are made for their effect, Priority first and
  // PreviewMode last. An enum whose getter has already run keeps its earlier registration.
  KW_TRELLIS_ENUMS(KW_TRELLIS_REGISTER_ENUM)
#undef KW_TRELLIS_REGISTER_ENUM
}

}  // namespace Trellis
