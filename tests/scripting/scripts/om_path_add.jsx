var p = app.activeDocument.pathItems.add();
p.setEntirePath([[0, 0], [100, 0], [50, 80]]);
p.closed = true;
p.filled = true;
p.stroked = true;
p.strokeWidth = 2;
[p.closed, p.pathPoints.length, app.activeDocument.pathItems.length].join(',');
