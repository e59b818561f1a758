#pragma once
// Forward declarations of the cairo types that gfx/ headers mention, so that
// users of the drawing layer never include cairo themselves.

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo_pattern cairo_pattern_t;
