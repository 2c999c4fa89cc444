#pragma once
// The fixed refusals of operations that a pointer or array class does not have.

namespace cadenza::interop {

// "Not possible for arrays."
[[noreturn]] void refuse_for_arrays();
// "Not possible for multi-dimension arrays."
[[noreturn]] void refuse_for_multi_dimension_arrays();
// "Not yet implemented."
[[noreturn]] void refuse_not_yet_implemented();

}  // namespace cadenza::interop
