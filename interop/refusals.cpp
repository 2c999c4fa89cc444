/*
 * Throws one exception with a fixed message per kind of unsupported operation, so that callers
 * share the same wording.
 */
#include "interop/refusals.h"

#include "runtime/exceptions.h"

namespace cadenza::interop {

void refuse_for_arrays() { throw runtime::Exception("Not possible for arrays."); }
void refuse_for_multi_dimension_arrays() { throw runtime::Exception("Not possible for multi-dimension arrays."); }
void refuse_not_yet_implemented() { throw runtime::Exception("Not yet implemented."); }

}  // namespace cadenza::interop
