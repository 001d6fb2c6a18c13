#pragma once

#include "core/io/media.h"
#include "core/io/storage_device.h"
#include "core/io/storage_object.h"
#include "core/runtime/text/string_buf.h"
#include "core/object/registration/class_registration_macros.h"

// An engine path split into its parts:
//
//   media      "host:"           always with its colon
//   directory  "/data/levels/"   begins with a separator on platforms without
//                                relative paths, usually ends with one
//   file       "Global"          no dot at its start unless the name begins with dots
//   extension  "kwz"             no leading dot
//
// and the result buffers that the getters fill (valid until the next call of
// the same getter). Every part and result holds at most kwFilePathCapacity
// characters.
//
// Length limit: a text that does not fit is never cut (a cut path would name
// another file). The operation that met it returns 1 and marks the path
// invalid; isValid() stays false until the next set(), and callers of the
// file context treat such a path as not found (status 4).
//
// Platform differences sit in the virtual hooks; the base answers are those
// of a platform with no native prefixes. Every path object the engine makes
// comes from kwFilePath::instantiate, which yields the platform class.
//
// Registration of the reflected class (and binding its instantiate function
// to the platform class) joins it with the meta registry.

namespace Core {

constexpr int kwFilePathCapacity = 256;

using kwFilePathBuffer = kwStackStringBuf<kwFilePathCapacity + 1>;

// The eight path buffers are struct fields of the buffer type whose
// construction callback builds the buffer in place (each buffer points at
// its own array, so bytes are never copied between objects or saved: the
// fields are not persistent and object copies skip them; a path copies
// through its own setters). The destruction callback leaves an empty buffer
// behind for the C++ destructor to end.
#define KW_FIELDS_kwFilePath(F)                                                     \
  F(_media, kwStructMetaField, KW_FILE_PATH_BUFFER_SETTINGS)                                \
  F(_directory, kwStructMetaField, KW_FILE_PATH_BUFFER_SETTINGS)                            \
  F(_file, kwStructMetaField, KW_FILE_PATH_BUFFER_SETTINGS)                                 \
  F(_extension, kwStructMetaField, KW_FILE_PATH_BUFFER_SETTINGS)                            \
  F(_mediaDirectory, kwStructMetaField, KW_FILE_PATH_BUFFER_SETTINGS)                       \
  F(_fileExtension, kwStructMetaField, KW_FILE_PATH_BUFFER_SETTINGS)                        \
  F(_path, kwStructMetaField, KW_FILE_PATH_BUFFER_SETTINGS)                                 \
  F(_nativePath, kwStructMetaField, KW_FILE_PATH_BUFFER_SETTINGS)

class kwFilePath : public kwStorageObject {
  KW_CLASS_VIA(kwFilePath, kwObject, kwStorageObject, KW_FIELDS_kwFilePath)
 public:
  kwFilePath() = default;
  ~kwFilePath() override = default;

  // A new path object of the platform class, with one reference (null when
  // the pool is used up or memory is short). With a pool, the object is
  // taken from it (kwNewStorageObjectIn); without, it lives on the heap.
  static kwFilePath* instantiate(kwMemoryPool* pool = nullptr);
  // The platform class's factory (the Darwin path class on this host; tests
  // may install another, null restores the default).
  using Factory = kwFilePath* (*)(kwMemoryPool* pool);
  static void setFactory(Factory factory);

  // Platform hooks, in slot order after the kwObject operations.
  virtual const char* getNativePrefix(int media) const;
  virtual const char* getNativeInternalPrefix(int media) const;
  virtual kwStorageDeviceFactory getNativeStorageDeviceType(int media) const;
  virtual bool getNativeAllowRelativePaths(const char* path) const;
  virtual const char* getNativePostfix(const char* nativePath) const;
  virtual const char* getNativeSeparator(const char* nativePath) const;
  virtual const char* getNativeActivePrefix() const;
  virtual bool getNativeCapitalize(const char* nativePath) const;
  virtual bool getNativeCaseSensitive() const;

  // Replaces all parts by those of a path text; 1 when a part is too long.
  int set(const char* path);
  // Makes the current file name a directory level and adds a relative
  // path; 1 when the result is too long.
  int append(const char* relativePath);

  // Verbatim assignment of one part; 1 (and the path invalid) when too long.
  int setMedia(const char* text);
  int setDirectory(const char* text);
  int setFile(const char* text);
  int setExtension(const char* text);
  // Splits a file name at its first dot that is not followed by a dot.
  int setFileAndExtension(const char* text);

  const char* getMedia() const { return _media.c_str(); }
  const char* getDirectory() const { return _directory.c_str(); }
  const char* getFile() const { return _file.c_str(); }
  const char* getExtension() const { return _extension.c_str(); }
  const char* getFileAndExtension();
  const char* getMediaAndDirectory();
  // prefix (without one trailing separator) + directory + file + extension,
  // with '/' separators; 1 when it does not fit `out`.
  int buildPath(kwStringBuf& out, const char* prefix) const;
  // The engine path ("host:/data/x.kwz").
  const char* getPath();
  // The platform path of the file.
  const char* getNativePath();
  // The native media of the path's device, else the media itself.
  const char* getNativeMedia();

  static const char* getMediaName(int media) { return kwGetMediaName(media); }
  // Case-insensitive, each side without one leading dot.
  bool isExtensionEqual(const char* extension) const;
  static bool isSeparator(char c) { return c == '/' || c == '\\'; }
  static char getStandardSeparator() { return '/'; }

  // False once an operation met the length limit (until the next set).
  bool isValid() const { return _valid; }

  // Registered fields, in order.
  kwFilePathBuffer _media;
  kwFilePathBuffer _directory;
  kwFilePathBuffer _file;
  kwFilePathBuffer _extension;
  kwFilePathBuffer _mediaDirectory;
  kwFilePathBuffer _fileExtension;
  kwFilePathBuffer _path;
  kwFilePathBuffer _nativePath;

 private:
  // Stores the first n characters of text into part; false (and the path
  // invalid) when they do not fit.
  bool store(kwStringBuf& part, const char* text, int n);
  bool appendTo(kwStringBuf& part, const char* text, int n);
  bool startsWith(const char* text, const char* prefix) const;
  // The device that matches a text (device rule), or null.
  kwStorageDevice* findDevice(const char* text) const;

  bool _valid = true;  // not registered
};

// Folds every '\\' of a buffer to '/'.
void kwFoldBackslashes(kwStringBuf& text);

}  // namespace Core
