#pragma once

#include "framework/entity/component_hash_table.h"

// A guarded walk over a component table: changes made through the table's
// safe operations while it lasts are applied when the outermost walk of the
// table ends. The table is walked in slot order, its capacity re-read each
// step. A walk during which nothing changes takes no record.
class ComponentWalk {
 public:
  explicit ComponentWalk(ComponentHashTable* table) : _table(table) {
    if (_table != nullptr) _table->beginWalk();
  }
  ~ComponentWalk() {
    if (_table != nullptr) _table->finishWalk();
  }
  ComponentWalk(const ComponentWalk&) = delete;
  ComponentWalk& operator=(const ComponentWalk&) = delete;

  // Calls f for every component of the table (null slots skipped).
  template <class F>
  void forEach(F&& f) {
    if (_table == nullptr) return;
    for (int slot = 0; slot < _table->getCapacity(); ++slot) {
      if (Component* component = _table->componentAt(slot)) f(component);
    }
  }

 private:
  ComponentHashTable* _table;
};
