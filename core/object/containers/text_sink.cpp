#include "core/object/containers/text_sink.h"

namespace Core {

// First form: string buffers join with the text services; until then the
// item texts reach callers through their own sinks only.
kwTextSink kwStringBufSink(kwStringBuf*) { return kwTextSink{nullptr, nullptr}; }

}  // namespace Core
