#pragma once
// The printable gamut of the ink model as a closed hull of 12 triangles
// through its eight corner colours (black, the solids, the overprints, paper),
// and the projections that move a modelled colour into it: onto the nearest
// face, else the nearest edge, never lighter than it started without a pull
// toward mid-grey. Triangles 0..5 meet at black, 6..11 at white.
//
// Points are int32 (R, G, B) on the 0..4096 scale. Tables:
// face points and face normals 12 x 3 int16 (normals are unit x 16384),
// edge starts and ends 18 x 3 int16, edge lengths 18 squared int32.
#include <cstdint>

#include "raster/document/conventions.h"

inline constexpr int TESSEL_CMYK_HULL_FACES = 12;
inline constexpr int TESSEL_CMYK_HULL_EDGES = 18;

TesselError tessel_build_cmyk_hull_tables(const std::int16_t* seed_grid, std::int16_t* face_points,
                                          std::int16_t* face_normals, std::int16_t* edge_starts,
                                          std::int16_t* edge_ends, std::int32_t* edge_lengths,
                                          std::int32_t* out_face_count, std::int32_t* out_edge_count);
TesselError tessel_project_cmyk_hull_face(std::int32_t r, std::int32_t g, std::int32_t b,
                                          const std::int16_t* face_points, const std::int16_t* face_normals,
                                          std::uint32_t face, std::int32_t* out_r, std::int32_t* out_g,
                                          std::int32_t* out_b, std::uint8_t* moved);
TesselError tessel_project_cmyk_hull_edge(std::int32_t r, std::int32_t g, std::int32_t b,
                                          const std::int16_t* edge_starts, const std::int16_t* edge_ends,
                                          const std::int32_t* edge_lengths, std::uint32_t edge, std::int32_t* out_r,
                                          std::int32_t* out_g, std::int32_t* out_b, std::int64_t* squared_distance);
// squared_move is -1 when the line does not cross the face plane.
TesselError tessel_project_cmyk_hull_line(std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t target_r,
                                          std::int32_t target_g, std::int32_t target_b,
                                          const std::int16_t* face_points, const std::int16_t* face_normals,
                                          std::uint32_t face, std::int32_t* out_r, std::int32_t* out_g,
                                          std::int32_t* out_b, std::int64_t* squared_move);
TesselError tessel_project_cmyk_hull_gray(std::int32_t r, std::int32_t g, std::int32_t b,
                                          const std::int16_t* face_points, const std::int16_t* face_normals,
                                          std::uint32_t face, std::int32_t* ratio);
TesselError tessel_project_cmyk_hull_point(std::int32_t r, std::int32_t g, std::int32_t b,
                                           const std::int16_t* face_points, const std::int16_t* face_normals,
                                           const std::int16_t* edge_starts, const std::int16_t* edge_ends,
                                           const std::int32_t* edge_lengths, std::int32_t* out_r,
                                           std::int32_t* out_g, std::int32_t* out_b, std::uint8_t* inside);

// The grey ratio without validation (face in range, pointers present).
std::int32_t tessel_hull_gray_ratio(const std::int32_t p[3], const std::int16_t* face_points,
                                    const std::int16_t* face_normals, int face);
