#include "framework/app/late_services.h"

KW_REGISTER_CLASS(Statistics, KW_FIELDS_Statistics, Core::kwInstancePool{"PyrewellPersistent"})
KW_REGISTER_CLASS(CameraMetaFunctionProvider, KW_NO_FIELDS)
KW_REGISTER_CLASS(LocalizedObjectStreamManager, KW_NO_FIELDS)

void installReportHandlers() {}
