#pragma once

#include <climits>
#include <cstdio>
#include <cstdint>

namespace loamfast {

struct lfInitParameters;

// The online layer's base folders and its table of 16 file handles.
// "Relative" paths are relative to the documents folder. Paths are built
// into texts of the system's path size (PATH_MAX bytes): a path that does
// not fit is refused (a cut path would name another file). Main thread
// only.

constexpr int32_t kLfFileHandleCount = 16;
constexpr int32_t kLfNoFileHandle = 16;
constexpr uint32_t kLfPathCapacity = PATH_MAX;
constexpr uint32_t kLfMaxPathLength = kLfPathCapacity - 1;

// Open mode bits of lfFileOpen.
enum : uint32_t {
  LF_FILE_READ = 0x01,
  LF_FILE_WRITE = 0x02,  // created (empty) when it cannot be opened
  LF_FILE_APPEND = 0x04,
  LF_FILE_TRUNCATE = 0x08,
  LF_FILE_ABSOLUTE = 0x40,
};

// Flags of lfFindFiles.
enum : uint32_t {
  LF_FIND_RECURSIVE = 0x01,
  LF_FIND_FILES = 0x02,
  LF_FIND_DIRECTORIES = 0x04,
  LF_FIND_ABSOLUTE = 0x08,
};

// Frees every handle and builds the three base folder texts (each ending
// with "/") from the directory stand-in.
void setUpDirectories(const lfInitParameters* parameters = nullptr);
// Closes every open handle and forgets the folder texts.
void releaseDirectories();
const char* getDocumentsDirectory();  // "" before setUpDirectories
const char* getCachesDirectory();
const char* getTemporaryDirectory();

char lfGetPathSeparator();
// Builds the full path of a relative or absolute path into out (at most
// kLfPathCapacity bytes); false when it does not fit or the path is null.
bool lfBuildPath(const char* path, bool absolute, char* out, uint32_t size);

int32_t lfFileOpen(const char* path, uint32_t mode);
void lfFileClose(int32_t handle);
uint32_t lfFileRead(int32_t handle, uint32_t size, void* buffer);
uint32_t lfFileWrite(int32_t handle, uint32_t length, const void* data);
uint32_t lfFileGetSize(int32_t handle);
int64_t lfFileGetModificationTime(int32_t handle);
uint32_t lfFileGetSizeByName(const char* path, bool absolute);
bool lfFileExists(const char* absolutePath);
bool lfFileReadAll(const char* path, void* buffer, uint64_t size, uint64_t* bytesRead, bool absolute);
bool lfFileAppend(const char* path, const void* data, uint64_t length, uint64_t limit, bool absolute);
bool lfFileDelete(const char* path, bool absolute);
bool lfFileRename(const char* source, const char* target, bool absolute);
// Renames source over target in one step (a target that exists is
// replaced, never removed first): false when source is missing.
bool lfFileReplace(const char* source, const char* target, bool absolute);
// Flushes an open file's bytes to the disk.
bool lfFileSync(int32_t handle);
// Flushes the folder holding the path (its names: new files, renames).
bool lfSyncFolderOf(const char* path, bool absolute);
bool lfCreateDirectory(const char* path, bool absolute);
// An allocated array of allocated names (SDK hooks), freed with
// lfFreeDirectoryList; the array is null for an empty folder.
bool lfListDirectory(const char* relativePath, uint32_t* count, char*** names, bool directoriesOnly);
void lfFreeDirectoryList(char** names, uint32_t count);
// Writes "<folder>/<name>" of the matching entries, beyond the first
// offset ones, into the kLfPathCapacity-byte outputs until count reaches the maximum.
// Entries whose path does not fit are skipped. Always true.
bool lfFindFiles(const char* path, const char* pattern, char (*outputs)[kLfPathCapacity], uint32_t maximum, uint32_t* count,
                 uint32_t offset, uint32_t flags);
uint64_t lfGetFreeDiskSpace();
// Opens a file of the user's for writing, readable by its owner only (a
// file that was there is made so too): appended to or emptied first. Null
// when it cannot be opened (errno tells why).
std::FILE* lfOpenPrivateFile(const char* absolutePath, bool append);

}  // namespace loamfast
