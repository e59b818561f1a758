// A small DOM over the native scene object: elements are thin wrappers of
// node handles, so every read and write goes straight to the document (or
// to a created node that is not inserted yet). ES5 only.
(function (global) {
  var S = global.__scene;
  var SVG_NS = 'http://www.w3.org/2000/svg';

  function Element(h) { this._h = h; }
  function wrap(h) { return h ? new Element(h) : null; }
  function wrapAll(hs) { var out = []; for (var i = 0; i < hs.length; i++) out.push(new Element(hs[i])); return out; }
  function handleOf(el) { return el && el._h ? el._h : 0; }

  Element.prototype = {
    nodeType: 1,
    get tagName() { return S.tag(this._h); },
    get nodeName() { return S.tag(this._h); },
    get localName() { return S.tag(this._h); },
    get namespaceURI() { return SVG_NS; },
    get id() { var v = S.getAttr(this._h, 'id'); return v === null ? '' : v; },
    set id(v) { S.setAttr(this._h, 'id', String(v)); },
    getAttribute: function (n) { return S.getAttr(this._h, String(n)); },
    getAttributeNS: function (ns, n) { return S.getAttr(this._h, String(n)); },
    setAttribute: function (n, v) { S.setAttr(this._h, String(n), String(v)); },
    setAttributeNS: function (ns, n, v) { S.setAttr(this._h, String(n), String(v)); },
    removeAttribute: function (n) { S.removeAttr(this._h, String(n)); },
    hasAttribute: function (n) { return S.getAttr(this._h, String(n)) !== null; },
    appendChild: function (c) { S.append(this._h, handleOf(c)); return c; },
    insertBefore: function (c, ref) { S.insertBefore(this._h, handleOf(c), handleOf(ref)); return c; },
    removeChild: function (c) { S.remove(0, handleOf(c)); return c; },
    remove: function () { S.remove(0, this._h); },
    get parentNode() { var p = S.parent(this._h); return p && S.tag(p) !== '' ? new Element(p) : null; },
    get parentElement() { return this.parentNode; },
    get firstChild() { return wrap(S.firstChild(this._h)); },
    get firstElementChild() { return wrap(S.firstChild(this._h)); },
    get lastElementChild() { var c = S.children(this._h); return c.length ? new Element(c[c.length - 1]) : null; },
    get nextSibling() { return wrap(S.nextSibling(this._h)); },
    get nextElementSibling() { return wrap(S.nextSibling(this._h)); },
    get previousSibling() { return wrap(S.prevSibling(this._h)); },
    get previousElementSibling() { return wrap(S.prevSibling(this._h)); },
    get children() { return wrapAll(S.children(this._h)); },
    get childNodes() { return wrapAll(S.children(this._h)); },
    get childElementCount() { return S.children(this._h).length; },
    querySelectorAll: function (sel) { return wrapAll(S.descendants(this._h, String(sel))); },
    querySelector: function (sel) { var d = S.descendants(this._h, String(sel)); return d.length ? new Element(d[0]) : null; },
    getElementsByTagName: function (t) { return wrapAll(S.descendants(this._h, String(t))); },
    get textContent() { return S.getText(this._h); },
    set textContent(t) { S.setText(this._h, t === null || t === undefined ? '' : String(t)); },
    setText: function (t) { S.setText(this._h, t === null || t === undefined ? '' : String(t)); },
    cloneNode: function (deep) { return new Element(S.clone(this._h, !!deep)); },
    getBBox: function () { var b = S.bbox(this._h); return { x: b[0], y: b[1], width: b[2], height: b[3] }; },
    getCTM: function () { var m = S.matrix(this._h); return { a: m[0], b: m[1], c: m[2], d: m[3], e: m[4], f: m[5] }; },
    isSameNode: function (o) { return !!o && o._h === this._h; }
  };

  var doc = {
    nodeType: 9,
    get documentElement() { return wrap(S.getElementById('svgcontent')); },
    getElementById: function (id) { return wrap(S.getElementById(String(id))); },
    createElementNS: function (ns, tag) { return new Element(S.create(String(tag))); },
    createElement: function (tag) { return new Element(S.create(String(tag))); },
    querySelectorAll: function (sel) { return wrapAll(S.descendants(S.getElementById('svgcontent'), String(sel))); },
    querySelector: function (sel) { var r = doc.querySelectorAll(sel); return r.length ? r[0] : null; },
    getElementsByTagName: function (t) { return doc.querySelectorAll(t); }
  };

  global.document = doc;
  global.SVGElement = Element;
  global.__domWrap = wrap;
  global.__domHandle = handleOf;
  global.XMLSerializer = function () {};
  global.XMLSerializer.prototype.serializeToString = function () { return S.serialize(); };
})(this);
