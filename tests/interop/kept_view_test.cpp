// KeptView: the kept view moves to each new address while its keeper is its only holder,
// and a view that someone else still holds stays where it was.

#include <gtest/gtest.h>

#include "interop/kept_view.h"
#include "interop/nx_void_pointer.h"

namespace cadenza::interop {
namespace {

TEST(KeptViewTest, MovesItsViewWhileNoOneElseHoldsIt) {
  unsigned char bytes[2] = {};
  KeptView<NX_VOID_POINTER> kept;
  NX_POINTER* first = kept.at(&bytes[0]).get();
  EXPECT_EQ(first->c_pointer(), &bytes[0]);
  EXPECT_EQ(first->byte_count(), NX_POINTER::unknown_extent);
  EXPECT_EQ(kept.at(&bytes[1]).get(), first);  // the same object, moved
  EXPECT_EQ(first->c_pointer(), &bytes[1]);
}

TEST(KeptViewTest, AViewHeldElsewhereKeepsItsAddress) {
  unsigned char bytes[2] = {};
  KeptView<NX_VOID_POINTER> kept;
  const Ref<NX_VOID_POINTER> held = kept.at(&bytes[0]);
  const Ref<NX_VOID_POINTER>& next = kept.at(&bytes[1]);
  EXPECT_NE(next.get(), held.get());
  EXPECT_EQ(held->c_pointer(), &bytes[0]);
  EXPECT_EQ(next->c_pointer(), &bytes[1]);
}

}  // namespace
}  // namespace cadenza::interop
