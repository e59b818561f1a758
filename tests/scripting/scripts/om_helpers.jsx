#target illustrator
#targetengine main
var el = AI.create('rect', {x: 1, y: 2, width: 3, height: 4, fill: '#123456'});
AI._setAttr(el, 'stroke', '#000000');
var c = AI.cssToRGB('#0a0b0c');
var found = document.getElementById('t1');
$.writeln(AIConfig.coordinateSystem);
app.redraw();
[el.getAttribute('id') !== null, c.red, c.green, c.blue, found.textContent, found.tagName, typeof AI.canvas().clearSelection].join(',');
