/*
 * Splits a path text into media, directory, file and extension, and joins these parts again into
 * engine or platform paths. set() finds the parts in that order and uses the file context's
 * devices to re-express media and directory; the setters and append() change parts, and the
 * joining getters build their text afresh in buffers of the object. Parts are written through a
 * length check, and a failed one clears _valid, which set() alone restores. Platform differences
 * come from the virtual hooks, and a replaceable factory chooses the class.
 */
#include "core/io/file_path.h"

#include <cstring>

#include "core/io/darwin/darwin_file_path.h"
#include "core/io/file_context.h"
#include "core/runtime/text/string_utils.h"

namespace Core {

namespace {

kwFilePath* defaultFactory(kwMemoryPool* pool) { return kwNewStorageObjectIn<kwOsxFilePath>(pool); }

// Null stands for the default factory. The release store in setFactory pairs with the acquire load
// in instantiate, so a thread that sees a new factory also sees what was written before it was
// installed.
std::atomic<kwFilePath::Factory> gFactory{nullptr};

// The last '/' or '\\' of a text, whichever is later; null when none.
const char* lastSeparator(const char* text) {
  const char* slash = std::strrchr(text, '/');
  const char* backslash = std::strrchr(text, '\\');
  if (slash == nullptr) return backslash;
  if (backslash == nullptr) return slash;
  return slash > backslash ? slash : backslash;
}

bool endsWithSeparator(const kwStringBuf& text) {
  return text.length() > 0 && kwFilePath::isSeparator(text.c_str()[text.length() - 1]);
}

// Appends n bytes when they fit; a fixed buffer never cuts here.
bool appendChecked(kwStringBuf& out, const char* text, int n) {
  if (n <= 0) return true;
  // A buffer without a pool cannot grow, and one byte is kept for the terminator: with a capacity
  // of 257 and 250 characters held, 6 more fit and 7 are refused. Other buffers may grow, so the
  // result is checked by length afterwards.
  if (out.pool() == nullptr && out.length() + n > out.capacity() - 1) return false;
  const int before = out.length();
  out.appendBytes(text, n);
  return out.length() == before + n;
}

}  // namespace

void kwFoldBackslashes(kwStringBuf& text) {
  char* data = text.data();
  for (int i = 0; i < text.length(); ++i) {
    if (data[i] == '\\') data[i] = '/';
  }
}

kwFilePath* kwFilePath::instantiate(kwMemoryPool* pool) {
  Factory factory = gFactory.load(std::memory_order_acquire);
  return factory != nullptr ? factory(pool) : defaultFactory(pool);
}

void kwFilePath::setFactory(Factory factory) { gFactory.store(factory, std::memory_order_release); }

const char* kwFilePath::getNativePrefix(int /*media*/) const { return ""; }
const char* kwFilePath::getNativeInternalPrefix(int media) const { return kwGetMediaName(media); }
kwStorageDeviceFactory kwFilePath::getNativeStorageDeviceType(int /*media*/) const { return nullptr; }
bool kwFilePath::getNativeAllowRelativePaths(const char* /*path*/) const { return false; }
const char* kwFilePath::getNativePostfix(const char* /*nativePath*/) const { return ""; }
const char* kwFilePath::getNativeSeparator(const char* /*nativePath*/) const { return "/"; }
const char* kwFilePath::getNativeActivePrefix() const { return ""; }
bool kwFilePath::getNativeCapitalize(const char* /*nativePath*/) const { return false; }
bool kwFilePath::getNativeCaseSensitive() const { return true; }

// A part that does not fit ends up empty, not cut. Success never sets _valid back to true, so an
// earlier failure stays visible. The text must not lie in the part itself, which is cleared first.
bool kwFilePath::store(kwStringBuf& part, const char* text, int n) {
  part.clear();
  if (!appendChecked(part, text, n)) {
    part.clear();
    _valid = false;
    return false;
  }
  return true;
}

bool kwFilePath::appendTo(kwStringBuf& part, const char* text, int n) {
  if (!appendChecked(part, text, n)) {
    _valid = false;
    return false;
  }
  return true;
}

bool kwFilePath::startsWith(const char* text, const char* prefix) const {
  return getNativeCaseSensitive() ? kwStringStartsWith(text, prefix) : kwStringStartsWithNoCase(text, prefix);
}

kwStorageDevice* kwFilePath::findDevice(const char* text) const {
  kwFileContext* context = kwFileContext::getExistingInstance();
  if (context == nullptr) return nullptr;
  return context->findDevice(text, getNativeCaseSensitive());
}

// With no native prefix and no device match, "host:/data/levels/Global.kwz" gives "host:",
// "/data/levels/", "Global" and "kwz". The text must not point into this object's parts or
// _nativePath, because they are rewritten while it is still being read. A part that is too long
// does not stop the parse; it shows in the return value.
int kwFilePath::set(const char* path) {
  const char* text = path != nullptr ? path : "";
  _valid = true;
  _media.clear();
  _directory.clear();
  _file.clear();
  _extension.clear();

  // Media: a native prefix, else the text up to its first colon, else the
  // active prefix's media (relative-path platforms), else the default media.
  int mediaEnd = -1;
  if (text[0] != '\0') {
    for (int media = 0; media < KW_MEDIA_COUNT; ++media) {
      const char* prefix = getNativePrefix(media);
      if (prefix == nullptr || prefix[0] == '\0') continue;
      if (startsWith(text, prefix)) {
        const int n = static_cast<int>(std::strlen(prefix));
        store(_media, text, n);
        mediaEnd = n - 1;
        break;
      }
    }
  }
  if (mediaEnd < 0) {
    const char* colon = std::strchr(text, ':');
    if (colon != nullptr) {
      mediaEnd = static_cast<int>(colon - text);
      store(_media, text, mediaEnd + 1);
    }
  }
  if (_media.isEmpty() && getNativeAllowRelativePaths(text)) {
    const char* active = getNativeActivePrefix();
    const char* colon = std::strchr(active, ':');
    if (colon != nullptr) store(_media, active, static_cast<int>(colon - active) + 1);
  }
  // A media that was too long can be empty here as well and gets the default name, but _valid
  // stays false.
  if (_media.isEmpty()) {
    const char* name = kwGetMediaName(kwGetStorageStartParameters().defaultMedia);
    store(_media, name, static_cast<int>(std::strlen(name)));
  }

  // mediaEnd is the index of the media's last character: 4 for "host:/data/x.kwz" leaves
  // "/data/x.kwz", and -1, when the text named no media, leaves the whole text.
  const char* rest = text + mediaEnd + 1;
  const char* separator = lastSeparator(rest);
  const int directoryLength = separator != nullptr ? static_cast<int>(separator - rest) + 1 : 0;

  // Directory.
  if (isSeparator(rest[0])) {
    store(_directory, rest, directoryLength);
  } else if (getNativeAllowRelativePaths(_media.c_str())) {
    // A relative path on the active prefix's media continues from the directory behind that
    // prefix's colon. On other media it starts at "./", unless the text brings its own leading dot
    // and a separator.
    const char* active = getNativeActivePrefix();
    const char* colon = std::strchr(active, ':');
    const bool sameMedia = colon != nullptr &&
                           (getNativeCaseSensitive() ? std::strncmp(active, _media.c_str(), _media.length()) == 0
                                                     : kwStrnicmp(active, _media.c_str(), _media.length()) == 0);
    if (sameMedia) {
      store(_directory, colon + 1, static_cast<int>(std::strlen(colon + 1)));
    } else if (rest[0] == '.' && separator != nullptr) {
      _directory.clear();
    } else {
      store(_directory, "./", 2);
    }
    appendTo(_directory, rest, directoryLength);
  } else {
    // Where relative paths are not allowed the directory is made absolute: "data/x.kwz" gets "/"
    // plus "data/", and a bare "x.kwz" gets "/".
    store(_directory, "/", 1);
    appendTo(_directory, rest, directoryLength);
  }

  // Re-expression through the devices: a native path, or a path of a parent
  // device, becomes a path of the most specific device that matches it.
  if (_valid) {
    // _file and _extension are still empty here, so buildPath gives just the prefix and directory.
    // Filling them earlier would carry the file name into the directory taken from this text
    // below. _nativePath serves as scratch space.
    kwStorageDevice* device = findDevice(_media.c_str());
    const char* prefix = device != nullptr ? device->getInternalNativePath() : _media.c_str();
    if (buildPath(_nativePath, prefix) == 0) {
      kwStorageDevice* match = findDevice(_nativePath.c_str());
      if (match != nullptr && !startsWith(_nativePath.c_str(), match->getName())) {
        const int internalLength = static_cast<int>(std::strlen(match->getInternalNativePath()));
        if (internalLength > 0 && internalLength <= _nativePath.length()) {
          kwFilePathBuffer directory;
          // Starting at the internal path's last character keeps its closing separator as the new
          // directory's first: with "/data/" (6 characters), "/data/levels/" is read from index 5
          // and gives "/levels/".
          directory.set(_nativePath.c_str() + internalLength - 1);
          store(_media, match->getName(), static_cast<int>(std::strlen(match->getName())));
          store(_directory, directory.c_str(), directory.length());
        }
      }
    } else {
      _valid = false;
    }
  }
  kwFoldBackslashes(_directory);

  // File and extension: split at the first dot after any leading dots.
  // A run of dots there stays with the file but for its last ("a..b" is
  // file "a." and extension "b"), and a name that ends in its dots is all
  // file ("a." stays "a."), so that joining the two parts gives back the
  // name with every dot it had.
  const char* fileText = separator != nullptr ? separator + 1 : rest;
  const char* afterDots = fileText;
  while (*afterDots == '.') ++afterDots;
  // The search starts behind the leading dots, so ".a.b" gives file ".a" and extension "b", while
  // "a.tar.gz" gives "a" and "tar.gz".
  const char* dot = std::strchr(afterDots, '.');
  if (dot != nullptr) {
    while (dot[1] == '.') ++dot;
    if (dot[1] == '\0') dot = nullptr;
  }
  if (dot != nullptr) {
    store(_file, fileText, static_cast<int>(dot - fileText));
    store(_extension, dot + 1, static_cast<int>(std::strlen(dot + 1)));
  } else {
    store(_file, fileText, static_cast<int>(std::strlen(fileText)));
  }

  // Version suffix (";1"). A ';' that starts a name with an extension cuts
  // nothing: the cut would leave the extension without a file name, and
  // the path would then name another file (";x.wz" would read "wz").
  const int semicolon = kwStringFindLast(_extension.c_str(), ";");
  if (semicolon >= 0) {
    _extension.erase(semicolon, -1);
  } else {
    const int fileSemicolon = kwStringFindLast(_file.c_str(), ";");
    if (fileSemicolon > 0 || (fileSemicolon == 0 && _extension.isEmpty())) _file.erase(fileSemicolon, -1);
  }
  return _valid ? 0 : 1;
}

// The old file name joins the directory: "host:/data/levels" with "b.kwz" added gets directory
// "/data/levels" and file "b.kwz", and buildPath puts the "/" between them. A path with no parts
// yet is simply set.
int kwFilePath::append(const char* relativePath) {
  const char* relative = relativePath != nullptr ? relativePath : "";
  if (_media.isEmpty() && _directory.isEmpty() && _file.isEmpty() && _extension.isEmpty()) return set(relative);
  if (!endsWithSeparator(_directory)) appendTo(_directory, "/", 1);
  const char* current = getFileAndExtension();
  appendTo(_directory, current, static_cast<int>(std::strlen(current)));
  const char* separator = lastSeparator(relative);
  const char* fileText = relative;
  if (separator != nullptr) {
    appendTo(_directory, relative, static_cast<int>(separator - relative));
    fileText = separator + 1;
  }
  setFileAndExtension(fileText);
  kwFoldBackslashes(_directory);
  return _valid ? 0 : 1;
}

int kwFilePath::setMedia(const char* text) {
  return store(_media, text != nullptr ? text : "", kwStrlen(text)) ? 0 : 1;
}
int kwFilePath::setDirectory(const char* text) {
  return store(_directory, text != nullptr ? text : "", kwStrlen(text)) ? 0 : 1;
}
int kwFilePath::setFile(const char* text) { return store(_file, text != nullptr ? text : "", kwStrlen(text)) ? 0 : 1; }
int kwFilePath::setExtension(const char* text) {
  return store(_extension, text != nullptr ? text : "", kwStrlen(text)) ? 0 : 1;
}

int kwFilePath::setFileAndExtension(const char* text) {
  const char* name = text != nullptr ? text : "";
  const int n = static_cast<int>(std::strlen(name));
  // A dot that starts or ends the name does not split it (".b" and "a."
  // are whole file names), so the joined parts keep every dot.
  int i = 0;
  while (i < n) {
    if (name[i] == '.') {
      // Two dots in a row are stepped over as a pair, so "a..b" stays whole, while "a...b" splits
      // at its third dot into "a.." and "b".
      if (name[i + 1] == '.') {
        i += 2;
        continue;
      }
      if (i == 0 || i == n - 1) {
        ++i;
        continue;
      }
      const bool ok = store(_file, name, i) && store(_extension, name + i + 1, n - i - 1);
      return ok ? 0 : 1;
    }
    ++i;
  }
  // Without this the previous name's extension would be joined to the new file name.
  _extension.clear();
  return store(_file, name, n) ? 0 : 1;
}

const char* kwFilePath::getFileAndExtension() {
  _fileExtension.clear();
  bool ok = appendChecked(_fileExtension, _file.c_str(), _file.length());
  if (!_extension.isEmpty() && _extension.c_str()[0] != '.') ok = ok && appendChecked(_fileExtension, ".", 1);
  ok = ok && appendChecked(_fileExtension, _extension.c_str(), _extension.length());
  if (!ok) {
    _fileExtension.clear();
    _valid = false;
  }
  return _fileExtension.c_str();
}

const char* kwFilePath::getMediaAndDirectory() {
  _mediaDirectory.clear();
  if (!appendChecked(_mediaDirectory, _media.c_str(), _media.length()) ||
      !appendChecked(_mediaDirectory, _directory.c_str(), _directory.length())) {
    _mediaDirectory.clear();
    _valid = false;
  }
  return _mediaDirectory.c_str();
}

// Does not touch _valid; callers that must record a failure clear it themselves. On failure out is
// emptied, so no partial path is seen.
int kwFilePath::buildPath(kwStringBuf& out, const char* prefix) const {
  const char* start = prefix != nullptr ? prefix : "";
  int prefixLength = static_cast<int>(std::strlen(start));
  // Directories usually begin with a separator, so the prefix gives up its own: "/mnt/" and
  // "/data/" join as "/mnt/data/", not "/mnt//data/".
  if (prefixLength > 0 && isSeparator(start[prefixLength - 1])) --prefixLength;
  out.clear();
  bool ok = appendChecked(out, start, prefixLength);
  ok = ok && appendChecked(out, _directory.c_str(), _directory.length());
  if (ok && !_directory.isEmpty() && !endsWithSeparator(_directory)) ok = appendChecked(out, "/", 1);
  ok = ok && appendChecked(out, _file.c_str(), _file.length());
  if (ok && !_file.isEmpty() && !_extension.isEmpty() && _extension.c_str()[0] != '.') ok = appendChecked(out, ".", 1);
  ok = ok && appendChecked(out, _extension.c_str(), _extension.length());
  if (!ok) {
    out.clear();
    return 1;
  }
  kwFoldBackslashes(out);
  return 0;
}

const char* kwFilePath::getPath() {
  if (buildPath(_path, _media.c_str()) != 0) _valid = false;
  return _path.c_str();
}

const char* kwFilePath::getNativePath() {
  kwStorageDevice* device = findDevice(_media.c_str());
  const char* prefix = device != nullptr ? device->getNativePath() : _media.c_str();
  if (buildPath(_nativePath, prefix) != 0) {
    _valid = false;
    return _nativePath.c_str();
  }
  const char* separator = getNativeSeparator(_nativePath.c_str());
  if (std::strcmp(separator, "/") != 0) {
    _nativePath.replace("/", separator);
    _nativePath.replace("\\", separator);
  }
  // The order matters: the postfix hook sees the path with native separators, and the capitals
  // come last so that they cover the postfix too.
  const char* postfix = getNativePostfix(_nativePath.c_str());
  if (!appendChecked(_nativePath, postfix, static_cast<int>(std::strlen(postfix)))) {
    _nativePath.clear();
    _valid = false;
    return _nativePath.c_str();
  }
  if (getNativeCapitalize(_nativePath.c_str())) {
    const int colon = kwStringFind(_nativePath.c_str(), ":");
    _nativePath.toUpper(colon >= 0 ? colon : 0, -1);
  }
  return _nativePath.c_str();
}

const char* kwFilePath::getNativeMedia() {
  kwStorageDevice* device = findDevice(_media.c_str());
  return device != nullptr ? device->_nativeMedia.c_str() : _media.c_str();
}

bool kwFilePath::isExtensionEqual(const char* extension) const {
  const char* mine = _extension.c_str();
  // A null extension counts as empty and so equals a path without one; "kwz" equals ".KWZ".
  const char* theirs = extension != nullptr ? extension : "";
  if (mine[0] == '.') ++mine;
  if (theirs[0] == '.') ++theirs;
  return kwStricmp(mine, theirs) == 0;
}

}  // namespace Core
