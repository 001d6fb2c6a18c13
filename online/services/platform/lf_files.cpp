/*
 * Gives the online layer its file access on top of POSIX calls. Most paths go through lfBuildPath,
 * which puts the documents folder in front of relative ones, so setUpDirectories has to run before
 * relative paths are used. lfFileOpen stores a descriptor in gHandles and hands out its index; the
 * calls that take a handle turn it back into the descriptor with descriptorOf. Reading a whole
 * file, appending and syncing a folder open and close a descriptor of their own and take no slot.
 * Failure is told by the return value: false, 0, null or kLfNoFileHandle, depending on the call.
 */
#include "online/services/platform/lf_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "online/sdk/nhMemory/nh_memory.h"
#include "platform/directories/directories.h"

namespace loamfast {

namespace {

// A slot holds an open descriptor, or -1 when it is free. The -1 is spelled out for each slot
// because 0 is a valid descriptor: with a larger kLfFileHandleCount and no added initializers, the
// new slots would count as taken until setUpDirectories runs.
int gHandles[kLfFileHandleCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
std::string gDocuments;
std::string gCaches;
std::string gTemporary;

// Gives -1 for a free slot and for an index outside the table. kLfNoFileHandle equals the table
// size, so the result of a failed open can be passed to the other calls, which then do nothing and
// report 0 or false.
int descriptorOf(int32_t handle) {
  if (handle < 0 || handle >= kLfFileHandleCount) return -1;
  return gHandles[handle];
}

// Append and truncate count as writing even without LF_FILE_WRITE. Example: LF_FILE_READ with
// LF_FILE_APPEND gives O_RDWR and O_APPEND. O_CREAT is never set here; lfFileOpen creates a
// missing file in a step of its own.
int openFlags(uint32_t mode) {
  int flags = 0;
  bool read = mode & LF_FILE_READ;
  bool write = mode & (LF_FILE_WRITE | LF_FILE_APPEND | LF_FILE_TRUNCATE);
  if (read && write) {
    flags = O_RDWR;
  } else if (write) {
    flags = O_WRONLY;
  } else {
    flags = O_RDONLY;
  }
  if (mode & LF_FILE_APPEND) flags |= O_APPEND;
  if (mode & LF_FILE_TRUNCATE) flags |= O_TRUNC;
  return flags | O_CLOEXEC;
}

// Walks the path from the left and makes each missing level. For "/a/b" the prefixes are ""
// (skipped), "/a" and "/a/b"; then start is 5, past the size of 4, and the loop ends.
bool makeDirectories(const std::string& path) {
  std::string partial;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    partial = path.substr(0, slash);
    if (!partial.empty()) {
      struct stat info;
      if (stat(partial.c_str(), &info) != 0) {
        // EEXIST is no failure: something else may have made the directory between the stat and
        // the mkdir.
        if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
      } else if (!S_ISDIR(info.st_mode)) {
        return false;
      }
    }
    start = slash + 1;
  }
  return true;
}

// Adds the matches of one folder and, with LF_FIND_RECURSIVE, of those below it. count and seen
// are shared by all levels, so offset and maximum apply to the whole tree. The pattern is matched
// against the name of regular files alone; directories are taken whatever their name. Entries come
// in readdir's order, which is not sorted.
void findIn(const std::string& folder, const char* pattern, char (*outputs)[kLfPathCapacity], uint32_t maximum, uint32_t* count,
            uint32_t offset, uint32_t flags, uint32_t* seen, int depth) {
  if (depth > 64) return;  // a loop of links or an absurd tree
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  while (struct dirent* entry = readdir(dir)) {
    if (*count >= maximum) break;
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    std::string path = folder + "/" + entry->d_name;
    struct stat info;
    // lstat does not follow links, so a symbolic link is neither a file nor a directory here: it
    // is not reported and not entered.
    if (lstat(path.c_str(), &info) != 0) continue;
    bool isDirectory = S_ISDIR(info.st_mode);
    bool take = false;
    if (S_ISREG(info.st_mode) && (flags & LF_FIND_FILES)) {
      take = !pattern || fnmatch(pattern, entry->d_name, 0) == 0;
    } else if (isDirectory && (flags & LF_FIND_DIRECTORIES)) {
      take = true;
    }
    if (take && path.size() <= kLfMaxPathLength) {
      // seen counts the matches passed so far, count those written. With an offset of 2 and a
      // maximum of 3, matches 0 and 1 are passed over and 2, 3 and 4 are written.
      if (*seen >= offset) {
        std::memcpy(outputs[*count], path.c_str(), path.size() + 1);
        ++*count;
      }
      ++*seen;
    }
    if (isDirectory && (flags & LF_FIND_RECURSIVE)) {
      findIn(path, pattern, outputs, maximum, count, offset, flags, seen, depth + 1);
    }
  }
  closedir(dir);
}

}  // namespace

void setUpDirectories(const lfInitParameters* parameters) {
  (void)parameters;
  // The slots are overwritten, not closed, so a second setup has to follow releaseDirectories.
  for (int& fd : gHandles) fd = -1;
  gDocuments = PlatformDirectories::Directories::documents() + "/";
  gCaches = PlatformDirectories::Directories::caches() + "/";
  gTemporary = PlatformDirectories::Directories::temporary() + "/";
}

void releaseDirectories() {
  for (int& fd : gHandles) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  gDocuments.clear();
  gCaches.clear();
  gTemporary.clear();
}

const char* getDocumentsDirectory() { return gDocuments.c_str(); }
const char* getCachesDirectory() { return gCaches.c_str(); }
const char* getTemporaryDirectory() { return gTemporary.c_str(); }

char lfGetPathSeparator() { return '/'; }

// size includes the terminator. On failure out becomes an empty text, except when the arguments
// themselves are refused; then it is left alone.
bool lfBuildPath(const char* path, bool absolute, char* out, uint32_t size) {
  if (!path || !out || size == 0) return false;
  int n = absolute ? std::snprintf(out, size, "%s", path) : std::snprintf(out, size, "%s%s", gDocuments.c_str(), path);
  // snprintf returns the length the whole text would have had. An 8-character path with a size of
  // 8 gives n = 8 and is refused, since the terminator has no room.
  if (n < 0 || uint32_t(n) >= size || uint32_t(n) > kLfMaxPathLength) {
    out[0] = '\0';
    return false;
  }
  return true;
}

// Takes the first free slot, which is filled only once the open has succeeded; a failure therefore
// leaves the table unchanged.
int32_t lfFileOpen(const char* path, uint32_t mode) {
  int32_t handle = 0;
  while (handle < kLfFileHandleCount && gHandles[handle] >= 0) ++handle;
  if (handle == kLfFileHandleCount) return kLfNoFileHandle;
  char full[kLfPathCapacity];
  if (!lfBuildPath(path, mode & LF_FILE_ABSOLUTE, full, sizeof(full))) return kLfNoFileHandle;
  int flags = openFlags(mode);
  int fd = open(full, flags);
  // The flags hold no O_CREAT, so a missing file is first created empty, readable and writable by
  // its owner, and then opened again with the mode asked for. This needs LF_FILE_WRITE: append or
  // truncate alone does not create a file.
  if (fd < 0 && (mode & LF_FILE_WRITE)) {
    int created = open(full, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (created >= 0) {
      close(created);
      fd = open(full, flags);
    }
  }
  if (fd < 0) return kLfNoFileHandle;
  gHandles[handle] = fd;
  return handle;
}

void lfFileClose(int32_t handle) {
  int fd = descriptorOf(handle);
  if (fd < 0) return;
  close(fd);
  gHandles[handle] = -1;
}

// Repeats read because one call may deliver less than was asked. A result below size means the end
// of the file or an error; the two are not told apart.
uint32_t lfFileRead(int32_t handle, uint32_t size, void* buffer) {
  int fd = descriptorOf(handle);
  if (fd < 0 || !buffer) return 0;
  uint32_t done = 0;
  while (done < size) {
    ssize_t n = read(fd, static_cast<char*>(buffer) + done, size - done);
    if (n <= 0) break;
    done += uint32_t(n);
  }
  return done;
}

uint32_t lfFileWrite(int32_t handle, uint32_t length, const void* data) {
  int fd = descriptorOf(handle);
  if (fd < 0 || !data) return 0;
  uint32_t done = 0;
  while (done < length) {
    ssize_t n = write(fd, static_cast<const char*>(data) + done, length - done);
    if (n <= 0) break;
    done += uint32_t(n);
  }
  return done;
}

uint32_t lfFileGetSize(int32_t handle) {
  int fd = descriptorOf(handle);
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0) return 0;
  return uint32_t(info.st_size);
}

int64_t lfFileGetModificationTime(int32_t handle) {
  int fd = descriptorOf(handle);
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0) return 0;
  return int64_t(info.st_mtime);
}

