#pragma once
// A query computed on its first use and stored with its object; a failure of the first
// evaluation is stored too and raised again on every later use. Not synchronised: an
// object with such a query is used by one thread.

#include <exception>
#include <optional>

namespace cadenza::runtime {

template <class T>
class OncePerObject {
 public:
  template <class Compute>
  const T& get(Compute&& compute) {
    if (failure_) std::rethrow_exception(failure_);
    if (!value_) {
      try {
        value_.emplace(compute());
      } catch (...) {
        failure_ = std::current_exception();
        throw;
      }
    }
    return *value_;
  }

 private:
  std::optional<T> value_;
  std::exception_ptr failure_;
};

}  // namespace cadenza::runtime
