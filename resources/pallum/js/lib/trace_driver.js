// Entry point the editor calls after loading imagetracer.js:
//   NORV_TRACE.run(ImageTracer, width, height, base64Rgba, options)
// where options is {mode, colors, ltres, qtres, pathomit, blur}. Answers SVG
// text whose root is an svg element in pixel coordinates.
var NORV_TRACE = (function () {
  'use strict';
  function run(tracer, width, height, b64, options) {
    if (!tracer || typeof tracer.traceRGBA !== 'function') throw new Error('no image tracer loaded');
    if (typeof b64 !== 'string') throw new Error('pixels must be a base64 text');
    var w = Number(width), h = Number(height);
    if (!(w >= 1 && h >= 1) || Math.floor(w) !== w || Math.floor(h) !== h) {
      throw new Error('bad image size ' + width + 'x' + height);
    }
    var pixels = tracer.decodeBase64(b64);
    if (pixels.length < w * h * 4) throw new Error('pixel data shorter than ' + w + 'x' + h);
    return tracer.traceRGBA(pixels, w, h, options || {});
  }
  return { run: run };
})();
