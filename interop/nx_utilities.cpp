/*
 * Keeps one process-wide table of native text copies behind a mutex, and turns native characters
 * back into strings.
 */
#include "interop/nx_utilities.h"

#include <mutex>
#include <unordered_map>

#include "runtime/once.h"

namespace cadenza::interop {

namespace {

struct LiteralTable {
  std::mutex lock;  // held for one lookup and its insertion
  std::unordered_map<std::string, Ref<NX_INTEGER_8_ARRAY>> arrays;
};

LiteralTable& c_string_literals() {
  static runtime::ProcessOnce<LiteralTable*> once;
  return *once.get([](LiteralTable*& table) {
    table = new LiteralTable();  // kept for the run: interned texts are never freed
    table->arrays.reserve(16);
  });
}

}  // namespace

Ref<NX_INTEGER_8_ARRAY> NX_UTILITIES::c_string_literal(const std::string& text) {
  LiteralTable& table = c_string_literals();
  // Search and insertion share one lock, so two threads asking for the same new text get the same
  // array.
  std::lock_guard guard(table.lock);
  if (auto it = table.arrays.find(text); it != table.arrays.end()) return it->second;
  // One element more than the text: "abc" takes 4. The loop writes indexes 0 to 2, so the
  // terminator is the zero that the new array already holds.
  auto array = array_of_size<NX_INTEGER_8_ARRAY>(static_cast<int32_t>(text.size()) + 1);
  for (std::size_t i = 0; i < text.size(); ++i) array->set_i_th(static_cast<int8_t>(text[i]), static_cast<int32_t>(i));
  table.arrays.emplace(text, array);
  return array;
}

std::string NX_UTILITIES::string_from_c_pointer(const Ref<NX_POINTER>& p) {
  return std::string(static_cast<const char*>(runtime::non_null(p)->c_pointer()));
}

}  // namespace cadenza::interop
