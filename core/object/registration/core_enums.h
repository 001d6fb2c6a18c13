#pragma once

// The Core's registered enums. Each getter registers its enum on the first
// call (names and values in table order, not flags) and returns the same
// kwMetaEnum afterwards; an enum field stores the getter and reaches its
// enum only through it. The getters of class-owned enums ("Priority",
// "State", ...) are free functions here, named after their owner, until the
// owning classes exist.

namespace Core {

class kwMetaEnum;

kwMetaEnum* getCoreDeviceMetaEnum();
kwMetaEnum* getCoreLanguageMetaEnum();
kwMetaEnum* getBlockingTypeMetaEnum();
kwMetaEnum* getReportTypeMetaEnum();
kwMetaEnum* getThreadPriorityMetaEnum();              // kwThread "Priority"
kwMetaEnum* getObjectDirectoryFileTypeMetaEnum();     // kwObjectDirectory "FileType"
kwMetaEnum* getKWZLoaderStateMetaEnum();              // kwKWZLoader "State"
kwMetaEnum* getBidirectionalPoolDirectionMetaEnum();  // kwBidirectionalMemoryPool "Direction"
kwMetaEnum* getFileContextArchiveSearchPolicyMetaEnum();  // kwFileContext "ArchiveSearchPolicy"
kwMetaEnum* getFileModeMetaEnum();                    // kwFile "Mode"
kwMetaEnum* getArchiveBlockTaskStateMetaEnum();       // kwArchiveBlockTask "State"
kwMetaEnum* getArchiveBlockStateMetaEnum();           // kwArchiveBlock "State"

}  // namespace Core
