AI.item(app.activeDocument.getElementById('r1')).translate(10, 0);
$.writeln('moved');
throw new Error('Nothing selected — select one or more objects first.');
