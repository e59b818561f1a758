// Draws a grid of squares on the active document's current layer.
//@param columns 6
//@param rows 4
//@param size 40
var doc = app.activeDocument;
var columns = 6, rows = 4, size = 40, gap = 10;
for (var r = 0; r < rows; r++) {
  for (var c = 0; c < columns; c++) {
    var top = -(r * (size + gap)), left = c * (size + gap);
    var square = doc.pathItems.rectangle(top, left, size, size);
    square.filled = true;
    square.stroked = false;
  }
}
