/*
 * Ends the engine statistics' frame and puts the report handlers in place or takes them away.
 */
#include "framework/app/late_services.h"

#include "core/object/containers/string_ref_list.h"
#include "core/runtime/platform/statistics.h"
#include "framework/report/report_handlers.h"
#include "framework/systems/kilnworks_systems.h"

KW_REGISTER_CLASS(Statistics, KW_FIELDS_Statistics, Core::kwInstancePool{"PyrewellPersistent"})

void Statistics::update(float) {
  if (Core::kwStatisticContext* statistics = Core::kwStatisticContext::findInstance()) statistics->endFrame();
}

void installReportHandlers() {
  // The flag passed to install is true only when the engine holder exists and its smoke test list
  // has at least one entry.
  const KilnworksSystems* ks = KilnworksSystems::findInstance();
  ReportHandlers::install(ks != nullptr && ks->_smokeTestList != nullptr && ks->_smokeTestList->getCount() > 0);
}

void removeReportHandlers() { ReportHandlers::remove(); }
