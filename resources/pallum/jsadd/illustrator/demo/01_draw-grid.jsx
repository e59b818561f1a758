// Draw Grid
// Draws a grid of filled squares on the current layer.
// @param columns | Columns | integer | 6 | 1..50
// @param rows | Rows | integer | 4 | 1..50
// @param size | Square size | number | 40 | 1..1000
// @param gap | Gap | number | 10 | 0..1000
// @param color | Fill colour (RRGGBB) | string | 4A90E2
#target illustrator
var doc = app.activeDocument;
function param(key, fallback) {
  return (typeof NORV_PARAMS !== 'undefined' && NORV_PARAMS[key] != null) ? NORV_PARAMS[key] : fallback;
}
var columns = Math.max(1, Math.round(param('columns', 6)));
var rows = Math.max(1, Math.round(param('rows', 4)));
var size = param('size', 40), gap = param('gap', 10);
var hex = String(param('color', '4A90E2')).replace(/^#/, '');
var fill = new RGBColor();
fill.red = parseInt(hex.substr(0, 2), 16) || 0;
fill.green = parseInt(hex.substr(2, 2), 16) || 0;
fill.blue = parseInt(hex.substr(4, 2), 16) || 0;
var bounds = doc.artboards[0].artboardRect;  // left, top, right, bottom
var left0 = bounds[0] + gap, top0 = bounds[1] + gap;
for (var r = 0; r < rows; r++) {
  for (var c = 0; c < columns; c++) {
    var square = doc.pathItems.rectangle(top0 + r * (size + gap), left0 + c * (size + gap), size, size);
    square.filled = true;
    square.fillColor = fill;
    square.stroked = false;
  }
}
app.redraw();
$.writeln('Drew ' + (rows * columns) + ' squares.');
