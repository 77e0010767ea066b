#include "platform/graphics/Geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace gfx {
namespace {

TEST(Rect, EdgesContainmentAndIntersection) {
    Rect r(10, 20, 30, 40);
    EXPECT_EQ(r.maxX(), 40);
    EXPECT_EQ(r.midY(), 40);
    EXPECT_TRUE(r.contains(Point{10, 20}));
    EXPECT_FALSE(r.contains(Point{40, 30}));  // right edge is outside
    EXPECT_TRUE(r.intersects(Rect(39, 59, 5, 5)));
    EXPECT_FALSE(r.intersects(Rect(40, 20, 5, 5)));  // touching is not meeting
    EXPECT_EQ(r.intersection(Rect(30, 50, 100, 100)), Rect(30, 50, 10, 10));
    EXPECT_TRUE(r.intersection(Rect(100, 100, 1, 1)).isEmpty());
    EXPECT_EQ(r.unionWith(Rect(0, 0, 5, 5)), Rect(0, 0, 40, 60));
    // Negative sizes are read as the same area.
    EXPECT_EQ(Rect(40, 60, -30, -40).standardized(), r);
    EXPECT_EQ(r.insetBy(5, 10), Rect(15, 30, 20, 20));
    EXPECT_EQ(r.insetBy(EdgeInsets{1, 2, 3, 4}), Rect(12, 21, 24, 36));
    EXPECT_EQ(Rect(0.5, 0.2, 1.0, 1.0).integral(), Rect(0, 0, 2, 2));
}

TEST(AffineTransform, ConcatenationOrderAndInverse) {
    Point p{3, 4};
    // Scale then translate: concat applies the receiver first.
    AffineTransform st = AffineTransform::scale(2, 3).concat(AffineTransform::translation(10, 20));
    EXPECT_EQ(st.apply(p), (Point{16, 32}));
    // translated() puts the translation in front: translate first, then the receiver.
    AffineTransform ts = AffineTransform::scale(2, 3).translated(10, 20);
    EXPECT_EQ(ts.apply(p), (Point{26, 72}));
    AffineTransform r = AffineTransform::rotation(M_PI / 2);
    Point q = r.apply(Point{1, 0});
    EXPECT_NEAR(q.x, 0, 1e-12);
    EXPECT_NEAR(q.y, 1, 1e-12);

    for (const AffineTransform& t : {st, ts, r.concat(st)}) {
        Point back = t.inverted().apply(t.apply(p));
        EXPECT_NEAR(back.x, p.x, 1e-9);
        EXPECT_NEAR(back.y, p.y, 1e-9);
    }
    // A singular transform is left as it is rather than producing infinities.
    AffineTransform flat = AffineTransform::scale(0, 1);
    EXPECT_EQ(flat.inverted(), flat);
    // A rect maps to the bounding box of its corners.
    EXPECT_EQ(AffineTransform::scale(-1, 2).apply(Rect(1, 1, 2, 2)), Rect(-3, 2, 2, 4));
}

}  // namespace
}  // namespace gfx
