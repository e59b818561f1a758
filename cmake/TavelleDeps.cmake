# Imported targets for the system libraries. Headers come in as -isystem through these.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(fmt REQUIRED)
find_package(ZLIB REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)

pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo cairo-png cairo-pdf cairo-svg)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(HARFBUZZ REQUIRED IMPORTED_TARGET harfbuzz harfbuzz-icu)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
pkg_check_modules(LCMS2 REQUIRED IMPORTED_TARGET lcms2)
pkg_check_modules(POLYCLIPPING REQUIRED IMPORTED_TARGET polyclipping)
pkg_check_modules(TWOGEOM REQUIRED IMPORTED_TARGET 2geom)
pkg_check_modules(PUGIXML IMPORTED_TARGET pugixml)
# ImageMagick's blur: the benchmarks' peer for the raster filters (bench only).
pkg_check_modules(MAGICKCORE IMPORTED_TARGET MagickCore)
pkg_check_modules(JPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET libwebp libwebpdemux)
pkg_check_modules(TIFF REQUIRED IMPORTED_TARGET libtiff-4)
# PDF pages: poppler draws them onto cairo surfaces; qpdf reads their content
# streams.
pkg_check_modules(POPPLER REQUIRED IMPORTED_TARGET poppler-glib)
pkg_check_modules(QPDF REQUIRED IMPORTED_TARGET libqpdf)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
find_library(GIF_LIBRARY gif REQUIRED)
# Image tracing: the script tracer runs on JavaScriptCore, the native tracer
# traces each colour layer with potrace (which ships no .pc file).
pkg_check_modules(JSC REQUIRED IMPORTED_TARGET javascriptcoregtk-4.1)
find_path(POTRACE_INCLUDE_DIR potracelib.h REQUIRED)
find_library(POTRACE_LIBRARY potrace REQUIRED)
add_library(tavelle_potrace INTERFACE IMPORTED)
target_include_directories(tavelle_potrace SYSTEM INTERFACE ${POTRACE_INCLUDE_DIR})
target_link_libraries(tavelle_potrace INTERFACE ${POTRACE_LIBRARY})

if(TAVELLE_QT)
  find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets)
endif()
if(TAVELLE_BENCH)
  find_package(benchmark REQUIRED)
endif()
