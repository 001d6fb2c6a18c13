/*
 * Resolves the material a node names, pushes its render state, walks the children under it and
 * pops everything again. Both entry points run the same code and differ only in the accumulate
 * flag handed to the material animations and to each push. The state comes from an effect
 * technique plus the material's instance attributes, or from the material's render state alone
 * when it has no effect. The material's sort key is in force only while its children are walked.
 */
#include "render/scene/material_classes.h"
#include "render/traversal/common_traversal.h"

// The material-node handlers of the common traversal.

namespace Sg {

namespace {

int visitMaterial(kwTraversalInstance* base, kwNode* node, bool accumulate) {
  auto* in = static_cast<kwCommonTraversalInstance*>(base);
  auto* materialNode = static_cast<kwFxMaterialNode*>(node);
  Core::kwObject* named = in->redirectMaterial(materialNode->_materialInstance).getObject();
  // A missing object or one of another class adds no state, but the children are still walked.
  if (named == nullptr || !named->isOfType(kwFxMaterial::getClassMetaSafe())) {
    return in->traverseChildren(materialNode->_childList);
  }
  auto* material = static_cast<kwFxMaterial*>(named);
  if (material->isDirty()) {
    // A job leaves the rebuild to the main thread and draws the state as
    // it stands.
    if (!in->_isJob) {
      kwRebuildMaterial(material);
    } else if (!in->writeCommand(kCommonCmdMaterialRebuild) || !in->writePointer(material)) {
      return kTraversalAbort;
    }
  }
  // Taken before the animations run, so the final pop also covers whatever they push.
  const int mark = in->_rpBuilder.getPushDepth();
  material->applyMaterialAnimations(in, accumulate);
  Core::kwObject* effectObject = material->_effectHandle.getObject();
  if (effectObject == nullptr || !effectObject->isOfType(kwEffect::getClassMetaSafe())) {
    in->_rpBuilder.pushAttrList(material->_renderState, accumulate);
    const int result = in->traverseChildren(materialNode->_childList);
    in->_rpBuilder.popToMark(mark);
    return result;
  }
  auto* effect = static_cast<kwEffect*>(effectObject);
  kwTechnique* technique = nullptr;
  Attrs::kwAttrList* attrs = nullptr;
  const int local = in->_preferredMaterialTechniqueGlobalIndex != -1
                        ? effect->getLocalTechniqueIndex(in->_preferredMaterialTechniqueGlobalIndex)
                        : -1;
  if (local >= 0 && effect->getTechnique(local) != nullptr) {
    technique = effect->getTechnique(local);
    attrs = material->getInstanceAttrList(local);
    // Technique and instance attributes are replaced together, so the pair always has the same
    // index.
    if (attrs == nullptr && in->_useDefaultMaterialTechnique) {
      technique = effect->getTechnique(0);
      attrs = material->getInstanceAttrList(0);
    }
  } else if (in->_useDefaultMaterialTechnique) {
    technique = effect->getTechnique(0);
    attrs = material->getInstanceAttrList(0);
  }
  int result = kTraversalContinue;
  // With either half missing the children are skipped, yet the walk continues and the pop below
  // still runs.
  if (technique != nullptr && attrs != nullptr) {
    in->_rpBuilder.pushAttrList(technique->_attrs, accumulate);
    in->_rpBuilder.pushAttrList(attrs, accumulate);
    const uint32_t keptSortKey = in->_sortKey;
    // Four bits are kept because kwVisitGeometry shifts this value by 28: 0x13 becomes 3, then
    // 0x30000000.
    in->_sortKey = static_cast<uint32_t>(material->getBits(kwMaterialBitSlots::_sortKey)) & 0xFu;
    result = in->traverseChildren(materialNode->_childList);
    in->_sortKey = keptSortKey;
  }
  in->_rpBuilder.popToMark(mark);
  return result;
}

}  // namespace

int kwVisitFxMaterialNode(kwTraversalInstance* instance, kwNode* node) { return visitMaterial(instance, node, false); }

int kwVisitOverrideFxMaterialNode(kwTraversalInstance* instance, kwNode* node) {
  return visitMaterial(instance, node, true);
}

}  // namespace Sg
