/*
 * Writes geometry values as bracketed, comma-separated text. The Rect operator reuses those for
 * Point and Size, so Rect(1, 2, 3, 4) prints as {{1, 2}, {3, 4}}, and each operator returns the
 * stream so that calls chain.
 */
#include "platform/graphics/Geometry.h"

#include <ostream>

namespace gfx {

std::ostream& operator<<(std::ostream& os, const Point& p) { return os << '{' << p.x << ", " << p.y << '}'; }
std::ostream& operator<<(std::ostream& os, const Size& s) { return os << '{' << s.width << ", " << s.height << '}'; }
std::ostream& operator<<(std::ostream& os, const Rect& r) { return os << '{' << r.origin << ", " << r.size << '}'; }
std::ostream& operator<<(std::ostream& os, const EdgeInsets& e) {
    return os << '{' << e.top << ", " << e.left << ", " << e.bottom << ", " << e.right << '}';
}
std::ostream& operator<<(std::ostream& os, const AffineTransform& t) {
    return os << '[' << t.a << ", " << t.b << ", " << t.c << ", " << t.d << ", " << t.tx << ", " << t.ty << ']';
}

}  // namespace gfx
