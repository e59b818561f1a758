// Adds a five-pointed star in the middle of the first artboard.
var doc = app.activeDocument;
var bounds = doc.artboards[0].artboardRect;  // left, top, right, bottom
var cx = (bounds[0] + bounds[2]) / 2, cy = (bounds[1] + bounds[3]) / 2;
var star = doc.pathItems.star(cx, cy, 80, 32, 5);
star.filled = true;
star.stroked = false;
