/*
 * Keeps the rows of a list scene supplied with data and templates. Both activate and update run
 * refreshRows before the inherited step: it rebuilds the row bindings if the child count changed,
 * applies them so that each row's _dataBind is current, then lets the conditionals test that data
 * and set the row's template. Conditionals share one class-wide result slot, so a later success
 * overwrites an earlier one. moveFocus returns a row index or shifts _offset and raises a wrap
 * event; it does not write _focusItemIndex, which is left to the caller.
 */
#include "ui/functional/trellis_list_scene.h"

#include "core/object/containers/smart_pointer.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/utils/data_transform.h"
#include "ui/action/trellis_event.h"
#include "ui/functional/trellis_functional.h"

// The result slot belongs to the class and not to an instance, so the counted reference it holds
// is given up in a shutdown callback.
KW_REGISTER_CLASS(TrellisTemplateConditional, KW_FIELDS_TrellisTemplateConditional,
                  Core::kwShutdownCallback{&TrellisTemplateConditional::dropTemporarySuccessObject})
KW_REGISTER_CLASS(TrellisTemplateConditionalList, KW_NO_FIELDS, Core::kwHolds<TrellisTemplateConditional>{})
KW_REGISTER_CLASS(TrellisListScene, KW_FIELDS_TrellisListScene)

namespace {

// A binding the manager's own pass leaves alone (its owner applies it).
void keepFromManager(Utils::kwDataBinding* binding) {
  if (Utils::kwDataBindingManager* manager = Utils::kwDataBindingManager::findInstance()) manager->removeBinding(binding);
}

}  // namespace

// ---- Template conditionals ----

void TrellisTemplateConditional::userInstantiate(bool fromFile) {
  Core::kwObject::userInstantiate(fromFile);
  // The binding and its two entities are not persistent, so they are made for a conditional read
  // from a file before the null check below, which would otherwise leave them unjoined.
  if (fromFile) Trellis::makeMissingObjects(this);
  if (_source == nullptr || _destination == nullptr || _dataBinding == nullptr) return;
  _source->_fieldName = Core::kwStringRef("_dataBind");
  _destination->_fieldName = Core::kwStringRef("_temporarySuccessObject");
  Trellis::replaceRef(_dataBinding->_source, _source);
  Trellis::replaceRef(_dataBinding->_destination, _destination);
  keepFromManager(_dataBinding);
}

namespace {

// A value in the kind the transform takes (kinds alike need nothing).
bool convertFor(Utils::kwVariant& value, Core::kwMetaField* kind) {
  Utils::kwDataTransform* converter = Utils::kwDataTransform::findConverter(value.getType(), kind);
  // No converter counts as success and leaves the value as it is. The value is replaced only after
  // a converter reports 0, so a failed conversion does not disturb it.
  if (converter == nullptr) return true;
  Utils::kwVariant out;
  if (converter->apply(value, out) != 0) return false;
  value = out;
  return true;
}

}  // namespace

int TrellisTemplateConditional::evaluate(TrellisScene* row) {
  if (row == nullptr || _source == nullptr || _destination == nullptr || _dataBinding == nullptr) return 1;
  Core::kwSmartPointer<TrellisTemplateConditional> self(this);
  Core::kwSmartPointer<TrellisScene> keep(row);
  _destination->_objectHandle.assignObject(this);
  _source->_object = row;
  // Set again on each test, so the binding follows a _conditionalTransform that was replaced since
  // the last one.
  Trellis::replaceRef(_dataBinding->_transformList, _conditionalTransform);
  // The binding's steps, run here: a binding writes fields of objects, and
  // the value lands in a class-wide field. The row's data object goes
  // through the transforms in order; one that refuses it fails the test.
  Core::kwObject* data = row->_dataBind;
  Utils::kwVariant working(&data, Utils::kwGenericField("kwObjectRefMetaField"));
  int result = 0;
  // Each output is the next transform's input. A null or empty list runs no step, so the row is
  // accepted and its data object itself becomes the result.
  for (int i = 0; _conditionalTransform != nullptr && i < _conditionalTransform->getCount(); ++i) {
    Utils::kwDataTransform* transform = _conditionalTransform->getTransform(i);
    Utils::kwVariant out;
    if (transform == nullptr || !convertFor(working, transform->_sourceType) || transform->apply(working, out) != 0) {
      // Leaves the loop and not the method, so that _source->_object is still cleared below.
      result = 1;
      break;
    }
    working = out;
  }
  // A refusal keeps the value of the last success in the slot. An accepted value that is no object
  // reference stores null.
  if (result == 0) {
    Core::kwObject* value = Utils::kwVariantStorageOf(working.getType()) == Utils::kwVariantStorage::ObjectRef
                                ? *static_cast<Core::kwObject* const*>(working.storage())
                                : nullptr;
    Trellis::replaceRef(_temporarySuccessObject, value);
  }
  // The row is named only while it is tested.
  _source->_object = nullptr;
  return result;
}

