var sel = app.activeDocument.selection;
if (sel.length === 0) throw new Error('Nothing selected');
var kinds = [];
for (var i = 0; i < sel.length; i++) { kinds.push(sel[i].typename); sel[i].opacity = 50; }
$.writeln(sel.length + ' selected');
kinds.join(',');
