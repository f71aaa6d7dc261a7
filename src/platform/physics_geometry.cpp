/*
 * Cuts a polygon outline into convex pieces that Box2D accepts. ConvexPieces first has the outline
 * cleaned and turned counter-clockwise, which the convexity test and the ear clipping rely on. A
 * concave outline is then triangulated, a small convex one is kept whole and a large one is cut
 * into a fan. Every piece is checked at the end and dropped if it fails, so the result can be
 * empty.
 */
#include <algorithm>
#include <cmath>
#include <numeric>

#include "platform/physics_internal.h"

namespace brickfield::physics_internal {
namespace {

// Positive when b points to the left of a, which makes it the turn test for everything below.
float Cross(const b2Vec2& a, const b2Vec2& b) { return a.x * b.y - a.y * b.x; }

// The shoelace sum, positive for counter-clockwise order: the unit square from (0, 0) sums to 2
// and gives 1.
float SignedArea(const std::vector<b2Vec2>& p) {
  float a = 0.0f;
  for (std::size_t i = 0; i < p.size(); ++i) a += Cross(p[i], p[(i + 1) % p.size()]);
  return 0.5f * a;
}

// Builds the lower hull from left to right, then the upper one back, popping points that do not
// turn left. Needs at least one point; MakeSafe passes three or more.
float HullArea(std::vector<b2Vec2> p) {
  std::sort(p.begin(), p.end(), [](const b2Vec2& a, const b2Vec2& b) {
    return a.x < b.x || (a.x == b.x && a.y < b.y);
  });
  std::vector<b2Vec2> hull(2 * p.size());
  std::size_t k = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    while (k >= 2 && Cross(hull[k - 1] - hull[k - 2], p[i] - hull[k - 2]) <= 0.0f) --k;
    hull[k++] = p[i];
  }
  // The bound t keeps this pass from popping points of the finished lower hull.
  for (std::size_t i = p.size() - 1, t = k + 1; i-- > 0;) {
    while (k >= t && Cross(hull[k - 1] - hull[k - 2], p[i] - hull[k - 2]) <= 0.0f) --k;
    hull[k++] = p[i];
  }
  // The last point repeats the first, so it is cut off.
  hull.resize(k > 0 ? k - 1 : 0);
  return hull.size() < 3 ? 0.0f : SignedArea(hull);
}

// Keeps a piece only if Box2D's hull of it is sound; drops the points Box2D would weld.
bool MakeSafe(std::vector<b2Vec2>& piece) {
  std::vector<b2Vec2> kept;
  for (const b2Vec2& p : piece) {
    const bool unique = std::none_of(kept.begin(), kept.end(), [&](const b2Vec2& k) {
      return b2DistanceSquared(p, k) < kWeldDistance * kWeldDistance;
    });
    if (unique) kept.push_back(p);
  }
  if (kept.size() < 3 || kept.size() > static_cast<std::size_t>(b2_maxPolygonVertices))
    return false;
  // Written as a negation so that a NaN area is rejected too.
  if (!(HullArea(kept) > kMinPolygonArea)) return false;
  piece = std::move(kept);
  return true;
}

// Drops repeated and collinear points; the result is counter-clockwise.
std::vector<b2Vec2> Simplify(std::vector<b2Vec2> p) {
  bool changed = true;
  while (changed && p.size() >= 3) {
    changed = false;
    for (std::size_t i = 0; i < p.size() && p.size() >= 3; ++i) {
      const b2Vec2& a = p[(i + p.size() - 1) % p.size()];
      const b2Vec2& b = p[i];
      const b2Vec2& c = p[(i + 1) % p.size()];
      const b2Vec2 ab = b - a, bc = c - b;
      // The cross product over both lengths is the sine of the turn, so the tolerance does not
      // depend on the polygon's size. After an erase the scan restarts, since the neighbours now
      // form new corners.
      if (ab.LengthSquared() < kWeldDistance * kWeldDistance ||
          std::abs(Cross(ab, bc)) <= 1.0e-6f * ab.Length() * bc.Length()) {
        p.erase(p.begin() + static_cast<std::ptrdiff_t>(i));
        changed = true;
        break;
      }
    }
  }
  if (p.size() < 3) return {};
  if (SignedArea(p) < 0.0f) std::reverse(p.begin(), p.end());
  return p;
}

bool IsConvex(const std::vector<b2Vec2>& p) {
  for (std::size_t i = 0; i < p.size(); ++i) {
    const b2Vec2& a = p[i];
    const b2Vec2& b = p[(i + 1) % p.size()];
    const b2Vec2& c = p[(i + 2) % p.size()];
    if (Cross(b - a, c - b) <= 0.0f) return false;
  }
  return true;
}

bool InTriangle(const b2Vec2& p, const b2Vec2& a, const b2Vec2& b, const b2Vec2& c) {
  // Points on an edge count as inside, so a vertex that only touches an ear still blocks it.
  return Cross(b - a, p - a) >= 0.0f && Cross(c - b, p - b) >= 0.0f && Cross(a - c, p - c) >= 0.0f;
}

// Ear clipping of a counter-clockwise simple polygon.
std::vector<std::vector<b2Vec2>> Triangulate(const std::vector<b2Vec2>& p) {
  std::vector<std::vector<b2Vec2>> out;
  std::vector<std::size_t> idx(p.size());
  std::iota(idx.begin(), idx.end(), std::size_t{0});
  while (idx.size() > 3) {
    bool clipped = false;
    const std::size_t m = idx.size();
    for (std::size_t i = 0; i < m && !clipped; ++i) {
      const std::size_t ia = idx[(i + m - 1) % m], ib = idx[i], ic = idx[(i + 1) % m];
      const b2Vec2 &a = p[ia], &b = p[ib], &c = p[ic];
      // A corner that does not turn left cannot be an ear.
      if (Cross(b - a, c - b) <= 0.0f) continue;
      const bool blocked = std::any_of(idx.begin(), idx.end(), [&](std::size_t j) {
        return j != ia && j != ib && j != ic && InTriangle(p[j], a, b, c);
      });
      if (blocked) continue;
      out.push_back({a, b, c});
      // Only the ear's tip goes; its neighbours stay, so a simple polygon of 5 points yields 3
      // triangles.
      idx.erase(idx.begin() + static_cast<std::ptrdiff_t>(i));
      clipped = true;
    }
    if (!clipped) return out;  // not a simple polygon: keep what could be cut
  }
  out.push_back({p[idx[0]], p[idx[1]], p[idx[2]]});
  return out;
}

}  // namespace

