/*
 * Keeps one shared layer pointer that is never null, so getRenderLayer dereferences it unchecked.
 */
#include "framework/systems/render_layer.h"

namespace {

RenderLayer gEmptyLayer;
RenderLayer* gLayer = &gEmptyLayer;

}  // namespace

void setRenderLayer(RenderLayer* layer) { gLayer = layer != nullptr ? layer : &gEmptyLayer; }

RenderLayer& getRenderLayer() { return *gLayer; }