// Needs a free slot for a moment. 0 can mean an empty file, a missing one or a full handle table.
uint32_t lfFileGetSizeByName(const char* path, bool absolute) {
  int32_t handle = lfFileOpen(path, LF_FILE_READ | (absolute ? uint32_t(LF_FILE_ABSOLUTE) : 0u));
  if (handle == kLfNoFileHandle) return 0;
  uint32_t size = lfFileGetSize(handle);
  lfFileClose(handle);
  return size;
}

bool lfFileExists(const char* absolutePath) {
  struct stat info;
  return absolutePath && stat(absolutePath, &info) == 0;
}

// False is kept for bad arguments. A file that cannot be opened is a success with 0 bytes, so
// callers have to look at bytesRead to know whether there was content. At most size bytes are read
// and no terminator is added.
bool lfFileReadAll(const char* path, void* buffer, uint64_t size, uint64_t* bytesRead, bool absolute) {
  if (!path || !buffer || size == 0) return false;
  if (bytesRead) *bytesRead = 0;
  char full[kLfPathCapacity];
  if (!lfBuildPath(path, absolute, full, sizeof(full))) return true;  // no such file: 0 bytes
  int fd = open(full, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true;
  uint64_t done = 0;
  while (done < size) {
    ssize_t n = read(fd, static_cast<char*>(buffer) + done, size - done);
    if (n <= 0) break;
    done += uint64_t(n);
  }
  close(fd);
  if (bytesRead) *bytesRead = done;
  return true;
}

bool lfFileAppend(const char* path, const void* data, uint64_t length, uint64_t limit, bool absolute) {
  if (!path || !data || length == 0) return false;
  char full[kLfPathCapacity];
  if (!lfBuildPath(path, absolute, full, sizeof(full))) return false;
  struct stat info;
  // Has to be asked before the open below, whose O_CREAT would make the answer always true. It
  // decides whether a failed write may remove the file.
  const bool existed = ::lstat(full, &info) == 0;
  int fd = open(full, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // A limit of 0 means none. With a limit of 1000, a file of 900 bytes and 200 more to add, 1100
  // is too much: the file is emptied and then holds just the new 200. Data longer than the limit
  // is still written whole.
  if (limit != 0 && fstat(fd, &info) == 0 && uint64_t(info.st_size) + length > limit) {
    close(fd);
    fd = open(full, O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return false;
  }
  // Measured after a possible emptying, as this is the length a failed write goes back to. If 120
  // of 200 bytes reach a 300-byte file, it is cut to 300 again.
  const off_t before = fstat(fd, &info) == 0 ? info.st_size : 0;
  uint64_t done = 0;
  while (done < length) {
    ssize_t n = write(fd, static_cast<const char*>(data) + done, length - done);
    if (n <= 0) break;
    done += uint64_t(n);
  }
  // A write cut short (a full disk) leaves the file as it was: a part of
  // the data would spoil what is read back, and a file made for it goes.
  const bool whole = done == length;
  if (!whole && ftruncate(fd, before) != 0) done = 0;
  close(fd);
  if (!whole && !existed && before == 0) unlink(full);
  return whole;
}

bool lfFileDelete(const char* path, bool absolute) {
  char full[kLfPathCapacity];
  if (!lfBuildPath(path, absolute, full, sizeof(full))) return false;
  if (!lfFileExists(full)) return false;
  return unlink(full) == 0;
}

bool lfFileRename(const char* source, const char* target, bool absolute) {
  char from[kLfPathCapacity];
  char to[kLfPathCapacity];
  if (!lfBuildPath(source, absolute, from, sizeof(from)) || !lfBuildPath(target, absolute, to, sizeof(to))) return false;
  if (!lfFileExists(from) || lfFileExists(to)) return false;
  return rename(from, to) == 0;
}

// Unlike lfFileRename, this makes no check for an existing target, because rename itself replaces
// it in one step.
bool lfFileReplace(const char* source, const char* target, bool absolute) {
  char from[kLfPathCapacity];
  char to[kLfPathCapacity];
  if (!lfBuildPath(source, absolute, from, sizeof(from)) || !lfBuildPath(target, absolute, to, sizeof(to))) return false;
  return rename(from, to) == 0;
}

bool lfFileSync(int32_t handle) {
  const int fd = descriptorOf(handle);
  return fd >= 0 && fsync(fd) == 0;
}

bool lfSyncFolderOf(const char* path, bool absolute) {
  char full[kLfPathCapacity];
  if (!lfBuildPath(path, absolute, full, sizeof(full))) return false;
  std::string folder(full);
  const size_t slash = folder.find_last_of('/');
  // "/docs/a.txt" gives "/docs", "/a.txt" gives "/", and a name without a slash gives the current
  // folder.
  folder = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = fsync(fd) == 0;
  close(fd);
  return synced;
}

bool lfCreateDirectory(const char* path, bool absolute) {
  char full[kLfPathCapacity];
  if (!lfBuildPath(path, absolute, full, sizeof(full))) return false;
  struct stat info;
  // Something that already exists is a success only if it is a directory; a file of that name
  // gives false.
  if (stat(full, &info) == 0) return S_ISDIR(info.st_mode);
  return makeDirectories(full);
}

bool lfListDirectory(const char* relativePath, uint32_t* count, char*** names, bool directoriesOnly) {
  if (!count || !names) return false;
  *count = 0;
  *names = nullptr;
  char full[kLfPathCapacity];
  if (!lfBuildPath(relativePath, false, full, sizeof(full))) return false;
  DIR* dir = opendir(full);
  if (!dir) return false;
  uint32_t capacity = 0;
  while (struct dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    if (directoriesOnly) {
      std::string path = std::string(full) + "/" + entry->d_name;
      struct stat info;
      // stat follows links, so a link to a directory is listed here, whereas lfFindFiles passes it
      // over.
      if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) continue;
    }
    // The array doubles when full (8, 16, 32 and so on). The names themselves stay where they are;
    // just the pointers are copied before the old array is freed.
    if (*count == capacity) {
      uint32_t grown = capacity ? capacity * 2 : 8;
      auto** bigger = static_cast<char**>(nhMemory::allocate(uint64_t(grown) * sizeof(char*)));
      if (!bigger) break;
      if (*names) std::memcpy(bigger, *names, sizeof(char*) * *count);
      nhMemory::deallocate(*names);
      *names = bigger;
      capacity = grown;
    }
    char* name = nhStrdup(entry->d_name);
    if (!name) break;
    (*names)[(*count)++] = name;
  }
  closedir(dir);
  return true;
}

void lfFreeDirectoryList(char** names, uint32_t count) {
  if (!names) return;
  for (uint32_t i = 0; i < count; ++i) nhMemory::deallocate(names[i]);
  nhMemory::deallocate(names);
}

std::FILE* lfOpenPrivateFile(const char* absolutePath, bool append) {
  if (!absolutePath) return nullptr;
  const int fd = ::open(absolutePath, O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0600);
  if (fd < 0) return nullptr;
  // The mode given to open applies only to a file it creates, so an existing file's permissions
  // are narrowed here.
  fchmod(fd, 0600);
  std::FILE* file = fdopen(fd, append ? "ab" : "wb");
  // fdopen takes over the descriptor only when it succeeds; otherwise it has to be closed here.
  if (!file) ::close(fd);
  return file;
}

bool lfFindFiles(const char* path, const char* pattern, char (*outputs)[kLfPathCapacity], uint32_t maximum, uint32_t* count,
                 uint32_t offset, uint32_t flags) {
  if (count) *count = 0;
  if (!path || !outputs || !count || maximum == 0) return true;
  char folder[kLfPathCapacity];
  if (!lfBuildPath(path, flags & LF_FIND_ABSOLUTE, folder, sizeof(folder))) return true;
  // findIn adds a "/" of its own, so trailing ones are dropped to avoid "folder//name". The root
  // "/" keeps its single character.
  std::string start = folder;
  while (start.size() > 1 && start.back() == '/') start.pop_back();
  uint32_t seen = 0;
  findIn(start, pattern, outputs, maximum, count, offset, flags, &seen, 0);
  return true;
}

uint64_t lfGetFreeDiskSpace() {
  struct statvfs info;
  // Works before setUpDirectories too, by asking for the documents folder directly.
  std::string folder = gDocuments.empty() ? PlatformDirectories::Directories::documents() : gDocuments;
  if (statvfs(folder.c_str(), &info) != 0) return 0;
  // f_bavail counts the blocks open to ordinary users, in units of f_frsize. Both are widened
  // first so that the product does not overflow 32 bits.
  return uint64_t(info.f_bavail) * uint64_t(info.f_frsize);
}

}  // namespace loamfast
