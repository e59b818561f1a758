var doc = app.activeDocument;
var t = doc.textFrames.add();
t.contents = 'Caf\u00e9 <&>';
t.position = [100, 200];
t.textRange.characterAttributes.size = 36;
var first = doc.textFrames[0];
[doc.textFrames.length, first.contents, t.typename, t.textRange.characterAttributes.size,
 app.textFonts.length > 0, typeof app.textFonts[0].family].join('|');
