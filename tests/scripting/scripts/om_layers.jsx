var doc = app.activeDocument;
var names = [];
for (var i = 0; i < doc.layers.length; i++) names.push(doc.layers[i].name);
var before = doc.activeLayer.name;
var l = doc.layers.add();
l.name = 'Added';
doc.layers.getByName('Back').visible = false;
[names.join('/'), before, doc.layers.length, doc.layers[0].name, app.documents.length,
 doc.artboards[0].artboardRect.join(' '), doc.layers.getByName('Back').pathItems.length].join('|');
