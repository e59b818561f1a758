/*
 * Builds a closed surface of triangles over the eight corners of a 6 by 6 by 6 grid of
 * three-component colours, and projects colours onto it. The builder fills plain arrays owned by
 * the caller, and the projection functions read those same arrays back, so a build has to succeed
 * first. Projections run in integers with face normals scaled to length 16384, and a positive
 * plane value means outside. The point projection tries faces, then edges, then corrects
 * luminance; the other entry points each work on a single face or edge.
 */
#include "raster/colour/cmyk_hull.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "raster/colour/separation_setup.h"

namespace {

// Write cursor over the caller's arrays, which it does not own. The two counts are also the next
// free slots; points and normals take three consecutive values per entry.
struct HullBuild {
  std::int16_t* face_points;
  std::int16_t* face_normals;
  std::int16_t* edge_starts;
  std::int16_t* edge_ends;
  // Squared lengths, so an edge projection can compare them directly with a dot product.
  std::int32_t* edge_lengths;
  int faces = 0;
  int edges = 0;
};


// Stores an edge once for the two triangles that share it. Only the reversed direction is looked
// up, because neighbours with the same winding run along their common edge in opposite directions.
// Coordinates are compared, not corner identities, so coinciding corners can merge edges and leave
// the final count short.
bool tessel_hull_add_edge(HullBuild& h, const std::int32_t* a, const std::int32_t* b) {
  for (int e = 0; e < h.edges; ++e) {
    const std::int16_t* s = h.edge_starts + e * 3;
    const std::int16_t* t = h.edge_ends + e * 3;
    if (s[0] == b[0] && s[1] == b[1] && s[2] == b[2] && t[0] == a[0] && t[1] == a[1] && t[2] == a[2]) return true;
  }
  // Checked after the search, so a shared edge is still accepted when the table is full.
  if (h.edges >= TESSEL_CMYK_HULL_EDGES) return false;
  std::int64_t len = 0;
  for (int k = 0; k < 3; ++k) {
    h.edge_starts[h.edges * 3 + k] = static_cast<std::int16_t>(a[k]);
    h.edge_ends[h.edges * 3 + k] = static_cast<std::int16_t>(b[k]);
    const std::int64_t d = static_cast<std::int64_t>(b[k]) - a[k];
    len += d * d;
  }
  h.edge_lengths[h.edges] = static_cast<std::int32_t>(len);
  ++h.edges;
  return true;
}

void cross(const std::int32_t* p0, const std::int32_t* p1, const std::int32_t* p2, std::int64_t out[3]) {
  const std::int64_t u[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
  const std::int64_t v[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
  out[0] = u[1] * v[2] - u[2] * v[1];
  out[1] = u[2] * v[0] - u[0] * v[2];
  out[2] = u[0] * v[1] - u[1] * v[0];
}

// The corner order sets the side the normal points to, which must be the outside. On failure,
// edges already added stay in the arrays.
bool tessel_hull_add_triangle(HullBuild& h, const std::int32_t* p0, const std::int32_t* p1, const std::int32_t* p2) {
  if (h.faces >= TESSEL_CMYK_HULL_FACES) return false;
  if (!tessel_hull_add_edge(h, p0, p1) || !tessel_hull_add_edge(h, p1, p2) || !tessel_hull_add_edge(h, p2, p0))
    return false;
  std::int64_t n[3];
  cross(p0, p1, p2, n);
  const double len = std::sqrt(static_cast<double>(n[0]) * n[0] + static_cast<double>(n[1]) * n[1] +
                               static_cast<double>(n[2]) * n[2]);
  // A triangle without area has a zero cross product; dividing by 1 then stores a zero normal, and
  // such a face never moves a point.
  const double div = len > 1.0 ? len : 1.0;
  for (int k = 0; k < 3; ++k) {
    h.face_points[h.faces * 3 + k] = static_cast<std::int16_t>(p0[k]);
    h.face_normals[h.faces * 3 + k] = static_cast<std::int16_t>(std::lround(16384.0 * n[k] / div));
  }
  ++h.faces;
  return true;
}

// Four corners need not lie in one plane, so the diagonal is chosen to make the fold bulge
// outward. Both splits keep the winding of the outer edges, which the edge matching relies on.
bool tessel_hull_add_quad(HullBuild& h, const std::int32_t* p0, const std::int32_t* p1, const std::int32_t* p2,
                          const std::int32_t* p3) {
  std::int64_t n[3];
  cross(p0, p1, p3, n);
  auto outside = [&] {
    for (const std::int64_t v : n)
      if (v < -65536 || v > 65536) return true;
    return false;
  };
  // Only the sign of the dot product below matters, so all components are halved together to keep
  // the direction. For example, 130050 becomes 65025 after one pass.
  while (outside()) {
    for (std::int64_t& v : n) v /= 2;
  }
  const std::int64_t dot = n[0] * (p2[0] - p0[0]) + n[1] * (p2[1] - p0[1]) + n[2] * (p2[2] - p0[2]);
  // A positive value puts p2 outside the plane of p0, p1 and p3. Folding along p1-p3 would then
  // make a dent, so the diagonal p0-p2 is used instead.
  if (dot > 0) return tessel_hull_add_triangle(h, p0, p1, p2) && tessel_hull_add_triangle(h, p0, p2, p3);
  return tessel_hull_add_triangle(h, p0, p1, p3) && tessel_hull_add_triangle(h, p2, p3, p1);
}

// Signed distance of p from the plane through q, times 16384 for a full-length normal.
std::int64_t dot_face(const std::int16_t* n, const std::int64_t* p, const std::int16_t* q) {
  return n[0] * (p[0] - q[0]) + n[1] * (p[1] - q[1]) + n[2] * (p[2] - q[2]);
}

// 1 when the point moved onto the face plane.
int tessel_hull_face_project(std::int64_t p[3], const std::int16_t* face_points, const std::int16_t* face_normals,
                             int f) {
  const std::int16_t* n = face_normals + f * 3;
  const std::int64_t s = dot_face(n, p, face_points + f * 3);
  if (s <= 0) return 0;
  // t is the distance times 4, which makes the later shift by 16 cancel the 16384 of the normal.
  // With normal (16384, 0, 0) and a point 10 units outside, s is 163840, t is 40 and the move is
  // 10 on the first axis.
  const std::int64_t t = tessel_core_asr_i64(16 * s, 16);
  std::int64_t move[3];
  for (int k = 0; k < 3; ++k) move[k] = tessel_core_asr_i64(n[k] * t + 32768, 16);
  // A move that rounds to zero counts as not outside. This tolerance keeps a point just projected
  // onto one face from being rejected by a neighbour over a rounding error.
  if (move[0] == 0 && move[1] == 0 && move[2] == 0) return 0;
  for (int k = 0; k < 3; ++k) p[k] -= move[k];
  return 1;
}

// The projection onto edge e; returns the squared distance from p.
std::int64_t tessel_hull_edge_project(std::int64_t p[3], const std::int16_t* starts, const std::int16_t* ends,
                                      const std::int32_t* lengths, int e) {
  const std::int16_t* a = starts + e * 3;
  const std::int16_t* b = ends + e * 3;
  std::int64_t d[3], proj[3];
  std::int64_t m = 0;
  for (int k = 0; k < 3; ++k) {
    d[k] = b[k] - a[k];
    m += (p[k] - a[k]) * d[k];
  }
  std::int64_t len = lengths[e];
  // m / len is the position along the edge. Clamping to the end points covers corners, and also
  // keeps a zero length out of the division below.
  if (m <= 0) {
    for (int k = 0; k < 3; ++k) proj[k] = a[k];
  } else if (m >= len) {
    for (int k = 0; k < 3; ++k) proj[k] = b[k];
  } else {
    std::uint64_t um = static_cast<std::uint64_t>(m), ul = static_cast<std::uint64_t>(len);
    // Halving both keeps the ratio nearly unchanged while bounding the product. With d = (200, 0,
    // 0), len 40000 and m 10000 become 20000 and 5000, t is 4096 (a quarter of 16384), and the
    // projection lies 50 from the start.
    while (ul > 32767) {
      um >>= 1;
      ul >>= 1;
    }
    const std::int64_t t = static_cast<std::int64_t>(um) * 16384 / static_cast<std::int64_t>(ul);
    for (int k = 0; k < 3; ++k) proj[k] = a[k] + tessel_core_asr_i64(d[k] * t * 4 + 32768, 16);
  }
  std::int64_t dist = 0;
  for (int k = 0; k < 3; ++k) {
    const std::int64_t q = p[k] - proj[k];
    dist += q * q;
    p[k] = proj[k];
  }
  return dist;
}

// Moves p along the line toward target onto face f; -1 when there is no crossing.
std::int64_t tessel_hull_line_project(std::int64_t p[3], const std::int64_t target[3],
                                      const std::int16_t* face_points, const std::int16_t* face_normals, int f) {
  const std::int16_t* n = face_normals + f * 3;
  const std::int16_t* q = face_points + f * 3;
  std::int64_t v = dot_face(n, p, q);
  // A crossing needs p on or outside the plane and the target strictly inside. Otherwise p is left
  // unchanged; past both tests v - e is positive, so w cannot be zero.
  if (v < 0) return -1;
  const std::int64_t e = dot_face(n, target, q);
  if (e >= 0) return -1;
  std::uint64_t uv = static_cast<std::uint64_t>(v), uw = static_cast<std::uint64_t>(v - e);
  // The fraction of the way to the target is v / (v - e). With p 10 outside and the target 30
  // inside, 163840 / 655360 shrinks to 5120 / 20480, so p moves a quarter of the way.
  while (uw > 32767) {
    uv >>= 1;
    uw >>= 1;
  }
  v = static_cast<std::int64_t>(uv);
  const std::int64_t w = static_cast<std::int64_t>(uw);
  std::int64_t len = 0;
  for (int k = 0; k < 3; ++k) {
    const std::int64_t move = v * (target[k] - p[k]) / w;
    p[k] += move;
    len += move * move;
  }
  return len;
}

std::int32_t y_of(const std::int64_t p[3]) {
  return tessel_cmyk_luminance(static_cast<std::int32_t>(p[0]), static_cast<std::int32_t>(p[1]),
                               static_cast<std::int32_t>(p[2]));
}

}  // namespace

// Compares the point's plane value with that of the face, both measured from the origin, as a
// ratio from 0 to 4096. A point on or outside the face gives 4096. With normal (16384, 0, 0), a
// face at 200 and a point at 100, the result is 2048.
std::int32_t tessel_hull_gray_ratio(const std::int32_t p[3], const std::int16_t* face_points,
                                    const std::int16_t* face_normals, int f) {
  const std::int16_t* n = face_normals + f * 3;
  const std::int16_t* q = face_points + f * 3;
  std::int64_t m = static_cast<std::int64_t>(n[0]) * q[0] + static_cast<std::int64_t>(n[1]) * q[1] +
                   static_cast<std::int64_t>(n[2]) * q[2];
  // The origin must lie strictly inside the plane, otherwise there is no positive distance to
  // divide by.
  if (m <= 0) return 0;
  const std::int64_t h = n[0] * (static_cast<std::int64_t>(q[0]) - p[0]) +
                         n[1] * (static_cast<std::int64_t>(q[1]) - p[1]) +
                         n[2] * (static_cast<std::int64_t>(q[2]) - p[2]);
  std::int64_t o = m - (h > 0 ? h : 0);
  if (o < 0) return 0;
  std::uint64_t um = static_cast<std::uint64_t>(m), uo = static_cast<std::uint64_t>(o);
  while (um > 65535) {
    um >>= 1;
    uo >>= 1;
  }
  return static_cast<std::int32_t>((uo * 4096 + um / 2) / um);
}

// The two count pointers may be null; the other arrays are required. On failure the counts are not
// written, but the arrays may already be partly filled.
TesselError tessel_build_cmyk_hull_tables(const std::int16_t* seed_grid, std::int16_t* face_points,
                                          std::int16_t* face_normals, std::int16_t* edge_starts,
                                          std::int16_t* edge_ends, std::int32_t* edge_lengths,
                                          std::int32_t* out_face_count, std::int32_t* out_edge_count) {
  if (!seed_grid || !face_points || !face_normals || !edge_starts || !edge_ends || !edge_lengths)
    return TESSEL_ERROR_INVALID_ARGUMENT;
  // The grid holds 216 nodes of three values, with k varying fastest; index 0 and index 5 are the
  // ends of each axis.
  auto node = [&](int i, int j, int k, std::int32_t out[3]) {
    for (int c = 0; c < 3; ++c) out[c] = seed_grid[(i * 36 + j * 6 + k) * 3 + c];
  };
  std::int32_t K[3], R[3], G[3], B[3], C[3], M[3], Y[3], W[3];
  node(0, 0, 0, K);
  node(5, 0, 0, R);
  node(0, 5, 0, G);
  node(0, 0, 5, B);
  node(0, 5, 5, C);
  node(5, 0, 5, M);
  node(5, 5, 0, Y);
  node(5, 5, 5, W);
  HullBuild h{face_points, face_normals, edge_starts, edge_ends, edge_lengths};
  // The corner orders matter: each side of a quad must run opposite to the same side in its
  // neighbour. Twelve shared sides and six diagonals then give 18 edges, and two triangles per
  // quad give 12 faces.
  const bool ok = tessel_hull_add_quad(h, K, B, C, G) && tessel_hull_add_quad(h, K, R, M, B) &&
                  tessel_hull_add_quad(h, K, G, Y, R) && tessel_hull_add_quad(h, W, M, R, Y) &&
                  tessel_hull_add_quad(h, W, Y, G, C) && tessel_hull_add_quad(h, W, C, B, M);
  if (!ok || h.faces != TESSEL_CMYK_HULL_FACES || h.edges != TESSEL_CMYK_HULL_EDGES)
    return TESSEL_ERROR_INVALID_ARGUMENT;
  if (out_face_count) *out_face_count = h.faces;
  if (out_edge_count) *out_edge_count = h.edges;
  return TESSEL_OK;
}

// A point on or inside the face plane comes back unchanged with moved set to 0. Only the plane is
// considered, so the result may lie beyond the triangle.
TesselError tessel_project_cmyk_hull_face(std::int32_t r, std::int32_t g, std::int32_t b,
                                          const std::int16_t* face_points, const std::int16_t* face_normals,
                                          std::uint32_t face, std::int32_t* out_r, std::int32_t* out_g,
                                          std::int32_t* out_b, std::uint8_t* moved) {
  if (!face_points || !face_normals || face >= 12 || !out_r || !out_g || !out_b || !moved)
    return TESSEL_ERROR_INVALID_ARGUMENT;
  std::int64_t p[3] = {r, g, b};
  *moved = static_cast<std::uint8_t>(tessel_hull_face_project(p, face_points, face_normals, static_cast<int>(face)));
  *out_r = static_cast<std::int32_t>(p[0]);
  *out_g = static_cast<std::int32_t>(p[1]);
  *out_b = static_cast<std::int32_t>(p[2]);
  return TESSEL_OK;
}

// The result stays on the segment, end points included. An edge with a stored length of zero or
// less is refused.
TesselError tessel_project_cmyk_hull_edge(std::int32_t r, std::int32_t g, std::int32_t b,
                                          const std::int16_t* edge_starts, const std::int16_t* edge_ends,
                                          const std::int32_t* edge_lengths, std::uint32_t edge, std::int32_t* out_r,
                                          std::int32_t* out_g, std::int32_t* out_b, std::int64_t* squared_distance) {
  if (!edge_starts || !edge_ends || !edge_lengths || edge >= 18 || !out_r || !out_g || !out_b || !squared_distance ||
      edge_lengths[edge] <= 0)
    return TESSEL_ERROR_INVALID_ARGUMENT;
  std::int64_t p[3] = {r, g, b};
  *squared_distance = tessel_hull_edge_project(p, edge_starts, edge_ends, edge_lengths, static_cast<int>(edge));
  *out_r = static_cast<std::int32_t>(p[0]);
  *out_g = static_cast<std::int32_t>(p[1]);
  *out_b = static_cast<std::int32_t>(p[2]);
  return TESSEL_OK;
}

// Having no crossing is not an error: the call still returns TESSEL_OK, with squared_move -1 and
// the input colour as output.
TesselError tessel_project_cmyk_hull_line(std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t target_r,
                                          std::int32_t target_g, std::int32_t target_b,
                                          const std::int16_t* face_points, const std::int16_t* face_normals,
                                          std::uint32_t face, std::int32_t* out_r, std::int32_t* out_g,
                                          std::int32_t* out_b, std::int64_t* squared_move) {
  if (!face_points || !face_normals || face >= 12 || !out_r || !out_g || !out_b || !squared_move)
    return TESSEL_ERROR_INVALID_ARGUMENT;
  std::int64_t p[3] = {r, g, b};
  const std::int64_t t[3] = {target_r, target_g, target_b};
  *squared_move = tessel_hull_line_project(p, t, face_points, face_normals, static_cast<int>(face));
  *out_r = static_cast<std::int32_t>(p[0]);
  *out_g = static_cast<std::int32_t>(p[1]);
  *out_b = static_cast<std::int32_t>(p[2]);
  return TESSEL_OK;
}

TesselError tessel_project_cmyk_hull_gray(std::int32_t r, std::int32_t g, std::int32_t b,
                                          const std::int16_t* face_points, const std::int16_t* face_normals,
                                          std::uint32_t face, std::int32_t* ratio) {
  if (!face_points || !face_normals || face >= 12 || !ratio) return TESSEL_ERROR_INVALID_ARGUMENT;
  const std::int32_t p[3] = {r, g, b};
  *ratio = tessel_hull_gray_ratio(p, face_points, face_normals, static_cast<int>(face));
  return TESSEL_OK;
}

// A colour that no face moves is returned unchanged with inside set to 1. Otherwise the first
// acceptable face projection is taken, or failing that the nearest edge point, and its luminance
// is then compared with the input's.
TesselError tessel_project_cmyk_hull_point(std::int32_t r, std::int32_t g, std::int32_t b,
                                           const std::int16_t* fp, const std::int16_t* fn, const std::int16_t* es,
                                           const std::int16_t* ee, const std::int32_t* el, std::int32_t* out_r,
                                           std::int32_t* out_g, std::int32_t* out_b, std::uint8_t* inside) {
  if (!fp || !fn || !es || !ee || !el || !out_r || !out_g || !out_b || !inside) return TESSEL_ERROR_INVALID_ARGUMENT;
  for (int e = 0; e < TESSEL_CMYK_HULL_EDGES; ++e)
    if (el[e] <= 0) return TESSEL_ERROR_INVALID_ARGUMENT;
  const std::int64_t p[3] = {r, g, b};
  std::int64_t result[3];
  bool any_moved = false, found = false;
  for (int f = 0; f < TESSEL_CMYK_HULL_FACES && !found; ++f) {
    std::int64_t c[3] = {p[0], p[1], p[2]};
    if (!tessel_hull_face_project(c, fp, fn, f)) continue;
    any_moved = true;
    bool rejected = false;
    // The projection onto a plane is valid only if no other face would move it again; otherwise it
    // landed beyond the hull. The test uses a copy so that c stays intact.
    for (int g2 = 0; g2 < TESSEL_CMYK_HULL_FACES && !rejected; ++g2) {
      if (g2 == f) continue;
      std::int64_t t[3] = {c[0], c[1], c[2]};
      rejected = tessel_hull_face_project(t, fp, fn, g2) != 0;
    }
    if (!rejected) {
      for (int k = 0; k < 3; ++k) result[k] = c[k];
      found = true;
    }
  }
  if (!any_moved) {
    *out_r = r;
    *out_g = g;
    *out_b = b;
    *inside = 1;
    return TESSEL_OK;
  }
  if (!found) {
    std::int64_t best = -1;
    for (int e = 0; e < TESSEL_CMYK_HULL_EDGES; ++e) {
      std::int64_t c[3] = {p[0], p[1], p[2]};
      const std::int64_t d = tessel_hull_edge_project(c, es, ee, el, e);
      // Strict comparison, so the first of equally near edges wins.
      if (best < 0 || d < best) {
        best = d;
        for (int k = 0; k < 3; ++k) result[k] = c[k];
      }
    }
  }
  *inside = 0;
  // A projection must not make the colour lighter: pull the result toward
  // the point where the line to mid-grey meets the hull.
  const std::int32_t y0 = y_of(p), y1 = y_of(result);
  if (y0 < y1) {
    // The target is a grey at half the input luminance plus 128; a luminance of 40 gives 148 on
    // each axis.
    const std::int64_t u = y0 >> 1;
    const std::int64_t target[3] = {u + 128, u + 128, u + 128};
    // Stays at the input colour if no face is crossed.
    std::int64_t line[3] = {p[0], p[1], p[2]};
    std::int64_t best = -1;
    for (int f = 0; f < TESSEL_CMYK_HULL_FACES; ++f) {
      std::int64_t c[3] = {p[0], p[1], p[2]};
      const std::int64_t d = tessel_hull_line_project(c, target, fp, fn, f);
      // Each face is crossed as an endless plane, so the farthest crossing is where the line has
      // passed the last plane that p was outside of. On a tie the later face wins.
      if (d >= 0 && d >= best) {
        best = d;
        for (int k = 0; k < 3; ++k) line[k] = c[k];
      }
    }
    const std::int64_t y2 = y_of(line);
    // The more the projection brightened the colour, the more the line point counts. The floor of
    // 128 keeps the projection's share substantial and the divisor positive. With y0 40, y1 72 and
    // y2 60 the weights are 32 and 128, so a line value of 60 and a projected value of 100 blend
    // to 92.
    const std::int64_t weight_i = std::max<std::int64_t>(y0 - y2, 128);
    const std::int64_t weight_v = y1 - y0;
    for (int k = 0; k < 3; ++k) result[k] = (weight_v * line[k] + weight_i * result[k]) / (weight_v + weight_i);
  }
  *out_r = static_cast<std::int32_t>(result[0]);
  *out_g = static_cast<std::int32_t>(result[1]);
  *out_b = static_cast<std::int32_t>(result[2]);
  return TESSEL_OK;
}
