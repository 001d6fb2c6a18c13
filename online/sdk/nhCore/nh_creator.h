#pragma once

#include "online/sdk/nhMemory/nh_memory.h"

// Makes objects of a class chosen by the embedding layer.
template <class T>
class nhCreator {
 public:
  virtual ~nhCreator() = default;
  virtual T* create() = 0;
};

template <class Base, class Derived>
class nhCreatorImpl : public nhCreator<Base> {
 public:
  Base* create() override { return nhNew<Derived>(); }
};
