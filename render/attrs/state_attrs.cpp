#include "render/attrs/state_attrs.h"

#include "core/object/registration/class_registration.h"
#include "gfx/device/visual_context.h"

using namespace Core;

namespace Attrs {

KW_REGISTER_CLASS(kwViewportAttr, KW_FIELDS_kwViewportAttr)
KW_REGISTER_CLASS(kwClearAttr, KW_FIELDS_kwClearAttr)

void kwViewportAttr::apply(Gfx::kwVisualContext* vc) { vc->setViewport(_x, _y, _w, _h, _nearZ, _farZ); }

bool kwViewportAttr::getStaticHandleParameters(int* first, int* end) const {
  *first = 5;
  *end = 6;
  return true;
}

void kwClearAttr::apply(Gfx::kwVisualContext* vc) {
  vc->setClearDepth(_depth);
  vc->setClearColor(_color);
  vc->setClearStencil(_stencil);
  if (_clearMode != 0) vc->clearRenderDestination(_clearMode & 7u);
}

}  // namespace Attrs
