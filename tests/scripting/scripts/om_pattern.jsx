var p = new Pattern(); p.tile = 'checker'; p.color = '#336699'; p.background = '#ffffff'; p.size = 8;
var pc = new PatternColor(); pc.pattern = p; pc.rotation = 45; pc.scaleFactor = 200;
AI.item(app.activeDocument.getElementById('r1')).fillColor = pc;
AI.item(app.activeDocument.getElementById('r1'))._el.getAttribute('fill').indexOf('url(#') === 0;