std::vector<std::vector<b2Vec2>> ConvexPieces(const std::vector<b2Vec2>& points) {
  const std::vector<b2Vec2> p = Simplify(points);
  std::vector<std::vector<b2Vec2>> pieces;
  if (p.size() < 3) return pieces;
  if (!IsConvex(p)) {
    pieces = Triangulate(p);
  } else if (p.size() <= static_cast<std::size_t>(b2_maxPolygonVertices)) {
    pieces.push_back(p);
  } else {
    // A fan of pieces that share the first point, each at most Box2D's vertex limit.
    const std::size_t span = b2_maxPolygonVertices - 2;
    // Neighbouring pieces share an edge from p[0]. With a limit of 8 the span is 6, and 10 points
    // give p[0] with p[1] to p[7], then p[0] with p[7] to p[9].
    for (std::size_t k = 1; k + 1 < p.size(); k += span) {
      std::vector<b2Vec2> piece{p[0]};
      for (std::size_t j = k; j <= std::min(k + span, p.size() - 1); ++j) piece.push_back(p[j]);
      pieces.push_back(std::move(piece));
    }
  }
  std::erase_if(pieces, [](std::vector<b2Vec2>& piece) { return !MakeSafe(piece); });
  return pieces;
}

}  // namespace brickfield::physics_internal
