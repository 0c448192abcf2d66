#include <gtest/gtest.h>

#include "test.msg.h"

using namespace vond;

TEST(Smoke, Builds) {
    auto m = TList::builder().setError(TErr::builder().setCode(-1).build()).build();
    EXPECT_EQ(m->data().size(), 13u);
}