void TrellisTemplateConditional::dropTemporarySuccessObject() { Trellis::releaseAndClear(_temporarySuccessObject); }

// ---- Rows ----

int TrellisListScene::getRowCount() const { return _children != nullptr ? _children->getCount() : 0; }

// The index runs over all children. A child that is no scene gives null and is not skipped, which
// keeps row numbers in step with the entries of _gameData; callers have to check for null.
TrellisScene* TrellisListScene::getRow(int index) const {
  if (_children == nullptr || index < 0 || index >= _children->getCount()) return nullptr;
  TrellisVisual* child = _children->getAt(index);
  return child != nullptr && child->isOfType(TrellisScene::getClassMetaSafe()) ? static_cast<TrellisScene*>(child) : nullptr;
}

void TrellisListScene::userInstantiate(bool fromFile) {
  // The scene's runs initialize (twice); the list scene's own steps are in
  // it.
  TrellisScene::userInstantiate(fromFile);
}

void TrellisListScene::initialize() {
  TrellisScene::initialize();
  // Raised to the window's first row only: with _initialFocusItemIndex 0 and _minOffset 2 the
  // focus starts at 2. The upper end is not checked here.
  _focusItemIndex = _initialFocusItemIndex < _minOffset ? _minOffset : _initialFocusItemIndex;
  // The offset counts from the window's start: taken once per scene, however
  // often it is initialised.
  if (!_offsetTaken) {
    _offsetTaken = true;
    // With _offset 5 and _minOffset 2 this gives 3, so row 2, the first of the window, shows item
    // 3 + 2 = 5. A second subtraction would give 1 and shift the list.
    _offset -= _minOffset;
  }
  buildRowBindings();
}

void TrellisListScene::buildRowBindings() {
  if (_gameDataBindingList == nullptr) return;
  _gameDataBindingList->removeAll();
  const int rows = getRowCount();
  Core::kwMemoryPool* pool = getMemoryPool();
  for (int i = 0; i < rows; ++i) {
    TrellisVisual* child = _children->getAt(i);
    if (child == nullptr) continue;
    Utils::kwDataBinding* binding = Utils::kwDataBinding::instantiateFromPool(pool);
    Utils::kwDataBindingEntity* source = Utils::kwDataBindingEntity::instantiateFromPool(pool);
    Utils::kwDataBindingEntity* destination = Utils::kwDataBindingEntity::instantiateFromPool(pool);
    Utils::kwDataTransformList* transforms = Utils::kwDataTransformList::instantiateFromPool(pool);
    Utils::kwDataTransformObjectListIndexer* indexer = Utils::kwDataTransformObjectListIndexer::instantiateFromPool(pool);
    // If one of the five objects could not be made, the row gets no binding, and the releases
    // below still run for those that were.
    if (binding != nullptr && source != nullptr && destination != nullptr && transforms != nullptr && indexer != nullptr) {
      keepFromManager(binding);
      source->_objectHandle.assignObject(this);
      source->_fieldName = Core::kwStringRef("_gameData");
      destination->_objectHandle.assignObject(child);
      destination->_fieldName = Core::kwStringRef("_dataBind");
      indexer->_index = i;
      transforms->append(indexer);
      Trellis::replaceRef(binding->_source, source);
      Trellis::replaceRef(binding->_destination, destination);
      Trellis::replaceRef(binding->_transformList, transforms);
      binding->update();
      _gameDataBindingList->append(binding);
    }
    // Gives up the references from creation. The binding list keeps the binding, and the binding
    // keeps its entities and transforms.
    Core::kwObjectRelease(binding);
    Core::kwObjectRelease(source);
    Core::kwObjectRelease(destination);
    Core::kwObjectRelease(transforms);
    Core::kwObjectRelease(indexer);
  }
}

void TrellisListScene::updateRows() {
  // Must come first, as the conditionals below test the _dataBind that the bindings fill.
  Trellis::applyBindings(_gameDataBindingList);
  const int rows = getRowCount();
  for (int i = 0; i < rows; ++i) {
    TrellisScene* row = getRow(i);
    if (row == nullptr) continue;
    Core::kwSmartPointer<TrellisScene> keep(row);
    bool claimed = false;
    for (int c = 0; _templateConditionals != nullptr && c < _templateConditionals->getCount(); ++c) {
      TrellisTemplateConditional* conditional = _templateConditionals->getAt(c);
      if (conditional == nullptr || conditional->evaluate(row) != 0) continue;
      // The last that accepts the row wins.
      Trellis::replaceRef(row->_instanceOriginal, Trellis::resolve<TrellisScene>(conditional->_templateOriginal));
      claimed = true;
    }
    // Without a base template, an unclaimed row keeps the template it already had.
    if (claimed || _baseTemplateOriginal.isNull()) continue;
    TrellisScene* base = Trellis::resolve<TrellisScene>(_baseTemplateOriginal);
    if (row->_instanceOriginal != base) Trellis::replaceRef(row->_instanceOriginal, base);
  }
}

