// Tavelle's script image tracer.
//
// Straight 8-bit RGBA pixels in, SVG text in pixel coordinates out:
//   1. optional box blur;
//   2. colour reduction: "color" clusters the colours (farthest-point seeds,
//      then a few k-means rounds over a sample), "gray" clusters grey
//      levels, "bw" splits at mid grey; pixels with alpha below 128 are
//      background and belong to no layer;
//   3. layers are stacked largest first, and each layer covers its own
//      pixels and those of every layer above it, so neighbours overlap
//      rather than leave seams; per layer, the pixel-edge boundary of that
//      area is collected and linked into closed loops (each boundary edge
//      used once, so the even-odd fill of the loops is exactly the area);
//   4. loops shorter than `pathomit` pixel edges are dropped, straight runs
//      are simplified to within `ltres` pixels, and corners that a curve can
//      round off by at most `qtres` pixels become quadratic curves;
//   5. one path per layer, largest layer first.
//
// Runs in a bare script context: no DOM, no atob, nothing but the language.
var ImageTracer = (function () {
  'use strict';

  var B64 = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
  var B64_INDEX = (function () {
    var t = new Int16Array(256);
    for (var i = 0; i < 256; i++) t[i] = -1;
    for (var j = 0; j < 64; j++) t[B64.charCodeAt(j)] = j;
    return t;
  })();

  // Standard base64; characters outside the alphabet are skipped and
  // decoding stops at the first '='.
  function decodeBase64(text) {
    var out = new Uint8Array(Math.floor(text.length * 3 / 4) + 3);
    var n = 0, acc = 0, bits = 0;
    for (var i = 0; i < text.length; i++) {
      var c = text.charCodeAt(i);
      if (c === 61) break;
      var v = c < 256 ? B64_INDEX[c] : -1;
      if (v < 0) continue;
      acc = ((acc << 6) | v) & 0xFFFFFF;
      bits += 6;
      if (bits >= 8) {
        bits -= 8;
        out[n++] = (acc >> bits) & 0xFF;
      }
    }
    return out.subarray(0, n);
  }

  function clampInt(v, lo, hi, fallback) {
    v = Number(v);
    if (!isFinite(v)) return fallback;
    v = Math.round(v);
    return v < lo ? lo : v > hi ? hi : v;
  }

  function clampNum(v, lo, hi, fallback) {
    v = Number(v);
    if (!isFinite(v)) return fallback;
    return v < lo ? lo : v > hi ? hi : v;
  }

  // ---------------------------------------------------------------------
  // Blur: separable box blur of radius r, edges clamped.

  function boxBlur(px, w, h, r) {
    if (r < 1) return px;
    var tmp = new Float32Array(w * h * 4);
    var out = new Uint8Array(w * h * 4);
    var span = 2 * r + 1;
    var x, y, c, k, xx, yy, sum;
    for (y = 0; y < h; y++) {
      for (c = 0; c < 4; c++) {
        sum = 0;
        for (k = -r; k <= r; k++) {
          xx = k < 0 ? 0 : k >= w ? w - 1 : k;
          sum += px[(y * w + xx) * 4 + c];
        }
        for (x = 0; x < w; x++) {
          tmp[(y * w + x) * 4 + c] = sum / span;
          var add = x + r + 1, sub = x - r;
          add = add >= w ? w - 1 : add;
          sub = sub < 0 ? 0 : sub;
          sum += px[(y * w + add) * 4 + c] - px[(y * w + sub) * 4 + c];
        }
      }
    }
    for (x = 0; x < w; x++) {
      for (c = 0; c < 4; c++) {
        sum = 0;
        for (k = -r; k <= r; k++) {
          yy = k < 0 ? 0 : k >= h ? h - 1 : k;
          sum += tmp[(yy * w + x) * 4 + c];
        }
        for (y = 0; y < h; y++) {
          out[(y * w + x) * 4 + c] = Math.round(sum / span);
          var add2 = y + r + 1, sub2 = y - r;
          add2 = add2 >= h ? h - 1 : add2;
          sub2 = sub2 < 0 ? 0 : sub2;
          sum += tmp[(add2 * w + x) * 4 + c] - tmp[(sub2 * w + x) * 4 + c];
        }
      }
    }
    return out;
  }

  // ---------------------------------------------------------------------
  // Colour reduction.

  function dist2(a, b) {
    var dr = a[0] - b[0], dg = a[1] - b[1], db = a[2] - b[2];
    return dr * dr + dg * dg + db * db;
  }

  // k colours for the samples: farthest-point seeds (so k distinct colours
  // of flat art are found exactly), then k-means rounds.
  function clusterColours(samples, k) {
    var centres = [];
    if (samples.length === 0) return centres;
    centres.push(samples[0].slice());
    var best = new Float64Array(samples.length);
    for (var i = 0; i < samples.length; i++) best[i] = dist2(samples[i], centres[0]);
    while (centres.length < k) {
      var far = -1, farD = 0;
      for (i = 0; i < samples.length; i++) {
        if (best[i] > farD) { farD = best[i]; far = i; }
      }
      if (far < 0) break;  // fewer distinct colours than asked for
      var c = samples[far].slice();
      centres.push(c);
      for (i = 0; i < samples.length; i++) {
        var d = dist2(samples[i], c);
        if (d < best[i]) best[i] = d;
      }
    }
    for (var round = 0; round < 6; round++) {
      var sums = [];
      for (var j = 0; j < centres.length; j++) sums.push([0, 0, 0, 0]);
      for (i = 0; i < samples.length; i++) {
        var s = samples[i], bj = 0, bd = Infinity;
        for (j = 0; j < centres.length; j++) {
          var dd = dist2(s, centres[j]);
          if (dd < bd) { bd = dd; bj = j; }
        }
        var acc = sums[bj];
        acc[0] += s[0]; acc[1] += s[1]; acc[2] += s[2]; acc[3]++;
      }
      var moved = false;
      for (j = 0; j < centres.length; j++) {
        if (sums[j][3] === 0) continue;
        var nc = [sums[j][0] / sums[j][3], sums[j][1] / sums[j][3], sums[j][2] / sums[j][3]];
        if (dist2(nc, centres[j]) > 0.01) moved = true;
        centres[j] = nc;
      }
      if (!moved) break;
    }
    return centres;
  }

  // Labels per pixel (-1 background) and the layers' colours.
  function reduceColours(px, w, h, opts) {
    var n = w * h;
    var labels = new Int32Array(n);
    var palette = [];
    var i, p;
    if (opts.mode === 'bw') {
      palette = [[255, 255, 255], [0, 0, 0]];
      for (i = 0; i < n; i++) {
        p = i * 4;
        if (px[p + 3] < 128) { labels[i] = -1; continue; }
        var lum = 0.2126 * px[p] + 0.7152 * px[p + 1] + 0.0722 * px[p + 2];
        labels[i] = lum < 128 ? 1 : 0;
      }
      return { labels: labels, palette: palette };
    }
    var gray = opts.mode === 'gray';
    var value = function (p) {
      if (!gray) return [px[p], px[p + 1], px[p + 2]];
      var l = Math.round(0.2126 * px[p] + 0.7152 * px[p + 1] + 0.0722 * px[p + 2]);
      return [l, l, l];
    };
    // A bounded sample keeps clustering cheap on large pictures.
    var opaque = 0;
    for (i = 0; i < n; i++) if (px[i * 4 + 3] >= 128) opaque++;
    var step = Math.max(1, Math.floor(opaque / 20000));
    var samples = [], seen = 0;
    for (i = 0; i < n; i++) {
      p = i * 4;
      if (px[p + 3] < 128) continue;
      if (seen++ % step === 0) samples.push(value(p));
    }
    var centres = clusterColours(samples, opts.colors);
    var lastKey = -1, lastLabel = -1;
    for (i = 0; i < n; i++) {
      p = i * 4;
      if (px[p + 3] < 128) { labels[i] = -1; continue; }
      var key = (px[p] << 16) | (px[p + 1] << 8) | px[p + 2];
      if (key === lastKey) { labels[i] = lastLabel; continue; }
      var v = value(p), bj = 0, bd = Infinity;
      for (var j = 0; j < centres.length; j++) {
        var d = dist2(v, centres[j]);
        if (d < bd) { bd = d; bj = j; }
      }
      labels[i] = bj;
      lastKey = key;
      lastLabel = bj;
    }
    // Each layer takes the mean colour of its own pixels.
    var sums = [];
    for (var c = 0; c < centres.length; c++) sums.push([0, 0, 0, 0]);
    for (i = 0; i < n; i++) {
      if (labels[i] < 0) continue;
      var s = sums[labels[i]];
      p = i * 4;
      if (gray) {
        var g = Math.round(0.2126 * px[p] + 0.7152 * px[p + 1] + 0.0722 * px[p + 2]);
        s[0] += g; s[1] += g; s[2] += g;
      } else {
        s[0] += px[p]; s[1] += px[p + 1]; s[2] += px[p + 2];
      }
      s[3]++;
    }
    for (c = 0; c < centres.length; c++) {
      var cnt = sums[c][3] || 1;
      palette.push([Math.round(sums[c][0] / cnt), Math.round(sums[c][1] / cnt), Math.round(sums[c][2] / cnt)]);
    }
    return { labels: labels, palette: palette };
  }

  // ---------------------------------------------------------------------
  // Boundaries: directed pixel edges, clockwise around each pixel of the
  // layer's area (y down), kept where the neighbour lies outside it. A pixel
  // belongs to the area of layer `layer` when its label's stacking rank is
  // at least `layer`.

  function layerLoops(labels, rank, w, h, layer, head, touched) {
    var n = w * h;
    var area = new Uint8Array(n);
    for (var q = 0; q < n; q++) {
      var lq = labels[q];
      area[q] = lq >= 0 && rank[lq] >= layer ? 1 : 0;
    }
    var ex = [], ey = [], dir = [];  // start vertex and direction 0 right, 1 down, 2 left, 3 up
    var x, y, i;
    for (y = 0; y < h; y++) {
      var row = y * w;
      for (x = 0; x < w; x++) {
        i = row + x;
        if (!area[i]) continue;
        if (y === 0 || !area[i - w]) { ex.push(x); ey.push(y); dir.push(0); }
        if (x === w - 1 || !area[i + 1]) { ex.push(x + 1); ey.push(y); dir.push(1); }
        if (y === h - 1 || !area[i + w]) { ex.push(x + 1); ey.push(y + 1); dir.push(2); }
        if (x === 0 || !area[i - 1]) { ex.push(x); ey.push(y + 1); dir.push(3); }
      }
    }
    var m = ex.length;
    if (m === 0) return [];
    // Edges by start vertex: at most two leave one vertex (a saddle).
    var next = new Int32Array(m);
    var W1 = w + 1;
    for (i = 0; i < m; i++) {
      var key = ey[i] * W1 + ex[i];
      if (head[key] === -1) touched.push(key);
      next[i] = head[key];
      head[key] = i;
    }
    var used = new Uint8Array(m);
    var DX = [1, 0, -1, 0], DY = [0, 1, 0, -1];
    var loops = [];
    for (var s = 0; s < m; s++) {
      if (used[s]) continue;
      var pts = [];
      var e = s, edges = 0;
      var sx = ex[s], sy = ey[s];
      for (;;) {
        used[e] = 1;
        edges++;
        var d = dir[e];
        var px = ex[e] + DX[d], py = ey[e] + DY[d];
        if (pts.length === 0 || dir[e] !== pts[pts.length - 1][2]) pts.push([ex[e], ey[e], d]);
        if (px === sx && py === sy) break;
        // Prefer the right turn at a saddle so diagonal neighbours stay
        // apart; any unused edge keeps the even-odd area right.
        var k = head[py * W1 + px], pick = -1;
        while (k !== -1) {
          if (!used[k]) {
            if (pick === -1 || dir[k] === (d + 1) % 4) pick = k;
          }
          k = next[k];
        }
        if (pick === -1) break;  // cannot happen for a closed boundary
        e = pick;
      }
      if (pts.length > 1 && pts[0][2] === pts[pts.length - 1][2]) pts.shift();
      loops.push({ points: pts, edges: edges });
    }
    for (i = 0; i < touched.length; i++) head[touched[i]] = -1;
    touched.length = 0;
    return loops;
  }

  // ---------------------------------------------------------------------
  // Simplification of a closed polygon to within `tol` (Douglas-Peucker,
  // split at the point farthest from the first).

  function segDist(p, a, b) {
    var dx = b[0] - a[0], dy = b[1] - a[1];
    var len2 = dx * dx + dy * dy;
    if (len2 === 0) return Math.hypot(p[0] - a[0], p[1] - a[1]);
    var t = ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / len2;
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    return Math.hypot(p[0] - a[0] - t * dx, p[1] - a[1] - t * dy);
  }

  function dpRange(pts, i0, i1, tol, keep) {
    var stack = [[i0, i1]];
    while (stack.length) {
      var r = stack.pop(), a = r[0], b = r[1];
      if (b - a < 2) continue;
      var far = -1, farD = tol;
      for (var i = a + 1; i < b; i++) {
        var d = segDist(pts[i], pts[a], pts[b % pts.length]);
        if (d > farD) { farD = d; far = i; }
      }
      if (far >= 0) {
        keep[far] = 1;
        stack.push([a, far], [far, b]);
      }
    }
  }

  function simplifyClosed(pts, tol) {
    var n = pts.length;
    if (n <= 4 || tol <= 0) return pts;
    var far = 0, farD = -1;
    for (var i = 1; i < n; i++) {
      var d = Math.hypot(pts[i][0] - pts[0][0], pts[i][1] - pts[0][1]);
      if (d > farD) { farD = d; far = i; }
    }
    var keep = new Uint8Array(n);
    keep[0] = 1;
    keep[far] = 1;
    dpRange(pts, 0, far, tol, keep);
    dpRange(pts, far, n, tol, keep);
    var out = [];
    for (i = 0; i < n; i++) if (keep[i]) out.push(pts[i]);
    return out.length >= 3 ? out : pts;
  }

  // ---------------------------------------------------------------------
  // Path text.

  function fmt(v) {
    var r = Math.round(v * 1000) / 1000;
    return String(r === 0 ? 0 : r);
  }

  function loopPath(pts, qtres) {
    var n = pts.length;
    var smooth = new Uint8Array(n);
    var i;
    for (i = 0; i < n; i++) {
      var a = pts[(i + n - 1) % n], v = pts[i], b = pts[(i + 1) % n];
      // A quadratic through the two edge midpoints with the corner as its
      // control point misses the corner by a quarter of the distance from
      // the corner to the midpoints' chord.
      var mx = (a[0] + 2 * v[0] + b[0]) / 4, my = (a[1] + 2 * v[1] + b[1]) / 4;
      smooth[i] = Math.hypot(mx - v[0], my - v[1]) <= qtres ? 1 : 0;
    }
    var mid = function (p, q) { return [(p[0] + q[0]) / 2, (p[1] + q[1]) / 2]; };
    var d, first;
    if (smooth[0]) {
      var s = mid(pts[n - 1], pts[0]);
      d = 'M ' + fmt(s[0]) + ' ' + fmt(s[1]);
      first = 0;
    } else {
      d = 'M ' + fmt(pts[0][0]) + ' ' + fmt(pts[0][1]);
      first = 1;
    }
    var atMid = smooth[0] === 1;
    for (i = first; i < n; i++) {
      var p = pts[i], m = mid(p, pts[(i + 1) % n]);
      if (smooth[i]) {
        if (!atMid) {
          var pm = mid(pts[i - 1], p);
          d += ' L ' + fmt(pm[0]) + ' ' + fmt(pm[1]);
        }
        d += ' Q ' + fmt(p[0]) + ' ' + fmt(p[1]) + ' ' + fmt(m[0]) + ' ' + fmt(m[1]);
        atMid = true;
      } else {
        d += ' L ' + fmt(p[0]) + ' ' + fmt(p[1]);
        atMid = false;
      }
    }
    return d + ' Z';
  }

  function hex2(v) {
    var s = Math.max(0, Math.min(255, Math.round(v))).toString(16);
    return s.length < 2 ? '0' + s : s;
  }

  // ---------------------------------------------------------------------

  function normaliseOptions(o) {
    o = o || {};
    var mode = o.mode === 'bw' || o.mode === 'gray' ? o.mode : 'color';
    return {
      mode: mode,
      colors: clampInt(o.colors, 1, 256, 16),
      ltres: clampNum(o.ltres, 0, 100, 1),
      qtres: clampNum(o.qtres, 0, 100, 1),
      pathomit: clampInt(o.pathomit, 0, 1e9, 8),
      blur: clampInt(o.blur, 0, 32, 0)
    };
  }

  function traceRGBA(px, w, h, options) {
    var opts = normaliseOptions(options);
    w = Math.floor(w);
    h = Math.floor(h);
    if (!(w >= 1 && h >= 1)) throw new Error('image size must be positive');
    if (px.length < w * h * 4) throw new Error('pixel data shorter than ' + w + 'x' + h);
    px = boxBlur(px, w, h, opts.blur);
    var reduced = reduceColours(px, w, h, opts);
    var labels = reduced.labels, palette = reduced.palette;

    var counts = new Float64Array(palette.length);
    for (var i = 0; i < labels.length; i++) if (labels[i] >= 0) counts[labels[i]]++;
    var order = [];
    for (i = 0; i < palette.length; i++) if (counts[i] > 0) order.push(i);
    order.sort(function (a, b) { return counts[b] - counts[a] || a - b; });
    var rank = new Int32Array(palette.length);
    for (i = 0; i < palette.length; i++) rank[i] = -1;
    for (i = 0; i < order.length; i++) rank[order[i]] = i;

    var head = new Int32Array((w + 1) * (h + 1));
    for (i = 0; i < head.length; i++) head[i] = -1;
    var touched = [];
    var out = ['<svg xmlns="http://www.w3.org/2000/svg" version="1.1" width="' + w + '" height="' + h +
               '" viewBox="0 0 ' + w + ' ' + h + '">'];
    for (var li = 0; li < order.length; li++) {
      var layer = order[li];
      var loops = layerLoops(labels, rank, w, h, li, head, touched);
      var parts = [];
      for (var k = 0; k < loops.length; k++) {
        if (loops[k].edges < opts.pathomit) continue;
        var pts = simplifyClosed(loops[k].points, opts.ltres);
        parts.push(loopPath(pts, opts.qtres));
      }
      if (parts.length === 0) continue;
      var c = palette[layer];
      out.push('<path fill="#' + hex2(c[0]) + hex2(c[1]) + hex2(c[2]) + '" fill-rule="evenodd" d="' +
               parts.join(' ') + '"/>');
    }
    out.push('</svg>');
    return out.join('\n');
  }

  return {
    decodeBase64: decodeBase64,
    traceRGBA: traceRGBA,
    normaliseOptions: normaliseOptions
  };
})();
