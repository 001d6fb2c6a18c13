// The file forms of kwXmlDocument: reading and writing through the engine's
// file objects. They live with the storage services (library kwio); the
// document itself, in the core library, sees a file only as a read or a
// write function.

#include "core/io/file.h"
#include "core/io/storage_object.h"
#include "core/io/xml/xml_document.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/text/report.h"

namespace Core {

namespace {

size_t readFromFile(void* user, void* buffer, size_t size) {
  return static_cast<size_t>(static_cast<kwFile*>(user)->read(buffer, size));
}

size_t writeToFile(void* user, const void* buffer, size_t size) {
  return static_cast<size_t>(static_cast<kwFile*>(user)->write(buffer, size));
}

}  // namespace

int kwXmlDocument::readFile(kwFile* file) {
  if (file == nullptr || !file->isOpen()) return 1;
  if (readSized(file->getSize(), &readFromFile, file) != 0) {
    KW_REPORT_BREAK(kwReportError("XML: \"%s\" could not be read as a document.", file->getPath()));
    return 1;
  }
  return 0;
}

int kwXmlDocument::load(const char* path) {
  if (path == nullptr) return 1;
  kwFile* file = kwNewStorageObject<kwFile>(kwGetMemoryPool(kwPoolIdTemporary));
  if (file == nullptr) return 1;
  int result = 1;
  if (file->open(path, kwFile::kModeReadText) == 0) {
    result = readFile(file);
    file->close();
  }
  kwObjectRelease(file);
  return result;
}

int kwXmlDocument::save(const char* path) {
  if (path == nullptr || _document == nullptr) return 1;
  kwFile* file = kwNewStorageObject<kwFile>(getDocumentPool());
  if (file == nullptr) return 1;
  int result = 1;
  if (file->open(path, kwFile::kModeWriteText) != 0) {
    KW_REPORT_BREAK(kwReportError("XML: \"%s\" cannot be opened for writing.", path));
  } else {
    result = writeTo(&writeToFile, file);
    if (result != 0) KW_REPORT_BREAK(kwReportError("XML: writing \"%s\" failed (status %d).", path, file->getLastStatus()));
    if (file->close() != 0 && result == 0) {
      KW_REPORT_BREAK(kwReportError("XML: closing \"%s\" failed (status %d).", path, file->getLastStatus()));
      result = 1;
    }
  }
  kwObjectRelease(file);
  return result;
}

}  // namespace Core
