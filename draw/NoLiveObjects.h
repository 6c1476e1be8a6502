// For tests of the drawing layer and what draws with it: a fixture member that
// checks, as the fixture goes, that no GDI+ object is left alive and that no
// bitmap was disposed while a Graphics still drew on it. Declared as the
// fixture's first member, it is destroyed last, after everything the test made.
#pragma once

#include "draw/Drawing.h"

#include <gtest/gtest.h>

namespace draw {

struct NoLiveObjects {
    long misorderedBefore = imagesDisposedUnderGraphics();
    NoLiveObjects() = default;
    NoLiveObjects(const NoLiveObjects&) = delete;
    NoLiveObjects& operator=(const NoLiveObjects&) = delete;
    ~NoLiveObjects() {
        EXPECT_EQ(liveObjects(), 0) << "GDI+ objects still alive after the test";
        EXPECT_EQ(imagesDisposedUnderGraphics(), misorderedBefore) << "a bitmap went before its Graphics";
    }
};

} // namespace draw