void TrellisListScene::hideEmptyRows() {
  const int rows = getRowCount();
  for (int i = 0; i < rows; ++i) {
    TrellisScene* row = getRow(i);
    if (row == nullptr) continue;
    row->_hidden = row->_dataBind == nullptr;
    row->markDirty();
  }
}

void TrellisListScene::refreshRows() {
  const int rows = getRowCount();
  // The count starts at 0 and initialize does not store it, so the first refresh of a list with
  // rows builds the bindings once more.
  if (rows != _childrenCountLast) buildRowBindings();
  _childrenCountLast = rows;
  updateRows();
  // Comes after updateRows, which settles whether a row has data.
  if (_hideEmptyScenes) hideEmptyRows();
}

void TrellisListScene::activate() {
  Core::kwSmartPointer<TrellisListScene> self(this);
  refreshRows();
  TrellisScene::activate();
}

void TrellisListScene::update() {
  Core::kwSmartPointer<TrellisListScene> self(this);
  // Bindings and templates can change the trees below.
  pinUpdateWalk();
  refreshRows();
  TrellisScene::update();
}

void TrellisListScene::deactivate() {
  // The focus index may lie past the last row when rows were removed; getRow also turns away a
  // negative index and a child that is no scene.
  if (_focusItemIndex < getRowCount()) {
    if (TrellisScene* row = getRow(_focusItemIndex)) {
      Core::kwSmartPointer<TrellisScene> keep(row);
      row->raiseEvent(TrellisVisualEventLoseFocus::getClassMetaSafe());
    }
  }
  TrellisVisual::deactivate();
}

// ---- Focus ----

int TrellisListScene::moveFocus(int direction) {
  // A direction of 0 counts as backwards.
  const int d = direction > 0 ? 1 : -1;
  const int rows = getRowCount();
  // One past the window's last row. With 10 rows, _minOffset 2 and _maxOffset 3, end is 7 and
  // window is 5: rows 2 to 6.
  const int end = rows - _maxOffset;
  const int window = rows - _maxOffset - _minOffset;
  const auto scroll = [this](int by, bool next) {
    _offset += by;
    raiseEvent(next ? TrellisVisualEventListWrapNext::getClassMetaSafe() : TrellisVisualEventListWrapPrev::getClassMetaSafe());
  };
  // Wider than int, so a step from the largest or smallest index cannot overflow.
  long long c = static_cast<long long>(_focusItemIndex) + d;
  // Each row of the window is looked at once at most, and the window wraps
  // at most once, so a window without a focusable row (or without rows)
  // ends the search.
  bool wrapped = false;
  for (int steps = 0; steps <= rows + 1; ++steps) {
    // Back at the focused row after a wrap: no other row can take the focus.
    if (c == _focusItemIndex) break;
    if (c >= _minOffset && c < end) {
      const TrellisVisual* row = _children->getAt(static_cast<int>(c));
      if (row != nullptr && row->isEnabled()) return static_cast<int>(c);
      c += d;
      continue;
    }
    if (!_wrap || wrapped || window <= 0) break;
    wrapped = true;
    if (d > 0) {
      // With rows 0 to 4 as the window and the focus on 4, a step forward adds 5 to _offset and
      // goes on from row 0.
      scroll(window, true);
      c = _minOffset;
    } else {
      scroll(-window, false);
      c = end - 1;
    }
  }
  // Reached when no row was found: the focus stays and the items move by one under it.
  scroll(d, d > 0);
  return -1;
}

TrellisScene* TrellisListScene::getItemSceneFor(Core::kwObject* item) const {
  TrellisScene* candidate = getRow(_focusItemIndex);
  if (candidate == nullptr) return nullptr;
  const int last = getRowCount() - _maxOffset - 1;
  // A negative _minOffset is clipped to 0. The loop does not stop at a match: with objects A, B, A
  // in rows 0 to 2, asking for A gives row 2.
  for (int i = _minOffset < 0 ? 0 : _minOffset; i <= last; ++i) {
    TrellisScene* row = getRow(i);
    if (row != nullptr && row->_dataBind == item) candidate = row;
  }
  return candidate;
}
