// The illustration-program object model scripts are written against, built
// on the native scene object and the DOM shim: app, documents, layers,
// artboards, item collections, paint, text, matrices. Coordinates are the
// document's user units, origin top left, y growing downwards.
(function (global) {
  var S = global.__scene;
  var SHAPES = 'path rect circle ellipse line polyline polygon';
  var HIDDEN_PARENTS = { defs: 1, clipPath: 1, mask: 1, pattern: 1, symbol: 1, marker: 1, linearGradient: 1, radialGradient: 1, filter: 1 };

  global.AIConfig = { coordinateSystem: 'topdown' };

  // ---- helpers ----------------------------------------------------------
  function num(v, d) { var n = Number(v); return isFinite(n) ? n : d; }
  function fmt(n) { n = Math.round(n * 1000) / 1000; return String(n === 0 ? 0 : n); }
  function root() { return S.getElementById('svgcontent'); }
  function newId() { return S.nextId(); }
  function isLayer(h) {
    if (S.tag(h) !== 'g' || S.parent(h) !== root()) return false;
    var c = S.children(h);
    for (var i = 0; i < c.length; i++) if (S.tag(c[i]) === 'title') return true;
    return false;
  }
  function layerHandles() {
    var out = [], c = S.children(root());
    for (var i = 0; i < c.length; i++) if (isLayer(c[i]) && S.getAttr(c[i], 'id') !== 'norv_guides_layer') out.push(c[i]);
    return out;
  }
  function targetLayer() {
    var l = S.currentLayer();
    if (l) return l;
    var ls = layerHandles();
    return ls.length ? ls[ls.length - 1] : root();
  }
  function visibleItem(h) {
    for (var p = S.parent(h); p; p = S.parent(p)) {
      if (HIDDEN_PARENTS[S.tag(p)]) return false;
      if (p === root()) return true;
    }
    return true;
  }
  function mat(m) { return { a: m[0], b: m[1], c: m[2], d: m[3], e: m[4], f: m[5] }; }
  function mmul(p, q) {
    return { a: p.a * q.a + p.c * q.b, b: p.b * q.a + p.d * q.b, c: p.a * q.c + p.c * q.d, d: p.b * q.c + p.d * q.d,
             e: p.a * q.e + p.c * q.f + p.e, f: p.b * q.e + p.d * q.f + p.f };
  }
  function minv(m) {
    var det = m.a * m.d - m.b * m.c;
    if (Math.abs(det) < 1e-12) return { a: 1, b: 0, c: 0, d: 1, e: 0, f: 0 };
    return { a: m.d / det, b: -m.b / det, c: -m.c / det, d: m.a / det,
             e: (m.c * m.f - m.d * m.e) / det, f: (m.b * m.e - m.a * m.f) / det };
  }
  function apply(m, x, y) { return [m.a * x + m.c * y + m.e, m.b * x + m.d * y + m.f]; }
  function ownMatrix(h) {
    var p = S.parent(h);
    var full = mat(S.matrix(h));
    return p ? mmul(minv(mat(S.matrix(p))), full) : full;
  }
  function setOwnMatrix(h, m) {
    S.setAttr(h, 'transform', 'matrix(' + [m.a, m.b, m.c, m.d, m.e, m.f].map(fmt).join(' ') + ')');
  }
  // Bounds in document space: [left, top, right, bottom].
  function worldBounds(h) {
    var b = S.bbox(h);
    if (b[2] === 0 && b[3] === 0 && b[0] === 0 && b[1] === 0) return [0, 0, 0, 0];
    var m = mat(S.matrix(h));
    var pts = [apply(m, b[0], b[1]), apply(m, b[0] + b[2], b[1]), apply(m, b[0], b[1] + b[3]), apply(m, b[0] + b[2], b[1] + b[3])];
    var l = Infinity, t = Infinity, r = -Infinity, bo = -Infinity;
    for (var i = 0; i < 4; i++) { l = Math.min(l, pts[i][0]); r = Math.max(r, pts[i][0]); t = Math.min(t, pts[i][1]); bo = Math.max(bo, pts[i][1]); }
    return [l, t, r, bo];
  }
  // Applies the document-space matrix t to the item (about nothing: t is absolute).
  function transformWorld(h, t) {
    var p = S.parent(h);
    var pm = p ? mat(S.matrix(p)) : { a: 1, b: 0, c: 0, d: 1, e: 0, f: 0 };
    // own' = pm^-1 * t * pm * own
    setOwnMatrix(h, mmul(mmul(mmul(minv(pm), t), pm), ownMatrix(h)));
  }
  function aboutCentre(h, m) {
    var b = worldBounds(h), cx = (b[0] + b[2]) / 2, cy = (b[1] + b[3]) / 2;
    return mmul(mmul({ a: 1, b: 0, c: 0, d: 1, e: cx, f: cy }, m), { a: 1, b: 0, c: 0, d: 1, e: -cx, f: -cy });
  }
  function hex2(n) { n = Math.max(0, Math.min(255, Math.round(num(n, 0)))); return (n < 16 ? '0' : '') + n.toString(16); }

  // ---- colours ----------------------------------------------------------
  function RGBColor() { this.red = 0; this.green = 0; this.blue = 0; this.typename = 'RGBColor'; }
  function CMYKColor() { this.cyan = 0; this.magenta = 0; this.yellow = 0; this.black = 0; this.typename = 'CMYKColor'; }
  function GrayColor() { this.gray = 0; this.typename = 'GrayColor'; }
  function NoColor() { this.typename = 'NoColor'; }
  function SpotColor() { this.tint = 100; this.spot = null; this.typename = 'SpotColor'; }
  function GradientStop() { this.rampPoint = 0; this.midPoint = 50; this.opacity = 100; this.color = new RGBColor(); this.typename = 'GradientStop'; }
  function GradientStops() { this._stops = []; this.length = 0; }
  GradientStops.prototype.add = function () { var s = new GradientStop(); this._stops.push(s); this[this._stops.length - 1] = s; this.length = this._stops.length; return s; };
  function Gradient() { this.type = global.GradientType.LINEAR; this.name = ''; this.gradientStops = new GradientStops(); this.typename = 'Gradient'; }
  function GradientColor() { this.gradient = null; this.angle = 0; this.origin = [0, 0]; this.length = 0; this.typename = 'GradientColor'; }
  function Pattern() { this.tile = ''; this.color = ''; this.background = ''; this.size = 0; this.repeat = ''; this.href = ''; this.width = 0; this.height = 0; this.name = ''; this.typename = 'Pattern'; }
  function PatternColor() { this.pattern = null; this.rotation = 0; this.scaleFactor = [100, 100]; this.typename = 'PatternColor'; }

  function colorText(c) {
    if (!c || c.typename === 'NoColor') return 'none';
    if (typeof c === 'string') return c;
    if (c.typename === 'RGBColor') return '#' + hex2(c.red) + hex2(c.green) + hex2(c.blue);
    if (c.typename === 'GrayColor') { var g = 255 - num(c.gray, 0) * 2.55; return '#' + hex2(g) + hex2(g) + hex2(g); }
    if (c.typename === 'CMYKColor') {
      var k = 1 - num(c.black, 0) / 100;
      return '#' + hex2(255 * (1 - num(c.cyan, 0) / 100) * k) + hex2(255 * (1 - num(c.magenta, 0) / 100) * k) + hex2(255 * (1 - num(c.yellow, 0) / 100) * k);
    }
    if (c.typename === 'SpotColor') return colorText(c.spot && c.spot.color);
    return 'none';
  }
  function cssToRGB(text) {
    var c = new RGBColor(), t = String(text || '').replace(/^\s+|\s+$/g, '').toLowerCase();
    var NAMED = { black: '000000', white: 'ffffff', red: 'ff0000', green: '008000', blue: '0000ff', yellow: 'ffff00',
                  orange: 'ffa500', purple: '800080', gray: '808080', grey: '808080', cyan: '00ffff', magenta: 'ff00ff' };
    if (NAMED[t]) t = '#' + NAMED[t];
    var m = /^#([0-9a-f]{3})$/.exec(t);
    if (m) t = '#' + m[1].charAt(0) + m[1].charAt(0) + m[1].charAt(1) + m[1].charAt(1) + m[1].charAt(2) + m[1].charAt(2);
    m = /^#([0-9a-f]{6})$/.exec(t);
    if (m) { c.red = parseInt(m[1].substr(0, 2), 16); c.green = parseInt(m[1].substr(2, 2), 16); c.blue = parseInt(m[1].substr(4, 2), 16); return c; }
    m = /^rgba?\(\s*([\d.]+)[\s,]+([\d.]+)[\s,]+([\d.]+)/.exec(t);
    if (m) { c.red = num(m[1], 0); c.green = num(m[2], 0); c.blue = num(m[3], 0); }
    return c;
  }
  function readColor(text) {
    if (text === null || text === undefined || text === '' || text === 'none') return new NoColor();
    return cssToRGB(text);
  }
  function gradientPaint(gc) {
    var g = gc.gradient || new Gradient(), stops = [];
    var list = g.gradientStops && g.gradientStops._stops ? g.gradientStops._stops : [];
    for (var i = 0; i < list.length; i++)
      stops.push({ offset: num(list[i].rampPoint, 0) / 100, color: colorText(list[i].color), opacity: num(list[i].opacity, 100) / 100 });
    var radial = g.type === global.GradientType.RADIAL;
    var id = S.gradientDef(JSON.stringify({ type: radial ? 'radial' : 'linear', angle: num(gc.angle, 0), stops: stops }));
    return id ? 'url(#' + id + ')' : null;
  }
  function defsHandle() {
    var c = S.children(root());
    for (var i = 0; i < c.length; i++) if (S.tag(c[i]) === 'defs') return c[i];
    var d = S.create('defs');
    S.insertBefore(root(), d, S.firstChild(root()));
    return d;
  }
  function patternPaint(pc) {
    var p = pc.pattern || new Pattern();
    var size = num(p.size, 0) || num(p.width, 0) || 10, h = num(p.height, 0) || size;
    var id = newId(), pat = S.create('pattern');
    S.setAttr(pat, 'id', id);
    S.setAttr(pat, 'patternUnits', 'userSpaceOnUse');
    S.setAttr(pat, 'width', fmt(size));
    S.setAttr(pat, 'height', fmt(h));
    var t = [];
    if (num(pc.rotation, 0)) t.push('rotate(' + fmt(num(pc.rotation, 0)) + ')');
    var sf = pc.scaleFactor;
    var sx = sf instanceof Array ? num(sf[0], 100) : num(sf, 100), sy = sf instanceof Array ? num(sf[1], sx) : sx;
    if (sx !== 100 || sy !== 100) t.push('scale(' + fmt(sx / 100) + ' ' + fmt(sy / 100) + ')');
    if (t.length) S.setAttr(pat, 'patternTransform', t.join(' '));
    function add(tag, attrs) { var e = S.create(tag); for (var k in attrs) S.setAttr(e, k, String(attrs[k])); S.append(pat, e); }
    var ink = p.color ? colorText(typeof p.color === 'string' ? cssToRGB(p.color) : p.color) : '#000000';
    if (p.background) add('rect', { width: fmt(size), height: fmt(h), fill: colorText(typeof p.background === 'string' ? cssToRGB(p.background) : p.background) });
    if (p.href) add('image', { href: p.href, width: fmt(num(p.width, size)), height: fmt(num(p.height, h)) });
    else if (p.tile === 'stripes' || p.tile === 'lines') add('rect', { width: fmt(size / 2), height: fmt(h), fill: ink });
    else if (p.tile === 'checker') { add('rect', { width: fmt(size / 2), height: fmt(h / 2), fill: ink }); add('rect', { x: fmt(size / 2), y: fmt(h / 2), width: fmt(size / 2), height: fmt(h / 2), fill: ink }); }
    else if (p.tile === 'grid') add('path', { d: 'M0 0H' + fmt(size) + 'M0 0V' + fmt(h), stroke: ink, fill: 'none' });
    else add('circle', { cx: fmt(size / 2), cy: fmt(h / 2), r: fmt(size / 4), fill: ink });
    S.append(defsHandle(), pat);
    return 'url(#' + id + ')';
  }
  function paintText(c) {
    if (c && c.typename === 'GradientColor') return gradientPaint(c);
    if (c && c.typename === 'PatternColor') return patternPaint(c);
    return colorText(c);
  }

  // ---- items ------------------------------------------------------------
  function typenameOf(h) {
    var t = S.tag(h);
    if (t === 'g') return isLayer(h) ? 'Layer' : 'GroupItem';
    if (t === 'text') return 'TextFrame';
    if (t === 'image') return /^data:/.test(S.getAttr(h, 'href') || '') ? 'RasterItem' : 'PlacedItem';
    if (t === 'use') return 'SymbolItem';
    if (t === 'path' && /[Mm][^Mm]*[Mm]/.test(S.getAttr(h, 'd') || '')) return 'CompoundPathItem';
    if (SHAPES.indexOf(t) >= 0) return 'PathItem';
    return 'PluginItem';
  }
  function item(h) {
    if (!h) return null;
    var tn = typenameOf(h);
    if (tn === 'Layer') return new Layer(h);
    if (tn === 'TextFrame') return new TextFrame(h);
    if (tn === 'GroupItem') return new GroupItem(h);
    if (tn === 'PathItem') return new PathItem(h);
    var it = new PageItem(h);
    it.typename = tn;
    return it;
  }

  function PageItem(h) { this._h = h; this._el = global.__domWrap(h); }
  PageItem.prototype = {
    typename: 'PageItem',
    get name() { return S.getAttr(this._h, 'data-name') || ''; },
    set name(v) { S.setAttr(this._h, 'data-name', String(v)); },
    get geometricBounds() { return worldBounds(this._h); },
    get visibleBounds() { var b = worldBounds(this._h), w = num(S.getAttr(this._h, 'stroke-width'), 0) / 2; return [b[0] - w, b[1] - w, b[2] + w, b[3] + w]; },
    get controlBounds() { return this.visibleBounds; },
    get left() { return worldBounds(this._h)[0]; },
    set left(v) { this.translate(num(v, 0) - this.left, 0); },
    get top() { return worldBounds(this._h)[1]; },
    set top(v) { this.translate(0, num(v, 0) - this.top); },
    get width() { var b = worldBounds(this._h); return b[2] - b[0]; },
    set width(v) { var w = this.width; if (w > 0) this.resize(num(v, w) / w * 100, 100); },
    get height() { var b = worldBounds(this._h); return b[3] - b[1]; },
    set height(v) { var hh = this.height; if (hh > 0) this.resize(100, num(v, hh) / hh * 100); },
    get position() { var b = worldBounds(this._h); return [b[0], b[1]]; },
    set position(p) { var b = worldBounds(this._h); this.translate(num(p[0], b[0]) - b[0], num(p[1], b[1]) - b[1]); },
    get parent() { var p = S.parent(this._h); return p && p !== root() ? item(p) : global.app.activeDocument; },
    get layer() { for (var p = this._h; p; p = S.parent(p)) if (isLayer(p)) return new Layer(p); return null; },
    get selected() { var s = S.selection(); for (var i = 0; i < s.length; i++) if (s[i] === this._h) return true; return false; },
    set selected(v) {},
    get hidden() { return S.getAttr(this._h, 'display') === 'none'; },
    set hidden(v) { if (v) S.setAttr(this._h, 'display', 'none'); else S.removeAttr(this._h, 'display'); },
    get locked() { return S.getAttr(this._h, 'data-locked') === 'true'; },
    set locked(v) { if (v) S.setAttr(this._h, 'data-locked', 'true'); else S.removeAttr(this._h, 'data-locked'); },
    get opacity() { var o = S.getAttr(this._h, 'opacity'); return o === null ? 100 : num(o, 1) * 100; },
    set opacity(v) { S.setAttr(this._h, 'opacity', fmt(num(v, 100) / 100)); },
    get blendingMode() { return S.getAttr(this._h, 'mix-blend-mode') || 'normal'; },
    set blendingMode(v) { S.setAttr(this._h, 'style', 'mix-blend-mode:' + String(v)); },
    translate: function (dx, dy) {
      transformWorld(this._h, { a: 1, b: 0, c: 0, d: 1, e: num(dx, 0), f: num(dy, 0) });
    },
    rotate: function (deg) {
      var r = -num(deg, 0) * Math.PI / 180, c = Math.cos(r), s = Math.sin(r);
      transformWorld(this._h, aboutCentre(this._h, { a: c, b: s, c: -s, d: c, e: 0, f: 0 }));
    },
    resize: function (sx, sy) {
      var x = num(sx, 100) / 100, y = num(sy === undefined ? sx : sy, 100) / 100;
      transformWorld(this._h, aboutCentre(this._h, { a: x, b: 0, c: 0, d: y, e: 0, f: 0 }));
    },
    transform: function (m) {
      transformWorld(this._h, aboutCentre(this._h, { a: m.mValueA, b: m.mValueB, c: m.mValueC, d: m.mValueD, e: m.mValueTX, f: m.mValueTY }));
    },
    duplicate: function (target, placement) {
      var copy = S.clone(this._h, true);
      renumber(copy);
      var p = S.parent(this._h);
      if (target && target._h) {
        if (placement === global.ElementPlacement.PLACEATEND) S.insertBefore(target._h, copy, S.firstChild(target._h));
        else S.append(target._h, copy);
      } else {
        S.insertBefore(p, copy, S.nextSibling(this._h));
      }
      return item(copy);
    },
    remove: function () { S.remove(0, this._h); },
    move: function (target, placement) {
      if (!target || !target._h) return this;
      var P = global.ElementPlacement;
      if (placement === P.PLACEBEFORE) S.insertBefore(S.parent(target._h), this._h, S.nextSibling(target._h));
      else if (placement === P.PLACEAFTER) S.insertBefore(S.parent(target._h), this._h, target._h);
      else if (placement === P.PLACEATEND) S.insertBefore(target._h, this._h, S.firstChild(target._h));
      else S.append(target._h, this._h);
      return this;
    },
    moveToBeginning: function (target) { return this.move(target, global.ElementPlacement.PLACEATBEGINNING); },
    moveToEnd: function (target) { return this.move(target, global.ElementPlacement.PLACEATEND); },
    zOrder: function (how) {
      var Z = global.ZOrderMethod, p = S.parent(this._h);
      if (how === Z.BRINGTOFRONT) S.append(p, this._h);
      else if (how === Z.SENDTOBACK) S.insertBefore(p, this._h, S.firstChild(p));
      else if (how === Z.BRINGFORWARD) { var n = S.nextSibling(this._h); if (n) S.insertBefore(p, this._h, S.nextSibling(n)); }
      else if (how === Z.SENDBACKWARD) { var b = S.prevSibling(this._h); if (b) S.insertBefore(p, this._h, b); }
    }
  };
  function renumber(h) {
    if (S.getAttr(h, 'id') !== null) S.setAttr(h, 'id', newId());
    var c = S.children(h);
    for (var i = 0; i < c.length; i++) renumber(c[i]);
  }
  function paintProps(proto) {
    Object.defineProperty(proto, 'fillColor', {
      get: function () { return readColor(S.getAttr(this._h, 'fill')); },
      set: function (c) { var t = paintText(c); if (t) S.setAttr(this._h, 'fill', t); } });
    Object.defineProperty(proto, 'strokeColor', {
      get: function () { return readColor(S.getAttr(this._h, 'stroke')); },
      set: function (c) { var t = paintText(c); if (t) S.setAttr(this._h, 'stroke', t); } });
    Object.defineProperty(proto, 'filled', {
      get: function () { return S.getAttr(this._h, 'fill') !== 'none'; },
      set: function (v) { if (!v) S.setAttr(this._h, 'fill', 'none'); else if (S.getAttr(this._h, 'fill') === 'none' || S.getAttr(this._h, 'fill') === null) S.setAttr(this._h, 'fill', '#000000'); } });
    Object.defineProperty(proto, 'stroked', {
      get: function () { var s = S.getAttr(this._h, 'stroke'); return s !== null && s !== 'none'; },
      set: function (v) { if (!v) S.setAttr(this._h, 'stroke', 'none'); else if (!this.stroked) S.setAttr(this._h, 'stroke', '#000000'); } });
    Object.defineProperty(proto, 'strokeWidth', {
      get: function () { return num(S.getAttr(this._h, 'stroke-width'), 1); },
      set: function (v) { S.setAttr(this._h, 'stroke-width', fmt(num(v, 1))); } });
    Object.defineProperty(proto, 'strokeCap', {
      get: function () { return S.getAttr(this._h, 'stroke-linecap') || 'butt'; },
      set: function (v) { S.setAttr(this._h, 'stroke-linecap', String(v)); } });
    Object.defineProperty(proto, 'strokeJoin', {
      get: function () { return S.getAttr(this._h, 'stroke-linejoin') || 'miter'; },
      set: function (v) { S.setAttr(this._h, 'stroke-linejoin', String(v)); } });
    Object.defineProperty(proto, 'strokeDashes', {
      get: function () { var d = S.getAttr(this._h, 'stroke-dasharray'); return d && d !== 'none' ? d.split(/[\s,]+/).map(Number) : []; },
      set: function (v) { if (v && v.length) S.setAttr(this._h, 'stroke-dasharray', v.join(' ')); else S.removeAttr(this._h, 'stroke-dasharray'); } });
  }

  function PathItem(h) { PageItem.call(this, h); }
  PathItem.prototype = Object.create(PageItem.prototype);
  PathItem.prototype.typename = 'PathItem';
  paintProps(PathItem.prototype);
  Object.defineProperty(PathItem.prototype, 'closed', {
    get: function () { var t = S.tag(this._h); return t !== 'path' && t !== 'line' && t !== 'polyline' ? true : /[zZ]\s*$/.test(S.getAttr(this._h, 'd') || ''); },
    set: function (v) {
      if (S.tag(this._h) !== 'path') return;
      var d = (S.getAttr(this._h, 'd') || '').replace(/\s*[zZ]\s*$/, '');
      S.setAttr(this._h, 'd', v ? d + ' Z' : d);
    } });
  PathItem.prototype.setEntirePath = function (points) {
    var d = '';
    for (var i = 0; i < points.length; i++) d += (i ? ' L ' : 'M ') + fmt(num(points[i][0], 0)) + ' ' + fmt(num(points[i][1], 0));
    if (this.closed && S.tag(this._h) === 'path' && /[zZ]\s*$/.test(S.getAttr(this._h, 'd') || '')) d += ' Z';
    S.setAttr(this._h, 'd', d);
  };
  Object.defineProperty(PathItem.prototype, 'pathPoints', {
    get: function () {
      var d = S.getAttr(this._h, 'd') || '', out = [], re = /[ML]\s*(-?[\d.eE+-]+)[\s,]+(-?[\d.eE+-]+)/g, m;
      while ((m = re.exec(d))) out.push({ anchor: [Number(m[1]), Number(m[2])], leftDirection: [Number(m[1]), Number(m[2])], rightDirection: [Number(m[1]), Number(m[2])], pointType: 'CORNER' });
      return out;
    } });
  Object.defineProperty(PathItem.prototype, 'area', {
    get: function () { var b = S.bbox(this._h); return b[2] * b[3]; } });

  function TextFrame(h) { PageItem.call(this, h); }
  TextFrame.prototype = Object.create(PageItem.prototype);
  TextFrame.prototype.typename = 'TextFrame';
  paintProps(TextFrame.prototype);
  Object.defineProperty(TextFrame.prototype, 'contents', {
    get: function () { return S.getText(this._h); },
    set: function (t) { S.setText(this._h, t === null || t === undefined ? '' : String(t)); } });
  function CharacterAttributes(h) { this._h = h; }
  CharacterAttributes.prototype = {
    get size() { return num(S.getAttr(this._h, 'font-size'), 12); },
    set size(v) { S.setAttr(this._h, 'font-size', fmt(num(v, 12))); },
    get textFont() { var f = S.getAttr(this._h, 'font-family') || 'Sans'; return { name: f, family: f, style: 'Regular' }; },
    set textFont(f) { if (f) S.setAttr(this._h, 'font-family', String(f.family || f.name || f)); },
    get fillColor() { return readColor(S.getAttr(this._h, 'fill')); },
    set fillColor(c) { var t = paintText(c); if (t) S.setAttr(this._h, 'fill', t); },
    get strokeColor() { return readColor(S.getAttr(this._h, 'stroke')); },
    set strokeColor(c) { var t = paintText(c); if (t) S.setAttr(this._h, 'stroke', t); },
    get tracking() { return num(S.getAttr(this._h, 'letter-spacing'), 0) * 1000 / this.size; },
    set tracking(v) { S.setAttr(this._h, 'letter-spacing', fmt(num(v, 0) * this.size / 1000)); }
  };
  function TextRange(h) { this._h = h; this.characterAttributes = new CharacterAttributes(h); }
  TextRange.prototype = {
    get contents() { return S.getText(this._h); },
    set contents(t) { S.setText(this._h, String(t)); },
    get characters() { var t = S.getText(this._h), out = []; for (var i = 0; i < t.length; i++) out.push(new CharRange(this._h, i)); return out; },
    get length() { return S.getText(this._h).length; }
  };
  // One character, styled by rebuilding the text as runs.
  function CharRange(h, i) { this._h = h; this._i = i; var self = this;
    this.characterAttributes = {
      set fillColor(c) { self._style('fill', paintText(c)); },
      set size(v) { self._style('font-size', fmt(num(v, 12)) + 'px'); }
    };
  }
  CharRange.prototype._style = function (prop, value) {
    var text = S.getText(this._h), runs = [];
    for (var i = 0; i < text.length; i++) runs.push({ text: text.charAt(i), style: '', fill: '' });
    var old = S.textRuns(this._h), k = 0;
    for (var r = 0; r < old.length; r++) for (var j = 0; j < old[r].text.length && k < runs.length; j++, k++) { runs[k].style = old[r].style; runs[k].fill = old[r].fill; }
    if (prop === 'fill') runs[this._i].fill = value; else runs[this._i].style = (runs[this._i].style ? runs[this._i].style + ';' : '') + prop + ':' + value;
    S.setTextRuns(this._h, JSON.stringify(runs));
  };
  Object.defineProperty(TextFrame.prototype, 'textRange', { get: function () { return new TextRange(this._h); } });
  Object.defineProperty(TextFrame.prototype, 'textRanges', { get: function () { return [new TextRange(this._h)]; } });
  Object.defineProperty(TextFrame.prototype, 'characters', { get: function () { return new TextRange(this._h).characters; } });
  Object.defineProperty(TextFrame.prototype, 'paragraphs', { get: function () {
    var parts = S.getText(this._h).split('\n'), out = [];
    for (var i = 0; i < parts.length; i++) out.push({ contents: parts[i], characterAttributes: new CharacterAttributes(this._h) });
    return out; } });
  Object.defineProperty(TextFrame.prototype, 'anchor', {
    get: function () { return [num(S.getAttr(this._h, 'x'), 0), num(S.getAttr(this._h, 'y'), 0)]; },
    set: function (p) { S.setAttr(this._h, 'x', fmt(num(p[0], 0))); S.setAttr(this._h, 'y', fmt(num(p[1], 0))); } });

  // ---- collections ------------------------------------------------------
  // An indexable list read from the document each time it is asked.
  function Collection(list, adder) {
    var c = [];
    for (var i = 0; i < list.length; i++) c.push(list[i]);
    c.getByName = function (n) {
      for (var i = 0; i < c.length; i++) if (c[i] && c[i].name === n) return c[i];
      throw new Error('No such element: ' + n);
    };
    c.removeAll = function () { for (var i = c.length - 1; i >= 0; i--) if (c[i] && c[i].remove) c[i].remove(); };
    c.index = function (x) { for (var i = 0; i < c.length; i++) if (c[i] && x && c[i]._h === x._h) return i; return -1; };
    if (adder) for (var k in adder) c[k] = adder[k];
    return c;
  }
  function itemsBelow(h, tags, wantTypename) {
    var hs = S.descendants(h, tags), out = [];
    for (var i = 0; i < hs.length; i++) {
      if (!visibleItem(hs[i])) continue;
      var it = item(hs[i]);
      if (!wantTypename || it.typename === wantTypename || (wantTypename === 'PathItem' && it.typename === 'CompoundPathItem' && false)) out.push(it);
    }
    return out;
  }
  function place(container, tag, attrs) {
    var e = S.create(tag);
    S.setAttr(e, 'id', newId());
    for (var k in attrs) S.setAttr(e, k, String(attrs[k]));
    S.append(container, e);
    return e;
  }
  function shapeStyle() { return { fill: '#000000', stroke: 'none' }; }
  function mergeStyle(a) { var s = shapeStyle(); for (var k in a) s[k] = a[k]; return s; }
  function starPoints(cx, cy, r1, r2, n) {
    var pts = [];
    for (var i = 0; i < 2 * n; i++) {
      var r = i % 2 ? r2 : r1, a = Math.PI * i / n - Math.PI / 2;
      pts.push(fmt(cx + r * Math.cos(a)) + ',' + fmt(cy + r * Math.sin(a)));
    }
    return pts.join(' ');
  }
  function pathItemsOf(container) {
    return Collection(itemsBelow(container, SHAPES, 'PathItem').concat([]), {
      add: function () { return new PathItem(place(container, 'path', { d: 'M 0 0', fill: 'none', stroke: '#000000' })); },
      rectangle: function (top, left, w, h, reversed) {
        return new PathItem(place(container, 'rect', mergeStyle({ x: fmt(num(left, 0)), y: fmt(num(top, 0)), width: fmt(num(w, 0)), height: fmt(num(h, 0)) })));
      },
      roundedRectangle: function (top, left, w, h, hr, vr) {
        return new PathItem(place(container, 'rect', mergeStyle({ x: fmt(num(left, 0)), y: fmt(num(top, 0)), width: fmt(num(w, 0)), height: fmt(num(h, 0)), rx: fmt(num(hr, 15)), ry: fmt(num(vr, num(hr, 15))) })));
      },
      ellipse: function (top, left, w, h) {
        w = num(w, 0); h = num(h, 0);
        return new PathItem(place(container, 'ellipse', mergeStyle({ cx: fmt(num(left, 0) + w / 2), cy: fmt(num(top, 0) + h / 2), rx: fmt(w / 2), ry: fmt(h / 2) })));
      },
      polygon: function (cx, cy, r, sides) {
        var n = Math.max(3, Math.round(num(sides, 8))), pts = [];
        for (var i = 0; i < n; i++) { var a = 2 * Math.PI * i / n - Math.PI / 2; pts.push(fmt(num(cx, 0) + num(r, 0) * Math.cos(a)) + ',' + fmt(num(cy, 0) + num(r, 0) * Math.sin(a))); }
        return new PathItem(place(container, 'polygon', mergeStyle({ points: pts.join(' ') })));
      },
      star: function (cx, cy, r, r2, points) {
        return new PathItem(place(container, 'polygon', mergeStyle({ points: starPoints(num(cx, 0), num(cy, 0), num(r, 0), num(r2, num(r, 0) / 2), Math.max(2, Math.round(num(points, 5)))) })));
      }
    });
  }
  function textFramesOf(container) {
    function make(x, y, contents) {
      var e = place(container, 'text', { x: fmt(x), y: fmt(y), 'font-size': '12', 'font-family': 'Sans', fill: '#000000' });
      if (contents) S.setText(e, String(contents));
      return new TextFrame(e);
    }
    return Collection(itemsBelow(container, 'text', 'TextFrame'), {
      add: function () { return make(0, 0, ''); },
      pointText: function (p) { return make(num(p && p[0], 0), num(p && p[1], 0), ''); },
      areaText: function () { return make(0, 0, ''); },
      pathText: function () { return make(0, 0, ''); }
    });
  }
  function groupItemsOf(container) {
    return Collection(itemsBelow(container, 'g', 'GroupItem'), {
      add: function () { return new GroupItem(place(container, 'g', {})); }
    });
  }
  function pageItemsOf(container) {
    var hs = S.children(container), out = [];
    for (var i = 0; i < hs.length; i++) { var t = S.tag(hs[i]); if (t !== 'title' && t !== 'defs' && !HIDDEN_PARENTS[t]) out.push(item(hs[i])); }
    return Collection(out);
  }
  function typedItems(container, tags, typename) { return Collection(itemsBelow(container, tags, typename)); }
  function containerProps(proto, handleOf) {
    var defs = {
      pathItems: function () { return pathItemsOf(handleOf(this)); },
      textFrames: function () { return textFramesOf(handleOf(this)); },
      groupItems: function () { return groupItemsOf(handleOf(this)); },
      pageItems: function () { return pageItemsOf(handleOf(this)); },
      compoundPathItems: function () { return typedItems(handleOf(this), 'path', 'CompoundPathItem'); },
      rasterItems: function () { return typedItems(handleOf(this), 'image', 'RasterItem'); },
      placedItems: function () { return typedItems(handleOf(this), 'image', 'PlacedItem'); },
      symbolItems: function () { return Collection([]); },
      meshItems: function () { return Collection([]); },
      graphItems: function () { return Collection([]); },
      pluginItems: function () { return Collection([]); }
    };
    for (var k in defs) Object.defineProperty(proto, k, { get: defs[k], configurable: true });
  }

  function GroupItem(h) { PageItem.call(this, h); }
  GroupItem.prototype = Object.create(PageItem.prototype);
  GroupItem.prototype.typename = 'GroupItem';
  containerProps(GroupItem.prototype, function (g) { return g._h; });
  Object.defineProperty(GroupItem.prototype, 'clipped', { get: function () { return S.getAttr(this._h, 'clip-path') !== null; }, set: function () {} });

  function Layer(h) { this._h = h; this._el = global.__domWrap(h); }
  Layer.prototype = {
    typename: 'Layer',
    get name() { var c = S.children(this._h); for (var i = 0; i < c.length; i++) if (S.tag(c[i]) === 'title') return S.getText(c[i]); return ''; },
    set name(v) { var c = S.children(this._h); for (var i = 0; i < c.length; i++) if (S.tag(c[i]) === 'title') { S.setText(c[i], String(v)); return; } },
    get visible() { return S.getAttr(this._h, 'display') !== 'none'; },
    set visible(v) { if (v) S.removeAttr(this._h, 'display'); else S.setAttr(this._h, 'display', 'none'); },
    get locked() { return S.getAttr(this._h, 'data-locked') === 'true'; },
    set locked(v) { if (v) S.setAttr(this._h, 'data-locked', 'true'); else S.removeAttr(this._h, 'data-locked'); },
    get opacity() { var o = S.getAttr(this._h, 'opacity'); return o === null ? 100 : num(o, 1) * 100; },
    set opacity(v) { S.setAttr(this._h, 'opacity', fmt(num(v, 100) / 100)); },
    get parent() { return global.app.activeDocument; },
    get layers() { return Collection([]); },
    remove: function () { S.remove(0, this._h); },
    zOrder: PageItem.prototype.zOrder,
    move: PageItem.prototype.move
  };
  containerProps(Layer.prototype, function (l) { return l._h; });

  // ---- document ---------------------------------------------------------
  function Artboard(rect) { this.artboardRect = rect; this.name = 'Artboard 1'; this.typename = 'Artboard'; }
  function docSize() {
    var r = root(), vb = (S.getAttr(r, 'viewBox') || '').split(/[\s,]+/).map(Number);
    var w = num(S.getAttr(r, 'width'), NaN), h = num(S.getAttr(r, 'height'), NaN);
    if (vb.length === 4 && isFinite(vb[2])) { return [vb[0], vb[1], vb[2], vb[3]]; }
    return [0, 0, isFinite(w) ? w : 640, isFinite(h) ? h : 480];
  }
  function Document() {}
  Document.prototype = {
    typename: 'Document',
    get name() { return S.getAttr(root(), 'data-name') || 'Untitled'; },
    get width() { return docSize()[2]; },
    get height() { return docSize()[3]; },
    get selection() { var s = S.selection(), out = []; for (var i = 0; i < s.length; i++) out.push(item(s[i])); return out; },
    set selection(v) {},
    get activeLayer() { var h = targetLayer(); return h === root() ? null : new Layer(h); },
    set activeLayer(v) {},
    get layers() {
      var hs = layerHandles(), out = [];
      for (var i = hs.length - 1; i >= 0; i--) out.push(new Layer(hs[i]));
      return Collection(out, {
        add: function () {
          var g = S.create('g'), t = S.create('title');
          S.setAttr(g, 'id', newId());
          S.setAttr(g, 'class', 'layer');
          S.setText(t, 'Layer ' + (layerHandles().length + 1));
          S.append(g, t);
          S.append(root(), g);
          return new Layer(g);
        }
      });
    },
    get artboards() { var s = docSize(); return Collection([new Artboard([s[0], s[1], s[0] + s[2], s[1] + s[3]])]); },
    get gradients() { return Collection([], { add: function () { return new Gradient(); } }); },
    get patterns() { return Collection([], { add: function () { return new Pattern(); } }); },
    get swatches() { return Collection([]); },
    get spots() { return Collection([]); },
    get symbols() { return Collection([]); },
    get textFonts() { return global.app.textFonts; },
    get defaultFillColor() { var c = new RGBColor(); return c; },
    get defaultStrokeColor() { return new NoColor(); },
    getElementById: function (id) { return global.document.getElementById(id); },
    activate: function () {},
    close: function () {}
  };
  containerProps(Document.prototype, function () { return root(); });
  // New items of the document go to the current layer.
  ['pathItems', 'textFrames', 'groupItems'].forEach(function (k) {
    var maker = { pathItems: pathItemsOf, textFrames: textFramesOf, groupItems: groupItemsOf }[k];
    Object.defineProperty(Document.prototype, k, { get: function () {
      var all = maker(root()), adders = maker(targetLayer());
      for (var m in adders) if (typeof adders[m] === 'function' && m !== 'getByName' && m !== 'removeAll' && m !== 'index') all[m] = adders[m];
      return all;
    } });
  });

  // ---- matrices ---------------------------------------------------------
  function Matrix(a, b, c, d, e, f) { this.mValueA = a; this.mValueB = b; this.mValueC = c; this.mValueD = d; this.mValueTX = e; this.mValueTY = f; this.typename = 'Matrix'; }
  function toM(m) { return { a: m.mValueA, b: m.mValueB, c: m.mValueC, d: m.mValueD, e: m.mValueTX, f: m.mValueTY }; }
  function fromM(m) { return new Matrix(m.a, m.b, m.c, m.d, m.e, m.f); }

  // ---- application ------------------------------------------------------
  var activeDoc = new Document();
  var app = {
    typename: 'Application',
    name: 'Tavelle',
    version: '1',
    get activeDocument() { return activeDoc; },
    set activeDocument(v) {},
    get documents() { return Collection([activeDoc], { add: function () { throw new Error('documents.add is not available here'); } }); },
    get selection() { return activeDoc.selection; },
    get textFonts() {
      var list = S.fontList(), out = [];
      for (var i = 0; i < list.length; i++) out.push({ name: list[i].name, family: list[i].family, style: list[i].style, typename: 'TextFont' });
      return Collection(out);
    },
    redraw: function () {},
    undo: function () {},
    redo: function () {},
    beep: function () {},
    getIdentityMatrix: function () { return new Matrix(1, 0, 0, 1, 0, 0); },
    getTranslationMatrix: function (dx, dy) { return new Matrix(1, 0, 0, 1, num(dx, 0), num(dy, 0)); },
    getScaleMatrix: function (sx, sy) { return new Matrix(num(sx, 100) / 100, 0, 0, num(sy === undefined ? sx : sy, 100) / 100, 0, 0); },
    getRotationMatrix: function (deg) { var r = -num(deg, 0) * Math.PI / 180; return new Matrix(Math.cos(r), Math.sin(r), -Math.sin(r), Math.cos(r), 0, 0); },
    concatenateMatrix: function (a, b) { return fromM(mmul(toM(b), toM(a))); },
    invertMatrix: function (m) { return fromM(minv(toM(m))); },
    executeMenuCommand: function (name) {
      var sel = S.selection();
      if (name === 'deselectall' || name === 'selectall') return;
      if (name === 'clear') { for (var i = 0; i < sel.length; i++) S.remove(0, sel[i]); return; }
      if (name === 'group' && sel.length) {
        var g = S.create('g'), p = S.parent(sel[sel.length - 1]);
        S.setAttr(g, 'id', newId());
        S.insertBefore(p, g, S.nextSibling(sel[sel.length - 1]));
        for (var j = 0; j < sel.length; j++) S.append(g, sel[j]);
        return;
      }
      if (name === 'ungroup') {
        for (var k = 0; k < sel.length; k++) {
          if (S.tag(sel[k]) !== 'g') continue;
          var parent = S.parent(sel[k]), kids = S.children(sel[k]);
          for (var n = 0; n < kids.length; n++) S.insertBefore(parent, kids[n], sel[k]);
          S.remove(0, sel[k]);
        }
        return;
      }
      throw new Error('The menu command "' + name + '" is not available to scripts.');
    }
  };

  // ---- the AI helper ----------------------------------------------------
  var AI = {
    create: function (tag, attrs) {
      var e = S.create(String(tag));
      S.setAttr(e, 'id', newId());
      if (attrs) for (var k in attrs) if (attrs[k] !== undefined && attrs[k] !== null) S.setAttr(e, k, String(attrs[k]));
      S.append(targetLayer(), e);
      return global.__domWrap(e);
    },
    _setAttr: function (el, name, value) { S.setAttr(global.__domHandle(el), String(name), String(value)); },
    cssToRGB: cssToRGB,
    colorToCss: colorText,
    // The selection cannot be changed from a script here.
    canvas: function () { return {}; },
    item: function (el) { return item(global.__domHandle(el)); }
  };

  global.app = app;
  global.AI = AI;
  global.RGBColor = RGBColor;
  global.CMYKColor = CMYKColor;
  global.GrayColor = GrayColor;
  global.NoColor = NoColor;
  global.SpotColor = SpotColor;
  global.Gradient = Gradient;
  global.GradientStop = GradientStop;
  global.GradientColor = GradientColor;
  global.Pattern = Pattern;
  global.PatternColor = PatternColor;
  global.Matrix = Matrix;
  global.GradientType = { LINEAR: 1, RADIAL: 2 };
  global.ElementPlacement = { PLACEATBEGINNING: 1, PLACEATEND: 2, PLACEBEFORE: 3, PLACEAFTER: 4, INSIDE: 5 };
  global.ZOrderMethod = { BRINGTOFRONT: 1, BRINGFORWARD: 2, SENDBACKWARD: 3, SENDTOBACK: 4 };
  global.StrokeCap = { BUTTENDCAP: 'butt', ROUNDENDCAP: 'round', PROJECTINGENDCAP: 'square' };
  global.StrokeJoin = { MITERENDJOIN: 'miter', ROUNDENDJOIN: 'round', BEVELENDJOIN: 'bevel' };
  global.Justification = { LEFT: 'start', CENTER: 'middle', RIGHT: 'end' };
  global.BlendModes = { NORMAL: 'normal', MULTIPLY: 'multiply', SCREEN: 'screen', OVERLAY: 'overlay' };
  global.__aiItem = item;
})(this);
