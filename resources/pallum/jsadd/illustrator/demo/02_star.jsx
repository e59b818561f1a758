// Star
// Adds a star in the middle of the first artboard.
// @param points | Points | integer | 5 | 3..40
// @param radius | Outer radius | number | 80 | 1..5000
// @param inner | Inner radius | number | 32 | 1..5000
// @param color | Fill colour (RRGGBB) | string | F5A623
#target illustrator
var doc = app.activeDocument;
function param(key, fallback) {
  return (typeof NORV_PARAMS !== 'undefined' && NORV_PARAMS[key] != null) ? NORV_PARAMS[key] : fallback;
}
var bounds = doc.artboards[0].artboardRect;  // left, top, right, bottom
var cx = (bounds[0] + bounds[2]) / 2, cy = (bounds[1] + bounds[3]) / 2;
var star = doc.pathItems.star(cx, cy, param('radius', 80), param('inner', 32), param('points', 5));
var hex = String(param('color', 'F5A623')).replace(/^#/, '');
var fill = new RGBColor();
fill.red = parseInt(hex.substr(0, 2), 16) || 0;
fill.green = parseInt(hex.substr(2, 2), 16) || 0;
fill.blue = parseInt(hex.substr(4, 2), 16) || 0;
star.filled = true;
star.fillColor = fill;
star.stroked = false;
app.redraw();
$.writeln('Added a ' + param('points', 5) + '-pointed star.');
