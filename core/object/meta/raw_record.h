#pragma once

// Writing an object's record when its class index and size are known.

namespace Core {

class kwDirectory;
class kwObject;

// kwObject::writeRawFields for a caller that knows the record's class index
// and size (both depend on the class alone, so a file's write works them
// out once per class): the header, then every field of the written class.
// Returns size.
int kwWriteRawFieldsKnown(kwObject* object, void* out, kwDirectory* directory, int classIndex, int size, int swap);

}  // namespace Core
