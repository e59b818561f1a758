app.activeDocument.pathItems.rectangle(0, 0, 1, 1);
while (true) {}
