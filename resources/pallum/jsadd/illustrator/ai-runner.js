// AI_runJsx: runs one script source against the object model. It strips
// the preprocessor lines, fills NORV_PARAMS from the parameter header lines
// (or the declared defaults), gives the script $.writeln, alert, confirm
// and prompt, and answers {ok, output, value, error}.
(function (global) {
  var ARGS = '//__NORV_JSX_ARGS__:';
  var PARAMS = '//__NORV_JSX_PARAMS__:';
  var PARAM_LINE = /^[ \t]*(?:\/\/+|\*+|\/\*+)[ \t]*@param\b[ \t]*(.*)$/;

  function trim(s) { return String(s).replace(/^\s+|\s+$/g, ''); }

  // `key | Label | type | default | extra`, or the short `key default`.
  function declarations(lines) {
    var out = [];
    for (var i = 0; i < lines.length && out.length < 20; i++) {
      var m = PARAM_LINE.exec(lines[i]);
      if (!m) continue;
      var body = trim(m[1]);
      if (body.indexOf('|') >= 0) {
        var f = body.split('|');
        out.push({ key: trim(f[0]), type: trim(f[2] || 'string').toLowerCase(), def: trim(f[3] || '') });
      } else {
        var sp = body.split(/\s+/);
        out.push({ key: sp[0], type: isFinite(Number(sp[1])) && sp[1] !== '' ? 'number' : 'string', def: sp.slice(1).join(' ') });
      }
    }
    return out;
  }
  function typed(type, text) {
    text = text === null || text === undefined ? '' : String(text);
    if (type === 'number' || type === 'integer') {
      var n = Number(text);
      if (!isFinite(n) || trim(text) === '') return null;
      return type === 'integer' ? Math.round(n) : n;
    }
    if (type === 'boolean') {
      var t = trim(text).toLowerCase();
      if (t === '1' || t === 'true' || t === 'yes' || t === 'on' || t === 'y') return true;
      if (t === '0' || t === 'false' || t === 'no' || t === 'off' || t === 'n' || t === '') return false;
      return null;
    }
    return text;
  }

  function prepare(src) {
    var lines = String(src).split(/\r\n|\n|\r/), kept = [], args = null, params = null;
    for (var i = 0; i < lines.length; i++) {
      var l = lines[i];
      if (l.indexOf(ARGS) === 0) { try { args = JSON.parse(l.substr(ARGS.length)); } catch (e) {} kept.push(''); continue; }
      if (l.indexOf(PARAMS) === 0) { try { params = JSON.parse(l.substr(PARAMS.length)); } catch (e) {} kept.push(''); continue; }
      // Preprocessor directives (#target, #include, #targetengine) are not
      // JavaScript; the line stays, empty, so line numbers hold.
      if (/^\s*#/.test(l)) { kept.push(''); continue; }
      kept.push(l);
    }
    var decl = declarations(lines), values = {}, i2;
    for (i2 = 0; i2 < decl.length; i2++) { var v = typed(decl[i2].type, decl[i2].def); if (v !== null && decl[i2].key) values[decl[i2].key] = v; }
    if (params instanceof Array)
      for (i2 = 0; i2 < decl.length && i2 < params.length; i2++) { var pv = typed(decl[i2].type, params[i2]); if (pv !== null) values[decl[i2].key] = pv; }
    if (args && typeof args === 'object' && !(args instanceof Array)) for (var k in args) values[k] = args[k];
    var any = false;
    for (var k2 in values) { any = true; break; }
    return { source: kept.join('\n'), params: any ? values : null };
  }

  global.AI_runJsx = function (src) {
    var output = '';
    function writeln() {
      var parts = [];
      for (var i = 0; i < arguments.length; i++) parts.push(String(arguments[i]));
      var line = parts.join(' ');
      output += line + '\n';
      if (global.ace_wk_logger) global.ace_wk_logger.log(line);
    }
    global.$ = { writeln: writeln, write: function (t) { output += String(t); }, sleep: function () {}, global: global,
                 os: 'Linux', version: '4.0', engineName: 'main', fileName: '' };
    global.print = writeln;
    global.console = { log: writeln, info: writeln, warn: writeln, error: writeln };
    var host = global.__NORV_host;
    global.alert = function (m) { if (host) host.alert(m === undefined ? '' : String(m)); };
    global.confirm = function (m) { return host ? !!host.confirm(m === undefined ? '' : String(m)) : false; };
    global.prompt = function (m, d) {
      if (!host) return null;
      return host.prompt(m === undefined ? '' : String(m), d === undefined || d === null ? '' : String(d));
    };
    var prepared = prepare(src);
    if (prepared.params) global.NORV_PARAMS = prepared.params;
    try {
      var value = (0, eval)(prepared.source);
      return { ok: true, output: output, value: value === undefined || value === null ? null : scriptValueText(value) };
    } catch (e) {
      var text = String(e);
      if (e && typeof e === 'object' && e.stack !== undefined) text += ' | ' + String(e.stack);
      return { ok: false, output: output, error: text };
    }
  };

  // The value as the caller shows it: a text as it stands, arrays and
  // objects as compact JSON, anything else as its JSON form.
  function scriptValueText(v) {
    if (typeof v === 'string') return v;
    try {
      if (typeof v === 'object') { var j = JSON.stringify(v); if (j !== undefined) return j; }
      var one = JSON.stringify([v]);
      if (one && one.length >= 2 && one !== '[null]') return one.substring(1, one.length - 1);
    } catch (e) {}
    return String(v);
  }
})(this);
