#pragma once
// Handing an object to delegate slots as itself. A screen is made by its
// static create() (README.md, "Making screens"), so by the time its view
// loads it is owned by a shared_ptr; from then on it can give any slot a
// weak reference of itself under any interface it adopts:
//
//   table->setDataSource(weakAs<TableViewDataSource>(*this));
//   assets.setDelegate(weakAs<VondAssetManagerDelegate>(*this));
//
// Works for view controllers and views alike. Calling it inside a
// constructor throws std::bad_weak_ptr: nothing owns the object yet.
#include <memory>
#include <type_traits>

namespace vond::platform {

template <class I, class T>
std::shared_ptr<I> sharedAs(T& object) {
  static_assert(std::is_base_of_v<I, T>, "the object does not adopt this interface");
  // shared_from_this() answers the base that carries enable_shared_from_this;
  // the object is a T, so the downcast is exact.
  std::shared_ptr<T> self = std::static_pointer_cast<T>(object.shared_from_this());
  return self;
}

template <class I, class T>
std::weak_ptr<I> weakAs(T& object) {
  return sharedAs<I>(object);
}

}  // namespace vond::platform
