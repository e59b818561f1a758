/*
 * Writes documents as Encapsulated PostScript and reads such files back, and also makes the small
 * pictures stored as previews. Writing first works out a layout (channels, row bytes, data size),
 * derives from it an upper bound for the output, and then emits header comments, a PostScript
 * prolog and the image rows into a buffer of at least that bound. Reading does not run the
 * PostScript: it scans for the %ImageData comment and the line that it names, then takes the
 * samples that follow. A separated CMYK picture is a master file naming four one-channel EPS
 * plates, which are read by the same code one level down. The prolog and the data must agree on
 * the order of channels, because the printer's procedures and the reader both consume the rows by
 * position alone.
 */
#include "raster/formats/eps.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "raster/colour/bitmap_conversion.h"
#include "raster/colour/grey.h"
#include "raster/colour/halftone_screen.h"
#include "raster/colour/mode_conversion.h"
#include "raster/colour/separation_kernels.h"
#include "raster/colour/transfer.h"
#include "raster/document/resample.h"
#include "raster/formats/format_bytes.h"
#include "raster/formats/format_file.h"
#include "raster/formats/format_support.h"
#include "raster/formats/pict.h"
#include "raster/formats/resource_fork.h"
#include "raster/formats/save_state.h"

namespace {

// Longest header line kept, with its terminator. tessel_eps_next_line drops the excess but still
// moves past it, so a long line does not break into two.
constexpr uint64_t kLine = 512;
constexpr int kMaxPlateDepth = 1;  // a master's plates are plain EPS files

// ---------------------------------------------------------------------------
// The colour engine's threshold cells and transfer curves

// An n x n threshold cell (n up to max_side) of a screen whose cell measures
// size / divisor device pixels, at the 16.16 angle.
int eps_build_halftone_cell(int32_t max_side, int32_t size, int32_t divisor, int32_t angle, uint8_t** cells,
                            int32_t* side) {
  return tessel_make_halftone_screen(max_side, static_cast<uint32_t>(size), static_cast<uint32_t>(divisor),
                                     static_cast<uint32_t>(angle), cells, side);
}

int eps_solve_transfer(const TesselTransferSpec* spec, int32_t* values, int32_t count) {
  return tessel_transfer_spec_solve(spec, values, count);
}

// ---------------------------------------------------------------------------
// Output

struct Out {
  TesselFormatWriter* w;
  int rc = TESSEL_OK;
  Out& text(const char* s) {
    if (rc == TESSEL_OK) rc = tessel_format_writer_put_bytes(w, s, std::strlen(s));
    return *this;
  }
  Out& bytes(const void* p, uint64_t n) {
    if (rc == TESSEL_OK) rc = tessel_format_writer_put_bytes(w, p, n);
    return *this;
  }
  Out& num(int64_t v) {
    // The longest value, -9223372036854775808, takes 20 characters, so 24 are enough.
    // std::to_chars adds no terminator, which is why the length comes from the returned pointer.
    char b[24];
    const auto r = std::to_chars(b, b + sizeof b, v);
    return bytes(b, static_cast<uint64_t>(r.ptr - b));
  }
  Out& line(const char* s) { return text(s).text("\n"); }
};

// A composite CMYK layout has four colour channels, so one channel in a CMYK document marks a
// single plate.
bool is_cmyk_plate(const TesselImageDocument* d, const TesselEPSLayout& L) {
  return d->mode == TESSEL_MODE_CMYK && L.colour_channels == 1;
}

// ---------------------------------------------------------------------------
// Screens

const char* const kSpotBodies[5] = {
    // round
    "abs exch abs 2 copy add 1 le {dup mul exch dup mul add 1 exch sub} "
    "{1 sub dup mul exch 1 sub dup mul add 1 sub} ifelse",
    // elliptical
    "abs exch abs 2 copy 3 mul exch 4 mul add 3 sub dup 0 lt "
    "{pop dup mul exch .75 div dup mul add 4 div 1 exch sub} "
    "{dup 1 gt {pop 1 exch sub dup mul exch 1 exch sub .75 div dup mul add 4 div 1 sub} "
    "{.5 exch sub 3 1 roll pop pop} ifelse} ifelse",
    // line
    "exch pop abs neg",
    // square
    "abs exch abs 2 copy lt {exch} if pop neg",
    // cross
    "abs exch abs 2 copy gt {exch} if pop neg",
};

// 0 when screen slot's spot function is built in or a custom text of
// exactly the stated length that may go into the file.
int check_spot(const TesselImageDocument* d, int slot) {
  const int32_t shape = d->style.screens[slot].shape;
  // Shapes 0 to 4 index kSpotBodies, so a higher number must stop here before it is used as an
  // index.
  if (shape > 4) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  if (shape >= 0) return TESSEL_OK;
  // A negative shape is minus the length of the custom text: -37 demands a stored text of exactly
  // 37 bytes. Widening to 64 bits first keeps the negation defined for the smallest 32-bit value.
  const uint64_t n = static_cast<uint64_t>(-static_cast<int64_t>(shape));
  if (!d->spot_data[slot] || d->spot_data_length[slot] != n) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  return tessel_eps_check_spot_function_text(d->spot_data[slot], n);
}

// Leaves three operands on the PostScript stack, namely frequency, angle and spot procedure, and
// calls no operator itself; write_screens adds the call that consumes them. Frequency and angle
// are 16.16 numbers whose division is left to the printer, so 53 lines per inch goes out as
// 3473408 65536 div.
int write_screen_params(Out& o, const TesselImageDocument* d, int slot) {
  const int rc = check_spot(d, slot);
  if (rc != TESSEL_OK) return rc;
  const TesselHalftoneScreen& s = d->style.screens[slot];
  o.num(s.frequency).text(" 65536 div ").num(s.angle).text(" 65536 div\n");
  if (s.shape < 0) {
    o.bytes(d->spot_data[slot], d->spot_data_length[slot]).text("\n");
  } else {
    // A built-in spot function changes sign on a device whose transfer runs from dark to light, as
    // the prolog's negative flag tells. The prolog must therefore define that flag before the
    // screens are written.
    o.text("{").text(kSpotBodies[s.shape]).text(" negative {neg} if}\n");
  }
  return o.rc;
}

// The slot of the single screen a one-channel layout uses.
int single_screen_slot(const TesselImageDocument* d, const TesselEPSLayout& L) {
  // Slot 0 serves the modes without inks, and slots 1 to 4 belong to cyan, magenta, yellow and
  // black. Plate 2, yellow, thus takes slot 3; the clamp keeps an odd plate number inside the ink
  // slots.
  if (d->mode == TESSEL_MODE_INDEXED || d->mode == TESSEL_MODE_RGB) return 4;
  if (d->mode == TESSEL_MODE_CMYK) return std::max(1, std::min(4, L.plate + 1));
  return 0;
}

// Sends ready-made threshold cells for a range of cell sizes and lets the printer pick the one
// that suits its resolution. At angles that are not multiples of 45 degrees there are no such
// cells, and the function succeeds without writing anything.
int write_custom_cells(Out& o, const TesselImageDocument* d, int slot) {
  int32_t first = 0, last = 0, scale = 0;
  const int32_t angle = d->style.screens[slot].angle;
  if (tessel_eps_custom_cell_ids(angle, &first, &last, &scale) != TESSEL_OK) return TESSEL_OK;
  const bool right = (angle % (90 << 16)) == 0;
  // Room for exactly the five names defined below: devicedpi, setcustomscreen, screenid,
  // customdata and customsize. Level 1 dictionaries do not grow, so a further definition needs a
  // larger number.
  o.line("5 dict begin");
  // Maps a vector of 72 units, one inch, through the default matrix and takes its length, which
  // gives the device's pixels per inch.
  o.line("/devicedpi 72 0 matrix defaultmatrix dtransform dup mul exch dup mul add sqrt def");
  // The spot procedure turns the cell coordinates, which run from -1 to 1, into a column and a row
  // of the table and returns the byte found there divided by 256. The cells must therefore be
  // stored row after row, customsize bytes apart.
  o.line("/setcustomscreen {devicedpi customsize div 0");
  o.line("{1 add 2 div customsize mul cvi exch 1 add 2 div customsize mul cvi exch");
  o.line("customsize mul add customdata exch get 256 div negative not {neg} if} setscreen} def");
  // The number of device pixels per screen cell, rounded to the nearest integer. At 300 pixels and
  // 60 lines per inch on a right angle it is 5. On a diagonal it is also divided by the square
  // root of 2, so 53 lines give about 4.0 and so 4.
  o.text("/screenid devicedpi currentscreen pop pop div").text(right ? "" : " 2 sqrt div").line(" 0.5 add cvi def");
  o.line("/customdata 28 28 mul string def");
  static const char kHex[] = "0123456789ABCDEF";
  for (int32_t id = first; id <= last && o.rc == TESSEL_OK; ++id) {
    uint8_t* cells = nullptr;
    int32_t side = 0;
    // The cell measures id times scale in 16.16 pixels. Number 5 with scale 65536 is 5 pixels
    // wide, and number 4 with scale 92405 is about 5.64.
    int rc = eps_build_halftone_cell(28, id * scale, 65536, angle, &cells, &side);
    // Both the block below and the printer's customdata string hold 28 by 28 bytes, so a larger
    // side must be refused before the copy.
    if (rc == TESSEL_OK && (side < 1 || side > 28)) rc = TESSEL_ERROR_INVALID_ARGUMENT;
    if (rc != TESSEL_OK) {
      tessel_format_free(cells);
      return rc;
    }
    // Padded with zeros to the full 784 bytes because readhexstring reads until customdata is
    // full; a shorter block would make it swallow the program text that follows. The cell itself
    // stays packed at the front, side bytes per row.
    uint8_t block[28 * 28] = {};
    std::memcpy(block, cells, static_cast<size_t>(side) * static_cast<size_t>(side));
    tessel_format_free(cells);
    o.text("/customsize ").num(side).line(" def");
    // The digits follow directly in the file, as currentfile is the program being run. The later
    // pop pop removes the string and the flag that readhexstring leaves.
    o.line("currentfile customdata readhexstring");
    for (int i = 0; i < 28 * 28; ++i) {
      const char pair[2] = {kHex[block[i] >> 4], kHex[block[i] & 15]};
      o.bytes(pair, 2);
      // Breaks the line after 32 bytes, or 64 digits. The 784 bytes make 24 full lines and a half
      // one, which the newline after the loop ends.
      if (i % 32 == 31) o.text("\n");
    }
    o.text("\n").line("pop pop");
    // The printer reads all the cells in the range but installs the screen only for the one whose
    // number equals its own screenid.
    o.num(id).line(" screenid eq {setcustomscreen} if");
  }
  o.line("end");
  return o.rc;
}

int write_screens(Out& o, const TesselImageDocument* d, const TesselEPSLayout& L) {
  int rc = TESSEL_OK;
  if (L.colour_channels > 1) {
    // Pushes four screens of three operands each, cyan at the bottom and black on top. The lines
    // after it must consume all twelve in every band, or the stack would be left uneven.
    for (int slot = 1; slot <= 4 && rc == TESSEL_OK; ++slot) rc = write_screen_params(o, d, slot);
    if (rc != TESSEL_OK) return rc;
    o.line("band 0 eq {setcolorscreen} if");
    if (d->mode == TESSEL_MODE_CMYK) {
      // A single separation uses one screen and pops the other nine operands. For cyan the nine
      // above it go first; for magenta six go before the call and three after it; black is on top
      // and is used at once.
      o.line("band 1 eq {9 {pop} repeat setscreen} if");
      o.line("band 2 eq {6 {pop} repeat setscreen pop pop pop} if");
      o.line("band 3 eq {pop pop pop setscreen 6 {pop} repeat} if");
      o.line("band 4 ge {setscreen 9 {pop} repeat} if");
    } else {
      o.line("band 0 ne {setscreen 9 {pop} repeat} if");
    }
    return o.rc;
  }
  const int slot = single_screen_slot(d, L);
  rc = write_screen_params(o, d, slot);
  if (rc != TESSEL_OK) return rc;
  o.line("setscreen");
  // The ready-made cells replace the screen just set when the printer finds a match. They are left
  // out for CMYK plates and for custom spot texts, which keep the screen as written.
  if (d->mode != TESSEL_MODE_CMYK && d->style.screens[slot].shape >= 0) rc = write_custom_cells(o, d, slot);
  return rc != TESSEL_OK ? rc : o.rc;
}

// ---------------------------------------------------------------------------
// Transfers

int write_transfer_curve(Out& o, const TesselTransferSpec& spec) {
  // One value for each 5 percent step from 0 to 100 percent ink, counted in thousandths.
  int32_t s[21];
  if (eps_solve_transfer(&spec, s, 21) != TESSEL_OK) return TESSEL_ERROR_INVALID_ARGUMENT;
  // The procedure leaves its table on the operand stack above a mark while it works. The leading
  // 1000 acts as an extra entry: at input 1 the upper neighbour lies one place past the table, and
  // the lookup lands on this value.
  o.line("{mark 1000");
  // The curve is given in ink, where 1000 is full, while a PostScript transfer works in grey,
  // where 1 is white, so each sample is complemented.
  for (int i = 0; i < 21; ++i) o.num(1000 - s[i]).text(i == 9 || i == 20 ? "\n" : " ");
  // Interpolates linearly between neighbours. Input 0.52 times 20 is 10.4, so entry 10 counts from
  // the dark end with a fraction of 0.4; on a straight curve that is 500 + 0.4 * (550 - 500) =
  // 520, or 0.52 after the division. The 24 counts the input, the mark, the 1000 and the 21
  // samples, and has to change if the number of samples does.
  o.line("24 -1 roll 20 mul dup floor cvi");
  o.line("dup 3 1 roll sub exch dup");
  o.line("3 add index exch 2 add index dup 4 1 roll");
  o.line("sub mul add 1000 div 24 1 roll cleartomark} bind");
  return o.rc;
}

int write_transfers(Out& o, const TesselImageDocument* d, const TesselEPSLayout& L) {
  // Builds a procedure that runs the new curve first and the device's own transfer after it. The
  // two dummy names are placeholders at positions 0 and 2, overwritten with the actual procedures.
  o.line("/__settransfer {{dummy1 exec dummy2 exec}");
  o.line("dup 0 4 -1 roll put dup 2 _currenttransfer put");
  o.line("_settransfer} def");
  int rc = TESSEL_OK;
  if (L.colour_channels > 1) {
    for (int slot = 1; slot <= 4 && rc == TESSEL_OK; ++slot) rc = write_transfer_curve(o, d->style.transfers[slot]);
    if (rc != TESSEL_OK) return rc;
    // With colour, the four current transfers are fetched and moved below the four new curves, and
    // the loop then joins them pair by pair. Eight procedures go in and four come out for
    // setcolortransfer.
    o.line("band 0 eq {");
    o.line("currentcolortransfer 8 4 roll");
    o.line("4 {{dummy1 exec dummy2 exec} dup 0 5 index put dup 2 6 index put 4 1 roll pop pop} repeat");
    o.line("setcolortransfer} if");
    if (d->mode == TESSEL_MODE_CMYK) {
      // As with the screens, one curve is used and the other three are popped, and the place of
      // the call among the pops selects the ink. Cyan lies deepest, so three pops come first.
      o.line("band 1 eq {pop pop pop __settransfer} if");
      o.line("band 2 eq {pop pop __settransfer pop} if");
      o.line("band 3 eq {pop __settransfer pop pop} if");
      o.line("band 4 ge {__settransfer pop pop pop} if");
    } else {
      o.line("band 0 ne {__settransfer pop pop pop} if");
    }
    return o.rc;
  }
  // Plates 0 to 3 use curves 1 to 4, matching the slots of the screens; other one-channel pictures
  // use curve 0.
  const int slot = d->mode == TESSEL_MODE_CMYK ? std::max(0, std::min(3, L.plate)) + 1 : 0;
  rc = write_transfer_curve(o, d->style.transfers[slot]);
  if (rc != TESSEL_OK) return rc;
  o.line("__settransfer");
  return o.rc;
}

// Puts a power curve in front of the transfer in force at that moment. The exponent is in
// hundredths, so 120 turns a grey of 0.5 into about 0.435, and 100 would change nothing, which is
// why the caller leaves it out then. It has to come after write_transfers if it is to act on top
// of those curves.
void write_transfer_exponent(Out& o, const TesselEPSLayout& L, int32_t exponent) {
  o.text("{").num(exponent).line(" 100 div exp}");
  if (L.colour_channels > 1) {
    // The power curve is already on the stack and is copied three times, giving one for each of
    // the four colour transfers. The second branch opened here is closed by the ifelse at the end
    // of the function.
    o.line("hascolor {dup dup dup");
    o.line("currentcolortransfer 8 4 roll");
    o.line("4 {{dummy1 exec dummy2 exec} dup 0 5 index put dup 2 6 index put 4 1 roll pop pop} repeat");
    o.line("setcolortransfer} {");
  }
  o.line("{dummy1 exec dummy2 exec} dup 0 4 -1 roll put ");
  o.line("dup 2 _currenttransfer put _settransfer");
  if (L.colour_channels > 1) o.line("} ifelse");
}

// ---------------------------------------------------------------------------
// Prolog and file

void write_band_detection(Out& o) {
  // Tests for the colorimage operator, which Level 1 printers without colour support lack.
  o.line("/hascolor systemdict /colorimage known def");
  // Compares the upper four booleans with the four below them and consumes all eight, leaving one
  // result.
  o.line("/foureq {4 index eq 8 1 roll 4 index eq 8 1 roll 4 index eq 8 1 roll 4 index eq 8 1 roll");
  o.line("pop pop pop pop and and and} def");
  o.line("/band hascolor {0} {5} ifelse def");
  o.line("/setcmykcolor where {pop gsave");
  // Sets each ink alone at full strength and looks at whether the current grey moves away from
  // white. The surrounding gsave and grestore keep these trial colours from reaching the page.
  o.line("1 0 0 0 setcmykcolor 1 _currentgray sub 0 ne");
  o.line("0 1 0 0 setcmykcolor 1 _currentgray sub 0 ne");
  o.line("0 0 1 0 setcmykcolor 1 _currentgray sub 0 ne");
  o.line("0 0 0 1 setcmykcolor 1 _currentgray sub 0 ne grestore");
  o.line("2 copy 6 2 roll 2 copy 6 2 roll 2 copy 6 2 roll 2 copy 6 2 roll");
  o.line("true false false false foureq {/band 1 def} if");
  o.line("2 copy 6 2 roll 2 copy 6 2 roll 2 copy 6 2 roll 2 copy 6 2 roll");
  o.line("false true false false foureq {/band 2 def} if");
  o.line("2 copy 6 2 roll 2 copy 6 2 roll 2 copy 6 2 roll 2 copy 6 2 roll");
  o.line("false false true false foureq {/band 3 def} if");
  o.line("2 copy 6 2 roll 2 copy 6 2 roll 2 copy 6 2 roll 2 copy 6 2 roll");
  o.line("false false false true foureq {/band 4 def} if");
  o.line("false false false false foureq {/band 6 def} if");
  o.line("} if");
  // Inverts the samples ahead of the current transfer, which takes the place of dummy at position
  // 3.
  o.line("/negativeimage {gsave {1 exch sub dummy exec} dup 3 _currenttransfer put _settransfer");
  o.line("_image grestore} def");
  // Paints white whatever the samples are, with 0 and 1 swapped on a negative device. It still
  // runs the image operator, because the rows have to be read from the file or the interpreter
  // would take them for program text.
  o.line("/whiteimage {gsave negative {{pop 0}} {{pop 1}} ifelse _settransfer _image grestore} def");
}

// The data procedure of each band; the one left on the stack becomes
// beginimage.
void write_beginimage(Out& o, const TesselImageDocument* d, const TesselEPSLayout& L, const TesselEPSOptions& opt) {
  o.text("/beginimage ");
  // With a mask the bits are painted in the current colour and the rest stays transparent; with
  // image both values are painted.
  if (L.colour_channels == 1) {
    o.text(opt.bitmap_as_mask ? "{{picstr1 readdata} imagemask}" : "{{picstr1 readdata} image}").line(" def");
    return;
  }
  if (d->mode != TESSEL_MODE_CMYK) {
    // Three sources feed colorimage, but four channels lie in the file. The last procedure also
    // reads the grey row and drops it, which keeps the following row in step.
    o.line("band 0 eq {{{picstr1 readdata} {picstr2 readdata}");
    o.line("{picstr3 readdata picstr4 readdata pop} true 3 colorimage}} if");
    // For a grey result the three colour rows are read and popped, and the fourth, computed in
    // write_image_data, is the one that stays.
    const char* all = "{picstr1 readdata pop picstr2 readdata pop picstr3 readdata pop picstr4 readdata}";
    o.text("band 4 eq band 5 eq or {{").text(all).line(" image}} if");
    o.text("band 0 eq band 4 eq band 5 eq or or not {{").text(all).line(" whiteimage}} if");
    o.line("def");
    return;
  }
  o.line("band 0 eq {{{picstr1 readdata} {picstr2 readdata} {picstr3 readdata}");
  o.line("{picstr4 readdata picstr5 readdata pop} true 4 colorimage}} if");
  // Reads all five rows and pops all but the band's own, so band 2 leaves the magenta row. The
  // CMYK rows hold ink amounts as colorimage expects, whereas image takes 1 as white, hence
  // negativeimage for a single ink.
  for (int band = 1; band <= 4; ++band) {
    o.text("band ").num(band).text(" eq {{{");
    for (int i = 1; i <= 5; ++i) {
      o.text("picstr").num(i).text(" readdata");
      if (i != band) o.text(" pop");
      o.text(i == 5 ? "" : " ");
    }
    o.line("} negativeimage}} if");
  }
  const char* grey = "{picstr1 readdata pop picstr2 readdata pop picstr3 readdata pop picstr4 readdata pop picstr5 readdata}";
  o.text("band 5 eq {{").text(grey).line(" image}} if");
  o.text("band 6 eq {{").text(grey).line(" whiteimage}} if");
  o.line("def");
}

// The order matters: the saved operators come first, then the flags built on them, then the band
// tests, and only then the screens and transfers that use these names. Names defined here go into
// a dictionary that the closing end of the file takes off again.
int write_prolog(Out& o, const TesselImageDocument* d, const TesselEPSLayout& L, int binary,
                 const TesselEPSOptions& opt) {
  o.line("35 dict begin");
  // Later lines use these underscored names, so they get the operators as they stood when the file
  // began, even if a name is redefined afterwards.
  o.line("/_image /image load def");
  o.line("/_setgray /setgray load def");
  o.line("/_currentgray /currentgray load def");
  o.line("/_settransfer /settransfer load def");
  o.line("/_currenttransfer /currenttransfer load def");
  // True when the transfer maps black to a higher value than white, as on a device that makes
  // negatives.
  o.line("/negative 0 _currenttransfer exec 1 _currenttransfer exec gt def");
  o.line("/inverted? negative def");
  if (L.colour_channels > 1) write_band_detection(o);
  int rc = TESSEL_OK;
  if (opt.halftone_screens) rc = write_screens(o, d, L);
  if (rc == TESSEL_OK && opt.transfer_functions) rc = write_transfers(o, d, L);
  if (rc != TESSEL_OK) return rc;
  o.line("gsave");
  // Written after gsave, so the grestore at the end of the file undoes it. A value of 100 stands
  // for no change.
  if (opt.transfer_functions && d->style.style_reserved != 100) write_transfer_exponent(o, L, d->style.style_reserved);
  if (L.colour_channels == 1 && !is_cmyk_plate(d, L)) o.line("0 setgray");
  o.text("/rows ").num(d->rows).line(" def");
  o.text("/cols ").num(d->cols).line(" def");
  // One row buffer per channel, the grey one included, since readdata fills a whole string at a
  // time.
  for (int i = 1; i <= L.total_channels; ++i) o.text("/picstr").num(i).text(" ").num(L.row_bytes).line(" string def");
  o.line(binary ? "/readdata {currentfile exch readstring pop} def" : "/readdata {currentfile exch readhexstring pop} def");
  write_beginimage(o, d, L, opt);
  if (opt.has_bounding_box && opt.bounding_box_min != 0)
    o.num(tessel_point_h(opt.bounding_box_min)).text(" ").num(tessel_point_v(opt.bounding_box_min)).line(" translate");
  // The resolution is 16.16 pixels per inch, with 72 in place of zero. At 300 it is 19660800, so
  // 600 columns scale to 4718592 / 19660800 * 600 = 144 points, two inches.
  const uint32_t res = d->style.resolution ? d->style.resolution : 72u << 16;
  o.text("72 65536 mul ").num(res).line(" div dup cols mul exch rows mul scale");
  // imagemask takes a boolean polarity where image takes the bits per sample, so the operand list
  // has to match the operator chosen in write_beginimage.
  o.text(opt.bitmap_as_mask ? "cols rows false" : L.depth == 1 ? "cols rows 1" : "cols rows 8");
  // Rows are sent from the top down while PostScript counts upwards, so the usual matrix flips
  // them; bottom_up leaves the flip out.
  o.line(opt.bottom_up ? " [cols 0 0 rows 0 0]" : " [cols 0 0 rows neg 0 rows]");
  // The count covers the samples and the line that starts them: beginimage and its newline are 11
  // bytes.
  if (binary) o.text("%%BeginBinary: ").num(static_cast<int64_t>(L.data_bytes + 11)).text("\n");
  o.line("beginimage");
  return o.rc;
}

int write_image_data(Out& o, const TesselImageDocument* d, const TesselEPSLayout& L, int binary) {
  static const char kHex[] = "0123456789ABCDEF";
  uint8_t lut[TESSEL_GRAY_LUT_BYTES];
  tessel_init_gray_lut(lut);
  const int32_t n = L.row_bytes;
  // Holds one image row with its channels end to end, n bytes apiece, in the order in which the
  // printer's procedures read them.
  std::string rows(static_cast<size_t>(n) * static_cast<size_t>(L.total_channels), '\0');
  std::string hex;
  TesselPlane p[4] = {};
  // An indexed picture has three colour channels in the file but one plane in the document, so
  // only that plane may be fetched.
  const int planes = L.colour_channels == 1 ? 1 : d->mode == TESSEL_MODE_INDEXED ? 1 : L.colour_channels;
  for (int i = 0; i < planes; ++i) p[i] = tessel_vmarray_plane8(d->channel_arrays[L.colour_channels == 1 ? L.plate : i]);
  for (int32_t r = 0; r < d->rows && o.rc == TESSEL_OK; ++r) {
    auto* out = reinterpret_cast<uint8_t*>(rows.data());
    const uint8_t* src[4] = {};
    for (int i = 0; i < planes; ++i) src[i] = p[i].data + static_cast<int64_t>(r) * p[i].stride;
    if (L.colour_channels == 1) {
      // One-bit pictures are complemented, as PostScript's image treats 1 as white, and the reader
      // complements them again. A CMYK plate goes out unchanged as a grey picture, unlike the
      // composite rows below.
      for (int32_t c = 0; c < n; ++c) out[c] = d->mode == TESSEL_MODE_HALFTONE ? uint8_t(~src[0][c]) : src[0][c];
    } else if (d->mode == TESSEL_MODE_INDEXED) {
      for (int32_t c = 0; c < n; ++c) {
        const uint8_t v = src[0][c];
        // Each index is looked up in the three colour tables, and the grey for printers without
        // colour is derived from the same entry.
        const uint8_t rr = d->color_table[0][v], gg = d->color_table[1][v], bb = d->color_table[2][v];
        out[c] = rr;
        out[n + c] = gg;
        out[2 * n + c] = bb;
        out[3 * n + c] = tessel_convert_to_gray(rr, gg, bb);
      }
    } else if (d->mode == TESSEL_MODE_RGB) {
      for (int32_t c = 0; c < n; ++c) {
        out[c] = src[0][c];
        out[n + c] = src[1][c];
        out[2 * n + c] = src[2][c];
        // The table holds three runs of 256 weighted values, for red, green and blue, so a grey
        // costs three lookups and two additions.
        out[3 * n + c] = static_cast<uint8_t>(lut[src[0][c]] + lut[256 + src[1][c]] + lut[512 + src[2][c]]);
      }
    } else {
      for (int32_t c = 0; c < n; ++c) {
        const uint8_t cc = src[0][c], mm = src[1][c], yy = src[2][c], kk = src[3][c];
        // The file carries the complement of the document's samples, and the reader turns them
        // back for this mode.
        out[c] = static_cast<uint8_t>(255 - cc);
        out[n + c] = static_cast<uint8_t>(255 - mm);
        out[2 * n + c] = static_cast<uint8_t>(255 - yy);
        out[3 * n + c] = static_cast<uint8_t>(255 - kk);
        const uint32_t g = static_cast<uint8_t>(lut[cc] + lut[256 + mm] + lut[512 + yy]);
        // Multiplies the grey of the three colours by the black plane and divides by 255 with
        // rounding, without a division. For 128 and 200 the product is 25600, and (25600 * 257 +
        // 32639) >> 16 gives 100, as does 25600 / 255 rounded.
        out[4 * n + c] = static_cast<uint8_t>((kk * g * 257 + 32639) >> 16);
      }
    }
    for (int ch = 0; ch < L.total_channels; ++ch) {
      const uint8_t* row = out + static_cast<int64_t>(ch) * n;
      if (binary) {
        o.bytes(row, static_cast<uint64_t>(n));
        continue;
      }
      hex.resize(static_cast<size_t>(n) * 2);
      for (int32_t c = 0; c < n; ++c) {
        hex[2 * c] = kHex[row[c] >> 4];
        hex[2 * c + 1] = kHex[row[c] & 15];
      }
      o.bytes(hex.data(), hex.size());
    }
    // In hexadecimal each image row, all its channels, is one line.
    if (!binary) o.text("\n");
  }
  return o.rc;
}

// Clears options that do not fit the mode, so the bound and the writer work from the same set. It
// changes the options it is given; the plain functions pass the caller's own structure, while
// those for masters and plates pass a copy.
void normalise(const TesselImageDocument* d, TesselEPSOptions* opt) {
  if (d->mode == TESSEL_MODE_HALFTONE) {
    opt->transfer_functions = 0;
    opt->halftone_screens = 0;
  } else {
    opt->bitmap_as_mask = 0;
  }
}

bool box_ok(const TesselEPSOptions& opt) {
  if (!opt.has_bounding_box) return true;
  // The differences are taken in 64 bits, and a box must be 1 to 32767 wide and high. Without a
  // box the header uses the picture's own size.
  const int64_t dh = int64_t{tessel_point_h(opt.bounding_box_max)} - tessel_point_h(opt.bounding_box_min);
  const int64_t dv = int64_t{tessel_point_v(opt.bounding_box_max)} - tessel_point_v(opt.bounding_box_min);
  return dh >= 1 && dh <= 32767 && dv >= 1 && dv <= 32767;
}

uint64_t prolog_bound(const TesselImageDocument* d, const TesselEPSLayout& L, bool master,
                      const TesselEPSOptions& opt) {
  // Fixed allowances for the text around the image data. They also limit the writer, so anyone who
  // lengthens the prolog has to check that its longest form still fits. The master gets 2048 more,
  // which also has to cover its four plate names.
  uint64_t bound = master ? 6144 : 4096;
  if (opt.transfer_functions) bound += 12288;
  if (opt.halftone_screens) {
    bound += 32768;
    int first = 0, last = 0;
    if (L.colour_channels > 1) {
      first = 1;
      last = 4;
    } else {
      first = last = single_screen_slot(d, L);
    }
    for (int slot = first; slot <= last; ++slot) {
      // Zero is the sign for a screen that cannot be written, and the callers pass it on as no
      // valid length.
      if (check_spot(d, slot) != TESSEL_OK) return 0;
      // A custom spot text is copied into the file as it is, so its length is added to the
      // allowance.
      if (d->style.screens[slot].shape < 0) bound += d->spot_data_length[slot];
    }
  }
  return bound;
}

uint64_t max_length(const TesselImageDocument* d, const TesselEPSLayout& L, bool master, const TesselEPSOptions& opt) {
  if (!box_ok(opt)) return 0;
  const uint64_t prolog = prolog_bound(d, L, master, opt);
  if (prolog == 0) return 0;
  // The row count covers the newline after each row of hexadecimal data. The last 32 bytes cover
  // the closing lines, which take 26 in binary form.
  return prolog + L.data_bytes + static_cast<uint64_t>(d->rows) + 32;
}

int write_document(const TesselImageDocument* d, const TesselEPSLayout& L, int binary, const char* const* plates,
                   const TesselEPSOptions& opt, uint8_t* out, uint64_t capacity, uint64_t maximum,
                   uint64_t* written) {
  // The buffer must hold the full bound even if the real file would be shorter, and the writer is
  // then limited to that bound and not to the capacity. A zero maximum means that an earlier check
  // failed.
  if (!out || maximum == 0 || capacity < maximum) return TESSEL_ERROR_INVALID_ARGUMENT;
  TesselFormatWriter w{out, maximum, 0, 0};
  Out o{&w};
  o.line("%!PS-Adobe-2.0 EPSF-1.2");
  o.line("%%Creator: TesselModern");
  o.text("%%BoundingBox: ");
  if (opt.has_bounding_box) {
    o.num(tessel_point_h(opt.bounding_box_min)).text(" ").num(tessel_point_v(opt.bounding_box_min)).text(" ");
    o.num(tessel_point_h(opt.bounding_box_max)).text(" ").num(tessel_point_v(opt.bounding_box_max)).text("\n");
  } else {
    o.text("0 0 ").num(d->cols).text(" ").num(d->rows).text("\n");
  }
  if (opt.transfer_functions) o.line("%%SuppressDotGainCompensation");
  if (L.colour_channels == 4) {
    o.line("%%DocumentProcessColors: Cyan Magenta Yellow Black");
  } else if (d->mode == TESSEL_MODE_HALFTONE || d->mode == TESSEL_MODE_MONOCHROME ||
             d->mode == TESSEL_MODE_MULTICHANNEL) {
    o.line("%%DocumentProcessColors: Black");
  }
  if (plates) {
    static const char* const keys[4] = {"%%CyanPlate: ", "%%MagentaPlate: ", "%%YellowPlate: ", "%%BlackPlate: "};
    // A master must name all four plates, since the reader refuses a master with a missing name.
    for (int i = 0; i < 4; ++i) {
      if (!plates[i] || !plates[i][0]) return TESSEL_ERROR_INVALID_ARGUMENT;
      o.text(keys[i]).line(plates[i]);
    }
  }
  o.line("%%EndComments");
  // This is the line the reader depends on: columns, rows, depth, colour channels, extra channels,
  // row bytes, 1 for binary or 2 for hexadecimal, and the text that starts the data. A 600 by 400
  // RGB picture in hexadecimal gives 600 400 8 3 1 600 2.
  o.text("%ImageData: ").num(d->cols).text(" ").num(d->rows).text(" ").num(L.depth).text(" ");
  o.num(L.colour_channels).text(" ").num(L.pad_channels).text(" ").num(L.row_bytes).text(" ");
  o.num(binary ? 1 : 2).line(" \"beginimage\"");
  o.text("%ImageStyle: 1 ").num(static_cast<int64_t>(d->style.resolution)).text(" ").num(d->style.resolution_unit);
  o.text(" ").num(d->style.width_unit).text(" ").num(d->style.height_unit).text("\n");
  const bool ink_modes = d->mode == TESSEL_MODE_INDEXED || d->mode == TESSEL_MODE_RGB || d->mode == TESSEL_MODE_CMYK;
  if (opt.halftone_screens) {
    auto style = [&o, d](int kind, int slot) {
      const TesselHalftoneScreen& s = d->style.screens[slot];
      // A custom spot function has no shape number to record, so its line is left out.
      if (s.shape < 0) return;
      o.text("%ImageStyle: ").num(kind).text(" ").num(s.frequency).text(" ").num(s.frequency_unit).text(" ");
      o.num(s.angle).text(" ").num(s.shape).text("\n");
    };
    if (ink_modes) {
      // Screens 1 to 4 are listed under 101 to 104. A plate lists its own one again under 100, the
      // number that the modes without inks use.
      for (int i = 1; i <= 4; ++i) style(100 + i, i);
      if (is_cmyk_plate(d, L)) style(100, L.plate + 1);
    } else {
      style(100, 0);
    }
  }
  if (opt.transfer_functions) {
    auto style = [&o, d](int kind, int slot) {
      const TesselTransferSpec& t = d->style.transfers[slot];
      o.text("%ImageStyle: ").num(kind);
      for (int i = 0; i < 5; ++i) o.text(" ").num(t.points[i]);
      o.text("\n");
    };
    if (ink_modes) {
      // The same numbering for the curves, moved to 201 to 204, with 200 for the single one.
      for (int i = 1; i <= 4; ++i) style(200 + i, i);
      if (is_cmyk_plate(d, L)) style(200, L.plate + 1);
    } else {
      style(200, 0);
    }
    o.text("%ImageStyle: 210 ").num(d->style.style_reserved).text("\n");
  }
  if (o.rc != TESSEL_OK) return o.rc;
  int rc = write_prolog(o, d, L, binary, opt);
  if (rc == TESSEL_OK) rc = write_image_data(o, d, L, binary);
  if (rc != TESSEL_OK) return rc;
  // Ends the section opened by %%BeginBinary. Its leading newline is not part of the announced
  // count.
  if (binary) o.text("\n%%EndBinary\n");
  o.line("grestore end");
  if (o.rc != TESSEL_OK) return o.rc;
  *written = w.position;
  return TESSEL_OK;
}

// write_image_data reads rows without further tests, so a plane has to exist, have the document's
// number of rows and hold at least the bytes that the layout takes from each.
bool plane_ok(const TesselImageDocument* d, int32_t i, int32_t row_bytes) {
  const TesselVMArray* a = i < d->channels ? d->channel_arrays[i] : nullptr;
  return a && a->data && a->rows == d->rows && a->row_bytes >= row_bytes && a->row_stride >= a->row_bytes;
}

// ---------------------------------------------------------------------------
// Reading

struct PlateNames {
  char names[4][256] = {};
};

// Declared early because the two readers call each other: a master leads to read_plates, which
// reads each plate through this function.
int read_eps_bytes(const char* path, const uint8_t* data, uint64_t size, int nesting, TesselImageDocument** out);

// A plate name may only be a plain file name beside the master.
bool plain_name(const char* name) {
  return name[0] && !std::strchr(name, '/') && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

int read_plates(const char* master_path, const char* const names[4], int nesting, TesselImageDocument** out) {
  *out = nullptr;
  // A file opened by the caller has nesting 0 and its plates have 1, which reaches the limit. A
  // plate that names plates itself, or a master that names itself, is refused here instead of
  // recursing.
  if (nesting >= kMaxPlateDepth) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  char* folder = tessel_directory_path_for_path(master_path);
  if (!folder) return TESSEL_ERROR_ALLOCATION_FAILED;
  TesselImageDocument* result = nullptr;
  int rc = TESSEL_OK;
  for (int i = 0; i < 4 && rc == TESSEL_OK; ++i) {
    if (!names[i] || !plain_name(names[i])) {
      rc = TESSEL_ERROR_UNSUPPORTED_FORMAT;
      break;
    }
    char* plate_path = tessel_join_directory_name(folder, names[i]);
    if (!plate_path) {
      rc = TESSEL_ERROR_ALLOCATION_FAILED;
      break;
    }
    TesselByteBuffer file{nullptr, 0};
    rc = tessel_read_file_bytes(plate_path, &file);
    TesselImageDocument* plate = nullptr;
    if (rc == TESSEL_OK) rc = read_eps_bytes(plate_path, file.data, file.size, nesting + 1, &plate);
    // Both are released before the result is looked at, so the paths that leave the loop below
    // have no more than the plate to free.
    tessel_format_free(file.data);
    tessel_format_free(plate_path);
    if (rc != TESSEL_OK) break;
    // Each plate must be a single 8-bit channel, and the later ones must match the size taken from
    // the first, since they share one document.
    if (plate->depth != 8 || plate->channels != 1 ||
        (result && (plate->rows != result->rows || plate->cols != result->cols))) {
      tessel_image_document_free(plate);
      rc = TESSEL_ERROR_UNSUPPORTED_FORMAT;
      break;
    }
    if (!result) rc = tessel_image_document_create(plate->rows, plate->cols, 8, 4, TESSEL_MODE_CMYK, &result);
    // Plate i becomes channel i, in the order cyan, magenta, yellow, black. The samples are copied
    // unchanged, matching the way plates are written.
    if (rc == TESSEL_OK) rc = tessel_vmarray_copy_all_u8(plate->channel_arrays[0], result->channel_arrays[i]);
    tessel_image_document_free(plate);
  }
  tessel_format_free(folder);
  if (rc != TESSEL_OK) {
    tessel_image_document_free(result);
    return rc;
  }
  *out = result;
  return TESSEL_OK;
}

// Hexadecimal data decoded through a table, separators skipped; returns how
// many of n bytes it took (the byte reader takes over at a digit pair broken
// by a separator, and reports data that end early).
int32_t read_hex_run(TesselByteCursor* c, uint8_t* dst, int32_t n, bool invert) {
  // Built once, on the first call. Characters that are not hexadecimal digits hold -1, which makes
  // skipping separators and checking digits the same test.
  static const auto kValue = [] {
    std::array<int8_t, 256> t{};
    t.fill(-1);
    for (int i = 0; i < 10; ++i) t['0' + i] = static_cast<int8_t>(i);
    for (int i = 0; i < 6; ++i) t['A' + i] = t['a' + i] = static_cast<int8_t>(10 + i);
    return t;
  }();
  int32_t k = 0;
  uint64_t at = c->position;
  while (k < n) {
    while (at < c->size && kValue[c->data[at]] < 0) ++at;  // line ends and blanks
    if (at + 1 >= c->size) break;
    const int hi = kValue[c->data[at]], lo = kValue[c->data[at + 1]];
    // Stops with the cursor still on the first digit, so nothing is lost: for 4, newline, 1 the
    // caller's byte loop starts again at the 4 and reads 0x41.
    if (lo < 0) break;
    const auto b = static_cast<uint8_t>(hi << 4 | lo);
    // Without a destination the bytes are counted and passed over, which is how the extra grey
    // channel is skipped.
    if (dst) dst[k] = invert ? static_cast<uint8_t>(~b) : b;
    ++k;
    at += 2;
  }
  c->position = at;
  return k;
}

int read_eps_bytes(const char* path, const uint8_t* data, uint64_t size, int nesting, TesselImageDocument** out) {
  *out = nullptr;
  // Anything without one of these two openings is reported as unsupported, which lets the
  // dispatcher try its next reader.
  if (size < 12 || (std::memcmp(data, "%!PS", 4) != 0 && std::memcmp(data, "\xC5\xD0\xD3\xC6", 4) != 0))
    return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  TesselByteCursor c{data, size, 0};
  char line[kLine];
  PlateNames plates;
  static const char* const keys[4] = {"%%CyanPlate: ", "%%MagentaPlate: ", "%%YellowPlate: ", "%%BlackPlate: "};
  int32_t v[7] = {};
  char start[256] = {};
  // any means that a line was read, armed that %ImageData named a start line, and found that this
  // line was reached, with the cursor standing on the first data byte.
  bool armed = false, found = false, any = false;
  while (tessel_eps_next_line(&c, line, sizeof line)) {
    any = true;
    for (int i = 0; i < 4; ++i) tessel_eps_copy_header_value(line, keys[i], plates.names[i], sizeof plates.names[i]);
    if (std::strncmp(line, "%ImageData:", 11) == 0) {
      const char* p = line + 11;
      // The seven numbers in the order the writer uses. A missing one is read as 0 and is caught
      // by the quote test or the range checks further on.
      for (int32_t& x : v) x = tessel_eps_parse_int(&p);
      while (*p == ' ' || *p == '\t') ++p;
      if (*p != '"') return TESSEL_ERROR_UNSUPPORTED_FORMAT;
      ++p;
      size_t n = 0;
      while (p[n] && p[n] != '"' && n < 255) ++n;
      std::memcpy(start, p, n);
      start[n] = 0;
      if (n) armed = true;
      continue;
    }
    // A prefix is enough for a match. The prolog's own definition does not trigger it, because
    // that line begins with /beginimage and the slash differs.
    if (armed && line[0] != '%' && std::strncmp(line, start, std::strlen(start)) == 0) {
      found = true;
      break;
    }
  }
  if (!any || (!armed && !found)) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  // The cyan name alone makes this a master. The picture inside the master is then ignored and the
  // document comes from the plates; a gap among the other three names is refused in read_plates.
  if (plates.names[0][0]) {
    const char* names[4] = {plates.names[0], plates.names[1], plates.names[2], plates.names[3]};
    return read_plates(path, names, nesting, out);
  }
  // The header is recognised but the data never start. This is an input error and not an
  // unsupported format, so the dispatcher stops here and does not try other readers.
  if (!found) return TESSEL_ERROR_IO;
  const int32_t cols = v[0], rows = v[1], bits = v[2], channels = v[3], pad = v[4], row_bytes = v[5];
  const int binary = v[6] == 1;
  if ((bits != 8 && bits != 1) || rows < 1 || rows > 32767 || cols < 1 || cols > 32767)
    return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  int32_t mode = 0;
  // These combinations are the ones that the writer's layouts produce. An indexed picture was
  // written as three colours plus grey, so it comes back as RGB.
  if (channels == 1 && pad == 0) {
    mode = bits == 1 ? TESSEL_MODE_HALFTONE : TESSEL_MODE_MONOCHROME;
  } else if (channels == 3 && pad == 1 && bits == 8) {
    mode = TESSEL_MODE_RGB;
  } else if (channels == 4 && pad == 1 && bits == 8) {
    mode = TESSEL_MODE_CMYK;
  } else {
    return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  }
  // Rows must be packed without padding: 10 columns at one bit need exactly 2 bytes.
  if (row_bytes != (bits == 8 ? cols : (cols + 7) / 8)) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  TesselImageDocument* d = nullptr;
  int rc = tessel_format_create_read_document(rows, cols, bits, channels, mode, &d);
  if (rc != TESSEL_OK) return rc;
  // Undoes the complement that write_image_data applies to these two modes.
  const bool invert = mode == TESSEL_MODE_HALFTONE || mode == TESSEL_MODE_CMYK;
  for (int32_t r = 0; r < rows && rc == TESSEL_OK; ++r) {
    // Pictures with several channels carry one more grey row after the colours. It has no plane,
    // but it must be consumed to reach the next image row.
    for (int32_t ch = 0; ch < channels + (channels != 1 ? 1 : 0) && rc == TESSEL_OK; ++ch) {
      uint8_t* dst = nullptr;
      int32_t plane_bytes = 0;
      if (ch < channels) {
        const TesselPlane p = tessel_vmarray_plane8(d->channel_arrays[ch]);
        dst = p.data + static_cast<int64_t>(r) * p.stride;
        plane_bytes = p.width;
      }
      int32_t k = 0;
      if (!binary) {
        k = read_hex_run(&c, dst, row_bytes, invert);
      } else if (tessel_cursor_can_read(&c, static_cast<uint64_t>(row_bytes))) {
        if (dst) {
          for (int32_t i = 0; i < row_bytes; ++i) {
            const uint8_t b = data[c.position + static_cast<uint64_t>(i)];
            dst[i] = invert ? static_cast<uint8_t>(~b) : b;
          }
        }
        c.position += static_cast<uint64_t>(row_bytes);
        k = row_bytes;
      }
      // Finishes a row that the fast paths left incomplete, either because a separator splits a
      // digit pair or because the file is short.
      for (; k < row_bytes && rc == TESSEL_OK; ++k) {
        uint8_t b = 0;
        rc = tessel_eps_read_data_byte(&c, binary, &b);
        if (dst) dst[k] = invert ? static_cast<uint8_t>(~b) : b;
      }
      if (dst)
        for (int32_t k = row_bytes; k < plane_bytes; ++k) dst[k] = 0;
    }
  }
  if (rc != TESSEL_OK) {
    tessel_image_document_free(d);
    return rc;
  }
  *out = d;
  return TESSEL_OK;
}

// The final path of each file and its temporary; the temporaries are
// renamed only once all are written.
struct StagedFile {
  std::string path;
  // Empty while there is no file to remove, both before staging and after a successful rename.
  std::string temporary;
};

int stage_file(StagedFile* f, const uint8_t* data, uint64_t n) {
  char* folder = tessel_directory_path_for_path(f->path.c_str());
  if (!folder) return TESSEL_ERROR_ALLOCATION_FAILED;
  // Placed in the target's own folder, because rename cannot move a file from one file system to
  // another.
  std::string tmp = std::string(folder) + "/.tessel-dcs-XXXXXX";
  tessel_format_free(folder);
  // Replaces the six X characters in the string with a unique ending and creates the file, so the
  // name is taken before it is written to.
  const int fd = ::mkstemp(tmp.data());
  if (fd < 0) return TESSEL_ERROR_IO;
  ::close(fd);
  // Recorded before the write, so that a failed write still leaves the name for the clean-up to
  // remove.
  f->temporary = tmp;
  return tessel_write_file_bytes(tmp.c_str(), data, n);
}

// Returns a pointer into the given path, which must outlive it. A path that ends in a slash gives
// an empty string.
const char* last_component(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

}  // namespace

// ---------------------------------------------------------------------------
// Public functions

int tessel_eps_next_line(TesselByteCursor* c, char* buffer, uint64_t capacity) {
  if (!c || !buffer || capacity == 0 || !c->data || c->position >= c->size) return 0;
  uint64_t n = 0;
  while (c->position < c->size) {
    const uint8_t ch = c->data[c->position++];
    if (ch == '\n') break;
    if (ch == '\r') {
      if (c->position < c->size && c->data[c->position] == '\n') ++c->position;
      break;
    }
    // Characters past the capacity are consumed but not stored, and one place is kept for the
    // terminator.
    if (n + 1 < capacity) buffer[n++] = static_cast<char>(ch);
  }
  buffer[n] = 0;
  return 1;
}

// Reads one number and moves the text pointer past it, so repeated calls walk along a line: 600
// 400 gives 600 and leaves the pointer before the second number. Without digits the result is 0.
int32_t tessel_eps_parse_int(const char** text) {
  if (!text || !*text) return 0;
  const char* p = *text;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (*p == '-') {
    negative = true;
    ++p;
  }
  int64_t v = 0;
  while (*p >= '0' && *p <= '9') {
    // Stops accumulating long before 64 bits overflow but still steps over the remaining digits.
    // The value is then capped at 2147483647, so an oversized number fails the later range checks
    // instead of wrapping round.
    if (v < 100000000000) v = v * 10 + (*p - '0');
    ++p;
  }
  *text = p;
  if (v > INT32_MAX) v = INT32_MAX;
  return static_cast<int32_t>(negative ? -v : v);
}

int tessel_eps_read_data_byte(TesselByteCursor* c, int binary, uint8_t* out) {
  if (!c || !out) return TESSEL_ERROR_IO;
  if (binary) return tessel_cursor_read_u8(c, out);
  int value = 0;
  // Collects two digits and skips whatever else lies between them, line ends included. Running out
  // of data before the second digit is an error.
  for (int half = 0; half < 2; ++half) {
    int digit = -1;
    while (digit < 0) {
      uint8_t ch = 0;
      if (tessel_cursor_read_u8(c, &ch) != TESSEL_OK) return TESSEL_ERROR_IO;
      if (ch >= '0' && ch <= '9') digit = ch - '0';
      else if (ch >= 'A' && ch <= 'F') digit = ch - 'A' + 10;
      else if (ch >= 'a' && ch <= 'f') digit = ch - 'a' + 10;
    }
    value = value * 16 + digit;
  }
  *out = static_cast<uint8_t>(value);
  return TESSEL_OK;
}

// Returns 0 when the line starts with the key and the rest was copied, 1 otherwise. Without a
// match the output keeps its earlier contents, which lets the header loop call it on each line
// without losing a name already found.
int tessel_eps_copy_header_value(const char* line, const char* key, char* out, uint64_t capacity) {
  if (!line || !key || !out || capacity == 0) return 1;
  const size_t k = std::strlen(key);
  if (std::strncmp(line, key, k) != 0) return 1;
  const size_t n = std::min<size_t>(std::strlen(line + k), static_cast<size_t>(capacity - 1));
  std::memcpy(out, line + k, n);
  out[n] = 0;
  return 0;
}

int tessel_read_eps_document(const char* path, TesselImageDocument** out) {
  if (out) *out = nullptr;
  if (!path || !out) return TESSEL_ERROR_INVALID_ARGUMENT;
  TesselByteBuffer file{nullptr, 0};
  const int rc = tessel_read_file_bytes(path, &file);
  if (rc != TESSEL_OK) return rc;
  // Starts at nesting 0, the one level from which plates may be opened.
  const int result = read_eps_bytes(path, file.data, file.size, 0, out);
  tessel_format_free(file.data);
  return result;
}

int tessel_read_eps_document_from_bytes(const char* path, const uint8_t* data, uint64_t size,
                                        TesselImageDocument** out) {
  if (out) *out = nullptr;
  if (!path || !out || (!data && size)) return TESSEL_ERROR_INVALID_ARGUMENT;
  return read_eps_bytes(path, data, size, 0, out);
}

int tessel_eps_read_dcs_plates(const char* master_path, const char* cyan, const char* magenta, const char* yellow,
                               const char* black, TesselImageDocument** out) {
  if (out) *out = nullptr;
  if (!master_path || !out) return TESSEL_ERROR_INVALID_ARGUMENT;
  const char* names[4] = {cyan, magenta, yellow, black};
  return read_plates(master_path, names, 0, out);
}

// The text is placed in the program as it is, so it may hold only printable ASCII, tabs and line
// ends, and its braces must pair up. An open brace would draw the following prolog lines into the
// procedure.
int tessel_eps_check_spot_function_text(const uint8_t* text, uint64_t n) {
  if (!text && n) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  int64_t depth = 0;
  for (uint64_t i = 0; i < n; ++i) {
    const uint8_t ch = text[i];
    if (!((ch >= 0x20 && ch < 0x7F) || ch == '\t' || ch == '\r' || ch == '\n')) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
    if (ch == '{') ++depth;
    // The depth may not drop below zero on the way, so a closing brace before its opening one is
    // refused even though the totals agree.
    if (ch == '}' && --depth < 0) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  }
  return depth == 0 ? TESSEL_OK : TESSEL_ERROR_UNSUPPORTED_FORMAT;
}

int tessel_eps_custom_cell_ids(int32_t angle, int32_t* first, int32_t* last, int32_t* scale) {
  if (!first || !last || !scale) return TESSEL_ERROR_INVALID_ARGUMENT;
  if (angle % (45 << 16) != 0) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  // On right angles the numbers are cell sizes in whole pixels, 3 to 15. On diagonals the scale
  // 92405 / 65536 is about 1.41, so the numbers 2 to 8 stand for cells of about 2.8 to 11.3
  // pixels.
  if (angle % (90 << 16) == 0) {
    *first = 3;
    *last = 15;
    *scale = 65536;
  } else {
    *first = 2;
    *last = 8;
    *scale = 92405;
  }
  return TESSEL_OK;
}

// The one place that decides how a document maps to channels in the file; the bound, the prolog
// and the row writer all follow it. It also checks the planes, so later steps can read them
// without tests.
int tessel_eps_document_layout(const TesselImageDocument* d, int binary, int flag, TesselEPSLayout* L) {
  if (!d || !L || flag || !tessel_eps_document_can_write(d) || (d->depth != 8 && d->depth != 1))
    return TESSEL_ERROR_INVALID_ARGUMENT;
  *L = TesselEPSLayout{};
  int planes = 1;
  switch (d->mode) {
    case TESSEL_MODE_HALFTONE: *L = {1, 1, 0, 1, (d->cols + 7) / 8, 0, 0}; break;
    case TESSEL_MODE_MONOCHROME:
    case TESSEL_MODE_MULTICHANNEL: *L = {8, 1, 0, 1, d->cols, 0, 0}; break;
    // Needs one plane although the file gets three colours, because the colours come from the
    // tables. The fourth channel is the grey for printers without colour.
    case TESSEL_MODE_INDEXED: *L = {8, 3, 1, 4, d->cols, 0, 0}; break;
    case TESSEL_MODE_RGB: *L = {8, 3, 1, 4, d->cols, 0, 0}, planes = 3; break;
    case TESSEL_MODE_CMYK: *L = {8, 4, 1, 5, d->cols, 0, 0}, planes = 4; break;
    default: return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  // One-bit depth and the halftone mode must go together, since row bytes and sample size are
  // derived from the mode alone.
  if ((d->mode == TESSEL_MODE_HALFTONE) != (d->depth == 1)) return TESSEL_ERROR_INVALID_ARGUMENT;
  for (int i = 0; i < planes; ++i)
    if (!plane_ok(d, i, L->row_bytes)) return TESSEL_ERROR_INVALID_ARGUMENT;
  uint64_t bytes = 0;
  // The product is checked for overflow, and the doubling for hexadecimal separately. A 600 by 400
  // RGB picture has 600 * 4 * 400 = 960000 bytes, or 1920000 digits.
  if (!tessel_core_mul_size(static_cast<uint64_t>(L->row_bytes) * static_cast<uint64_t>(L->total_channels),
                            static_cast<uint64_t>(d->rows), &bytes) ||
      (!binary && bytes > UINT64_MAX / 2))
    return TESSEL_ERROR_INVALID_ARGUMENT;
  L->data_bytes = binary ? bytes : bytes * 2;
  return TESSEL_OK;
}

// Describes one ink as a plain 8-bit, one-channel picture. The plate number stays in the layout
// because it selects the plane, the screen and the curve.
int tessel_eps_document_dcs_plate_layout(const TesselImageDocument* d, int binary, int32_t plate, TesselEPSLayout* L) {
  if (!d || !L || d->mode != TESSEL_MODE_CMYK || d->depth != 8 || d->channels < 4 || plate < 0 || plate > 3 ||
      !tessel_image_document_valid_size(d) || !plane_ok(d, plate, d->cols))
    return TESSEL_ERROR_INVALID_ARGUMENT;
  const uint64_t bytes = static_cast<uint64_t>(d->cols) * static_cast<uint64_t>(d->rows);
  *L = TesselEPSLayout{8, 1, 0, 1, d->cols, plate, binary ? bytes : bytes * 2};
  return TESSEL_OK;
}

uint64_t tessel_eps_document_max_encoded_length_with_options(const TesselImageDocument* d, int binary, int flag,
                                                             TesselEPSOptions* options) {
  TesselEPSLayout L{};
  if (tessel_eps_document_layout(d, binary, flag, &L) != TESSEL_OK) return 0;
  TesselEPSOptions local{};
  // Without options a zeroed local set is used, which leaves out screens, transfers, mask and box.
  TesselEPSOptions* opt = options ? options : &local;
  normalise(d, opt);
  return max_length(d, L, false, *opt);
}

uint64_t tessel_eps_document_max_encoded_length(const TesselImageDocument* d, int binary, int flag) {
  return tessel_eps_document_max_encoded_length_with_options(d, binary, flag, nullptr);
}

uint64_t tessel_eps_document_max_dcs_master_encoded_length_with_options(const TesselImageDocument* d, int binary,
                                                                        const TesselEPSOptions* options) {
  TesselEPSLayout L{};
  if (!d || d->mode != TESSEL_MODE_CMYK || tessel_eps_document_layout(d, binary, 0, &L) != TESSEL_OK) return 0;
  TesselEPSOptions opt = options ? *options : TesselEPSOptions{};
  normalise(d, &opt);
  // Screens are switched off for masters here and in the matching write function; the two must
  // agree or the bound would not fit the output.
  opt.halftone_screens = 0;
  return max_length(d, L, true, opt);
}

uint64_t tessel_eps_document_max_dcs_master_encoded_length(const TesselImageDocument* d, int binary) {
  return tessel_eps_document_max_dcs_master_encoded_length_with_options(d, binary, nullptr);
}

uint64_t tessel_eps_document_max_dcs_plate_encoded_length_with_options(const TesselImageDocument* d, int binary,
                                                                       const TesselEPSOptions* options) {
  TesselEPSLayout L{};
  // Plate 0 stands for all four, since the bound depends on the size and options and not on the
  // plate number.
  if (tessel_eps_document_dcs_plate_layout(d, binary, 0, &L) != TESSEL_OK) return 0;
  TesselEPSOptions opt = options ? *options : TesselEPSOptions{};
  normalise(d, &opt);
  opt.halftone_screens = 0;
  return max_length(d, L, false, opt);
}

uint64_t tessel_eps_document_max_dcs_plate_encoded_length(const TesselImageDocument* d, int binary) {
  return tessel_eps_document_max_dcs_plate_encoded_length_with_options(d, binary, nullptr);
}

int tessel_eps_document_write_bytes_with_options(const TesselImageDocument* d, int binary, int flag,
                                                 TesselEPSOptions* options, uint8_t* out, uint64_t capacity,
                                                 uint64_t* written) {
  if (written) *written = 0;
  if (!d || !written) return TESSEL_ERROR_INVALID_ARGUMENT;
  TesselEPSLayout L{};
  if (tessel_eps_document_layout(d, binary, flag, &L) != TESSEL_OK) return TESSEL_ERROR_INVALID_ARGUMENT;
  TesselEPSOptions local{};
  TesselEPSOptions* opt = options ? options : &local;
  normalise(d, opt);
  // The bound is computed again from the adjusted options, so a buffer sized with the matching
  // length function and the same options is large enough.
  return write_document(d, L, binary, nullptr, *opt, out, capacity, max_length(d, L, false, *opt), written);
}

int tessel_eps_document_write_bytes(const TesselImageDocument* d, int binary, int flag, uint8_t* out,
                                    uint64_t capacity, uint64_t* written) {
  return tessel_eps_document_write_bytes_with_options(d, binary, flag, nullptr, out, capacity, written);
}

int tessel_eps_document_write_dcs_master_bytes_with_options(const TesselImageDocument* d, int binary,
                                                            const char* cyan, const char* magenta,
                                                            const char* yellow, const char* black,
                                                            const TesselEPSOptions* options, uint8_t* out,
                                                            uint64_t capacity, uint64_t* written) {
  if (written) *written = 0;
  TesselEPSLayout L{};
  if (!d || !written || d->mode != TESSEL_MODE_CMYK || tessel_eps_document_layout(d, binary, 0, &L) != TESSEL_OK)
    return TESSEL_ERROR_INVALID_ARGUMENT;
  TesselEPSOptions opt = options ? *options : TesselEPSOptions{};
  normalise(d, &opt);
  opt.halftone_screens = 0;
  // The order has to be cyan, magenta, yellow, black, as write_document pairs the names with its
  // keys by position.
  const char* plates[4] = {cyan, magenta, yellow, black};
  return write_document(d, L, binary, plates, opt, out, capacity, max_length(d, L, true, opt), written);
}

int tessel_eps_document_write_dcs_master_bytes(const TesselImageDocument* d, int binary, const char* cyan,
                                               const char* magenta, const char* yellow, const char* black,
                                               uint8_t* out, uint64_t capacity, uint64_t* written) {
  return tessel_eps_document_write_dcs_master_bytes_with_options(d, binary, cyan, magenta, yellow, black, nullptr, out,
                                                                 capacity, written);
}

int tessel_eps_document_write_dcs_plate_bytes_with_options(const TesselImageDocument* d, int binary, int32_t plate,
                                                           const TesselEPSOptions* options, uint8_t* out,
                                                           uint64_t capacity, uint64_t* written) {
  if (written) *written = 0;
  TesselEPSLayout L{};
  if (!written || tessel_eps_document_dcs_plate_layout(d, binary, plate, &L) != TESSEL_OK)
    return TESSEL_ERROR_INVALID_ARGUMENT;
  TesselEPSOptions opt = options ? *options : TesselEPSOptions{};
  normalise(d, &opt);
  opt.halftone_screens = 0;
  return write_document(d, L, binary, nullptr, opt, out, capacity, max_length(d, L, false, opt), written);
}

int tessel_eps_document_write_dcs_plate_bytes(const TesselImageDocument* d, int binary, int32_t plate, uint8_t* out,
                                              uint64_t capacity, uint64_t* written) {
  return tessel_eps_document_write_dcs_plate_bytes_with_options(d, binary, plate, nullptr, out, capacity, written);
}

// Writes a master and four plates so that the final names appear only after all five files are
// complete: everything goes to temporaries first and is renamed at the end. The master records
// just the last part of each plate path, and the reader looks in the master's folder, so the
// plates have to lie beside it to be found again.
int tessel_eps_document_write_dcs_files_with_options(const TesselImageDocument* d, int binary,
                                                     const char* master_path, const char* cyan_path,
                                                     const char* magenta_path, const char* yellow_path,
                                                     const char* black_path, const TesselEPSOptions* options) {
  const char* paths[5] = {master_path, cyan_path, magenta_path, yellow_path, black_path};
  for (const char* p : paths) {
    // The limit of 255 characters matches the reader's name buffers; a longer name would be cut
    // there and not be found.
    if (!p || !p[0] || !last_component(p)[0] || std::strlen(last_component(p)) >= 256)
      return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  if (!d) return TESSEL_ERROR_INVALID_ARGUMENT;
  StagedFile files[5];
  for (int i = 0; i < 5; ++i) files[i].path = paths[i];
  // Removes the temporaries that still have a name. Files already renamed have had theirs cleared
  // and are left in place.
  auto discard = [&files]() {
    for (StagedFile& f : files)
      if (!f.temporary.empty()) ::unlink(f.temporary.c_str());
  };
  const uint64_t master_cap = tessel_eps_document_max_dcs_master_encoded_length_with_options(d, binary, options);
  const uint64_t plate_cap = tessel_eps_document_max_dcs_plate_encoded_length_with_options(d, binary, options);
  if (master_cap == 0 || plate_cap == 0) return TESSEL_ERROR_INVALID_ARGUMENT;
  // One buffer serves the five files in turn, so it takes the larger of the two bounds.
  auto* buffer = static_cast<uint8_t*>(tessel_format_alloc(std::max(master_cap, plate_cap)));
  if (!buffer) return TESSEL_ERROR_ALLOCATION_FAILED;
  uint64_t n = 0;
  int rc = tessel_eps_document_write_dcs_master_bytes_with_options(
      d, binary, last_component(cyan_path), last_component(magenta_path), last_component(yellow_path),
      last_component(black_path), options, buffer, master_cap, &n);
  if (rc == TESSEL_OK) rc = stage_file(&files[0], buffer, n);
  for (int plate = 0; plate < 4 && rc == TESSEL_OK; ++plate) {
    rc = tessel_eps_document_write_dcs_plate_bytes_with_options(d, binary, plate, options, buffer, plate_cap, &n);
    // Position 0 is the master, so plate 0 goes to entry 1 and black to entry 4.
    if (rc == TESSEL_OK) rc = stage_file(&files[plate + 1], buffer, n);
  }
  tessel_format_free(buffer);
  // Stops at the first rename that fails, after which the remaining temporaries are removed.
  for (int i = 0; i < 5 && rc == TESSEL_OK; ++i)
    if (::rename(files[i].temporary.c_str(), files[i].path.c_str()) != 0) rc = TESSEL_ERROR_IO;
    else files[i].temporary.clear();
  if (rc != TESSEL_OK) discard();
  return rc;
}

int tessel_eps_document_write_dcs_files(const TesselImageDocument* d, int binary, const char* master_path,
                                        const char* cyan_path, const char* magenta_path, const char* yellow_path,
                                        const char* black_path) {
  return tessel_eps_document_write_dcs_files_with_options(d, binary, master_path, cyan_path, magenta_path,
                                                          yellow_path, black_path, nullptr);
}

// ---------------------------------------------------------------------------
// Preview

namespace {

// The grey plane a one-bit preview is diffused from; owned by the caller.
int preview_grey_plane(const TesselImageDocument* d, int32_t rows, int32_t cols, TesselVMArray** out) {
  *out = nullptr;
  switch (d->mode) {
    case TESSEL_MODE_HALFTONE: {
      // Looks for the smallest reduction factor from 1 to 15 that brings at least one side down to
      // the preview size, with 16 if none does. For 1200 rows by 900 columns and a 100 by 100
      // preview it is 9, since 900 / 9 is 100.
      int32_t f = 16;
      for (int32_t k = 1; k <= 15; ++k)
        if (k >= d->rows || k >= d->cols || d->rows / k <= rows || d->cols / k <= cols) {
          f = k;
          break;
        }
      return tessel_dehalftone_to_monochrome_plane(d, f, out);
    }
    case TESSEL_MODE_MONOCHROME:
    case TESSEL_MODE_MULTICHANNEL: {
      // A copy and not the document's own plane, because the caller frees whatever it gets.
      TesselVMArray* copy = nullptr;
      const TesselVMArray* src = d->channel_arrays[0];
      int rc = tessel_vmarray_create(src->rows, src->row_bytes, 1, &copy);
      if (rc == TESSEL_OK) rc = tessel_vmarray_copy_all_u8(src, copy);
      if (rc != TESSEL_OK) {
        tessel_vmarray_free(copy);
        return rc;
      }
      *out = copy;
      return TESSEL_OK;
    }
    case TESSEL_MODE_INDEXED: return tessel_map_indexed_plane_to_monochrome(d, out);
    case TESSEL_MODE_RGB: return tessel_composite_to_monochrome(d, out);
    case TESSEL_MODE_CMYK: {
      TesselVMArray* grey = nullptr;
      int rc = tessel_vmarray_create(d->rows, d->cols, 1, &grey);
      if (rc == TESSEL_OK)
        rc = tessel_cmyk_to_gray_u8(tessel_vmarray_plane8(d->channel_arrays[0]),
                                    tessel_vmarray_plane8(d->channel_arrays[1]),
                                    tessel_vmarray_plane8(d->channel_arrays[2]),
                                    tessel_vmarray_plane8(d->channel_arrays[3]), tessel_vmarray_plane8(grey), 0);
      if (rc != TESSEL_OK) {
        tessel_vmarray_free(grey);
        return rc;
      }
      *out = grey;
      return TESSEL_OK;
    }
    default: return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  }
}

}  // namespace

// Makes a document of the wanted depth for the preview picture. out_owned tells whether the caller
// has to free it: 0 means that the result is the source document itself, which must be neither
// freed nor changed.
int tessel_eps_make_preview_document(const TesselImageDocument* d, int32_t depth, int32_t rows, int32_t cols,
                                     TesselImageDocument** out, int* out_owned) {
  if (!out || !out_owned) return TESSEL_ERROR_INVALID_ARGUMENT;
  *out = nullptr;
  *out_owned = 0;
  if (!d || rows < 1 || rows > 32767 || cols < 1 || cols > 32767 || !tessel_image_document_valid_size(d) ||
      (depth != 1 && depth != 8))
    return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  if (depth == 8) {
    // An 8-bit preview is not enlarged, so a picture that already fits is used directly. CMYK is
    // excluded, as it has to be converted to RGB on a clone.
    if (rows >= d->rows && cols >= d->cols && d->mode != TESSEL_MODE_CMYK) {
      if (!tessel_pict_document_can_write_with_depth(d, 8)) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
      *out = const_cast<TesselImageDocument*>(d);
      return TESSEL_OK;
    }
    if (d->mode == TESSEL_MODE_HALFTONE || (d->mode > TESSEL_MODE_CMYK && d->mode != TESSEL_MODE_MULTICHANNEL))
      return TESSEL_ERROR_UNSUPPORTED_FORMAT;
    TesselImageDocument* clone = nullptr;
    int rc = tessel_image_document_clone(d, &clone);
    if (rc != TESSEL_OK) return rc;
    if (clone->style.resolution > (72u << 16)) clone->style.resolution = 72u << 16;
    // Each side is limited on its own: 1200 by 50 in a 100 by 100 box becomes 100 by 50. The work
    // is done on the clone, so the source stays untouched.
    rc = tessel_image_document_resize(clone, std::min(rows, d->rows), std::min(cols, d->cols), 0);
    // Done after the resize, so only the reduced number of pixels is converted.
    if (rc == TESSEL_OK && clone->mode == TESSEL_MODE_CMYK) rc = tessel_image_document_convert_to_rgb(clone);
    if (rc == TESSEL_OK && !tessel_pict_document_can_write_with_depth(clone, 8)) rc = TESSEL_ERROR_UNSUPPORTED_FORMAT;
    if (rc != TESSEL_OK) {
      tessel_image_document_free(clone);
      return rc;
    }
    *out = clone;
    *out_owned = 1;
    return TESSEL_OK;
  }
  TesselVMArray* bits = nullptr;
  // A bitmap of exactly the wanted size is copied bit for bit, as going through grey and dithering
  // would change its pattern.
  if (d->mode == TESSEL_MODE_HALFTONE && d->rows == rows && d->cols == cols) {
    int rc = tessel_vmarray_create(rows, d->channel_arrays[0]->row_bytes, 1, &bits);
    if (rc == TESSEL_OK) rc = tessel_vmarray_copy_all_u8(d->channel_arrays[0], bits);
    if (rc != TESSEL_OK) {
      tessel_vmarray_free(bits);
      return rc;
    }
  } else {
    TesselVMArray* grey = nullptr;
    int rc = preview_grey_plane(d, rows, cols, &grey);
    // The grey plane is diffused to exactly the requested rows and columns, unlike the 8-bit case,
    // which keeps a smaller picture's size.
    if (rc == TESSEL_OK) rc = tessel_diffusion_monochrome_plane_to_halftone(grey, rows, cols, &bits);
    tessel_vmarray_free(grey);
    if (rc != TESSEL_OK) return rc;
  }
  TesselImageDocument* preview = nullptr;
  int rc = tessel_image_document_create(rows, cols, 1, 1, TESSEL_MODE_HALFTONE, &preview);
  if (rc == TESSEL_OK) rc = tessel_vmarray_copy_all_u8(bits, preview->channel_arrays[0]);
  tessel_vmarray_free(bits);
  if (rc == TESSEL_OK && !tessel_pict_document_can_write_with_depth(preview, 1)) rc = TESSEL_ERROR_UNSUPPORTED_FORMAT;
  if (rc != TESSEL_OK) {
    tessel_image_document_free(preview);
    return rc;
  }
  *out = preview;
  *out_owned = 1;
  return TESSEL_OK;
}

// Builds the whole preview just to measure it and then discards it; the write function builds it
// again, so both calls need the same depth and size. Zero means that no preview can be made.
uint64_t tessel_eps_preview_resource_fork_max_encoded_length(const TesselImageDocument* d, int32_t depth, int32_t rows,
                                                             int32_t cols) {
  TesselImageDocument* preview = nullptr;
  int owned = 0;
  if (tessel_eps_make_preview_document(d, depth, rows, cols, &preview, &owned) != TESSEL_OK) return 0;
  const uint64_t n = tessel_pict_document_max_encoded_length_with_depth(preview, depth, 0);
  if (owned) tessel_image_document_free(preview);
  return n ? tessel_single_resource_fork_max_encoded_length(n) : 0;
}

int tessel_eps_document_write_preview_resource_fork_bytes(const TesselImageDocument* d, int32_t depth, int32_t rows,
                                                          int32_t cols, uint8_t* out, uint64_t capacity,
                                                          uint64_t* written) {
  if (written) *written = 0;
  if (!written) return TESSEL_ERROR_INVALID_ARGUMENT;
  TesselImageDocument* preview = nullptr;
  int owned = 0;
  int rc = tessel_eps_make_preview_document(d, depth, rows, cols, &preview, &owned);
  if (rc != TESSEL_OK) return rc;
  const uint64_t n = tessel_pict_document_max_encoded_length_with_depth(preview, depth, 0);
  std::vector<uint8_t> picture;
  // The capacity is compared with the bound of the finished fork, not of the picture alone,
  // because the fork adds its own structure around it.
  if (n == 0) rc = TESSEL_ERROR_UNSUPPORTED_FORMAT;
  else if (!out || capacity < tessel_single_resource_fork_max_encoded_length(n)) rc = TESSEL_ERROR_INVALID_ARGUMENT;
  uint64_t m = 0;
  if (rc == TESSEL_OK) {
    picture.resize(n);
    rc = tessel_pict_document_write_bytes_with_depth(preview, depth, 0, picture.data(), n, &m);
  }
  // The preview can go as soon as the picture is encoded, since the last step reads only the
  // vector.
  if (owned) tessel_image_document_free(preview);
  if (rc != TESSEL_OK) return rc;
  // Wraps the encoded picture as a single PICT resource with number 256, using the length m
  // actually written and not the larger bound n.
  return tessel_write_single_resource_fork_bytes(tessel_four_cc('P', 'I', 'C', 'T'), 256, 0, picture.data(), m, out,
                                                 capacity, written);
}
