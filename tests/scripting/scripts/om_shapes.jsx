#target illustrator
var doc = app.activeDocument;
var items = [doc.pathItems.rectangle(10, 20, 30, 40), doc.pathItems.ellipse(0, 0, 20, 10),
             doc.pathItems.roundedRectangle(5, 5, 10, 10, 2, 2), doc.pathItems.polygon(50, 50, 10, 6),
             doc.pathItems.star(100, 100, 20, 8, 5)];
var out = [];
for (var i = 0; i < items.length; i++) out.push(items[i].typename + ':' + items[i].geometricBounds.map(Math.round).join(' '));
app.redraw();
out.join(',');
