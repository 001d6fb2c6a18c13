/*
 * Builds the enum getters from tables of enumerator names and values. KW_CORE_ENUMS ties each
 * getter to a registered name and a table, and KW_DEFINE_ENUM_GETTER turns each such row into a
 * function. Inside that function the table is expanded twice, once into an array of name strings
 * and once into an array of numbers, so the two arrays have the same length and order. The first
 * call hands both to kwMetaEnum::registerEnum and keeps the result in a static pointer of that
 * getter.
 */
#include "core/object/registration/core_enums.h"

#include <cstdint>

#include "core/object/meta/meta_enum.h"

namespace Core {

// Enumerator tables: E(name, value), in registration order.
#define KW_ENUM_CORE_DEVICE(E)                                                                          \
  E(KW_CORE_DEVICE_UNKNOWN, 0) E(KW_CORE_DEVICE_PC, 1) E(KW_CORE_DEVICE_WII, 2)                        \
  E(KW_CORE_DEVICE_QUERNSIMULATOR, 3) E(KW_CORE_DEVICE_IPODTOUCH, 4) E(KW_CORE_DEVICE_IPODTOUCH2, 5)   \
  E(KW_CORE_DEVICE_IPODTOUCH3, 6) E(KW_CORE_DEVICE_IPODTOUCH4, 7) E(KW_CORE_DEVICE_IPHONE, 8)          \
  E(KW_CORE_DEVICE_IPHONE3G, 9) E(KW_CORE_DEVICE_IPHONE3GS, 10) E(KW_CORE_DEVICE_IPHONE4, 11)          \
  E(KW_CORE_DEVICE_IPHONE4S, 12) E(KW_CORE_DEVICE_IPHONE5, 13) E(KW_CORE_DEVICE_IPAD, 14)              \
  E(KW_CORE_DEVICE_IPAD2, 15) E(KW_CORE_DEVICE_IPAD3, 16) E(KW_CORE_DEVICE_XENON, 17)                  \
  E(KW_CORE_DEVICE_PS3, 18) E(KW_CORE_DEVICE_MAC, 19) E(KW_CORE_DEVICE_CAFE, 20)                       \
  E(KW_CORE_DEVICE_RASPI, 21) E(KW_CORE_DEVICE_ANDROID, 22) E(KW_CORE_DEVICE_MARMALADE, 23)            \
  E(KW_CORE_DEVICE_DURANGO, 24) E(KW_CORE_DEVICE_MAX, 25)

// FIRST and LAST repeat the values of ARABIC and TAIWANESE, so the table has 26 entries for the 24
// values 0 to 23. Position and value therefore differ: ARABIC is at index 1 with value 0, and
// TAIWANESE at index 24 with value 23. A language added at the end must also move LAST.
#define KW_ENUM_CORE_LANGUAGE(E)                                                                           \
  E(KW_CORE_LANGUAGE_FIRST, 0) E(KW_CORE_LANGUAGE_ARABIC, 0) E(KW_CORE_LANGUAGE_BULGARIAN, 1)             \
  E(KW_CORE_LANGUAGE_CHINESE, 2) E(KW_CORE_LANGUAGE_CZECH, 3) E(KW_CORE_LANGUAGE_DANISH, 4)               \
  E(KW_CORE_LANGUAGE_DUTCH, 5) E(KW_CORE_LANGUAGE_ENGLISH, 6) E(KW_CORE_LANGUAGE_FINNISH, 7)              \
  E(KW_CORE_LANGUAGE_FRENCH, 8) E(KW_CORE_LANGUAGE_GERMAN, 9) E(KW_CORE_LANGUAGE_GREEK, 10)               \
  E(KW_CORE_LANGUAGE_HEBREW, 11) E(KW_CORE_LANGUAGE_HINDI, 12) E(KW_CORE_LANGUAGE_HUNGARIAN, 13)          \
  E(KW_CORE_LANGUAGE_ITALIAN, 14) E(KW_CORE_LANGUAGE_JAPANESE, 15) E(KW_CORE_LANGUAGE_KOREAN, 16)         \
  E(KW_CORE_LANGUAGE_NORWEGIAN, 17) E(KW_CORE_LANGUAGE_POLISH, 18) E(KW_CORE_LANGUAGE_PORTUGUESE, 19)     \
  E(KW_CORE_LANGUAGE_RUSSIAN, 20) E(KW_CORE_LANGUAGE_SPANISH, 21) E(KW_CORE_LANGUAGE_SWEDISH, 22)         \
  E(KW_CORE_LANGUAGE_TAIWANESE, 23) E(KW_CORE_LANGUAGE_LAST, 23)

#define KW_ENUM_BLOCKING_TYPE(E) E(kNonBlocking, 0) E(kBlocking, 1)
#define KW_ENUM_REPORT_TYPE(E) E(kInternalError, 0) E(kError, 1) E(kWarning, 2) E(kNotice, 3) E(kInfo, 4)
// The values have gaps, so an entry's position can't stand in for its value: kNormal is at index 1
// but has the value 128.
#define KW_ENUM_THREAD_PRIORITY(E) E(kLow, 50) E(kNormal, 128) E(kHigh, 200) E(kUrgent, 255)
#define KW_ENUM_FILE_TYPE(E) E(kAuto, 0) E(kKWB, 1) E(kKWX, 2) E(kKWZ, 3)
// The numbers follow the steps of a load only up to kStateFinished. A test such as value >= 7 also
// takes in kStateAborting and kStateFailed.
#define KW_ENUM_KWZ_LOADER_STATE(E)                                                                  \
  E(kStateIdle, 0) E(kStateOpening, 1) E(kStateOpened, 2) E(kStateReadingHeader, 3)                \
  E(kStateReadHeader, 4) E(kStateReadingSections, 5) E(kStateReadSections, 6) E(kStateFinished, 7) \
  E(kStateAborting, 8) E(kStateFailed, 9)
#define KW_ENUM_DIRECTION(E) E(kBottomUp, 0) E(kTopDown, 1)
#define KW_ENUM_ARCHIVE_SEARCH_POLICY(E) E(kSearchArchivesNever, 0) E(kSearchArchivesFirst, 1) E(kSearchArchivesLast, 2)
// The values combine as bits: read is 1, write 2 and text 4, so kModeWriteText is 2 + 4 = 6. Each
// combination from 1 to 7 has its own entry, and 0 has no name.
#define KW_ENUM_FILE_MODE(E)                                                                            \
  E(kModeRead, 1) E(kModeWrite, 2) E(kModeReadWrite, 3) E(kModeText, 4) E(kModeReadText, 5)            \
  E(kModeWriteText, 6) E(kModeReadWriteText, 7)
// This table, the next one and the KWZ loader's are all registered under the name "State", so that
// name alone does not identify an enum; the getter does.
#define KW_ENUM_ARCHIVE_BLOCK_TASK_STATE(E) E(kStateReading, 0) E(kStateDecompressing, 1)
#define KW_ENUM_ARCHIVE_BLOCK_STATE(E) E(kStateFree, 0) E(kStateBusy, 1) E(kStateFull, 2)

// Every getter: (getter, registered name, table).
#define KW_CORE_ENUMS(G)                                                         \
  G(getCoreDeviceMetaEnum, "KW_CORE_DEVICE", KW_ENUM_CORE_DEVICE)                \
  G(getCoreLanguageMetaEnum, "KW_CORE_LANGUAGE", KW_ENUM_CORE_LANGUAGE)          \
  G(getBlockingTypeMetaEnum, "kwBlockingType", KW_ENUM_BLOCKING_TYPE)            \
  G(getThreadPriorityMetaEnum, "Priority", KW_ENUM_THREAD_PRIORITY)              \
  G(getObjectDirectoryFileTypeMetaEnum, "FileType", KW_ENUM_FILE_TYPE)           \
  G(getKWZLoaderStateMetaEnum, "State", KW_ENUM_KWZ_LOADER_STATE)                \
  G(getReportTypeMetaEnum, "ReportType", KW_ENUM_REPORT_TYPE)                    \
  G(getBidirectionalPoolDirectionMetaEnum, "Direction", KW_ENUM_DIRECTION)       \
  G(getFileContextArchiveSearchPolicyMetaEnum, "ArchiveSearchPolicy", KW_ENUM_ARCHIVE_SEARCH_POLICY) \
  G(getFileModeMetaEnum, "Mode", KW_ENUM_FILE_MODE)                              \
  G(getArchiveBlockTaskStateMetaEnum, "State", KW_ENUM_ARCHIVE_BLOCK_TASK_STATE) \
  G(getArchiveBlockStateMetaEnum, "State", KW_ENUM_ARCHIVE_BLOCK_STATE)

// The name is only turned into a string, so no C++ enumerator of that name has to exist here, and
// kStateReading or kAuto can't clash with other declarations. The trailing comma is allowed in an
// array initializer.
#define KW_ENUM_NAME_ENTRY(name, value) #name,
#define KW_ENUM_VALUE_ENTRY(name, value) value,
// The static arrays outlive the call, so pointers to them stay valid until the program ends. The
// count comes from the values array, and a table needs at least one entry, since an empty one
// would give an array without elements. If registerEnum returns null, the pointer stays null and
// the next call tries again.
#define KW_DEFINE_ENUM_GETTER(getter, registeredName, TABLE)                                      \
  kwMetaEnum* getter() {                                                                          \
    static kwMetaEnum* metaEnum = nullptr;                                                        \
    if (metaEnum == nullptr) {                                                                    \
      static const char* const names[] = {TABLE(KW_ENUM_NAME_ENTRY)};                             \
      static const int32_t values[] = {TABLE(KW_ENUM_VALUE_ENTRY)};                               \
      metaEnum = kwMetaEnum::registerEnum(registeredName, names, values,                          \
                                          static_cast<int>(sizeof(values) / sizeof(values[0])),   \
                                          false, nullptr);                                        \
    }                                                                                             \
    return metaEnum;                                                                              \
  }

// Defines the functions at namespace scope, where they match the declarations in core_enums.h. A
// new enum needs a table, a row in KW_CORE_ENUMS and a declaration there.
KW_CORE_ENUMS(KW_DEFINE_ENUM_GETTER)

}  // namespace Core
