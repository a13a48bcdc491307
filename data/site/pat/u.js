// Unpacker of the packed pages of the published atlas. The site builder fills
// in the two alphabets when it writes this file into the site.
//
// A packed text is a run of numbers written with the digit alphabet: the
// first B = floor(length / 2) characters are a last digit (0 .. B-1), the
// next B a digit that more digits follow; the least significant digit comes
// first. The first number is the length of the text; then come pairs: a
// position (1-based, in the text restored so far) and the count of
// characters to copy from there, or 0 and the 1-based index of a character
// of the literal alphabet.

var K_PackDigits = '(#CharNumString#)';
var K_PackLiterals = '(#ValidCharString#)';

// Each character code's digit, plus 256 for a digit that more digits
// follow (a digit is below 128: the digit alphabet holds at most 256
// characters; -1 for a code that is not a digit), in a table of all character
// codes (the alphabets hold letters far beyond ASCII); the literal
// alphabet's codes, and whether one of them is a surrogate; and, where the
// browser decodes windows-1251 and every literal is one of its characters,
// each literal's byte there (else null). Made by the first page unpacked.
var K_PackValue = null, K_PackLiteralCodes = null, K_PackLiteralSurrogate = false, K_PackLiteralBytes = null;
function K_PackTables() {
  var value = new Int16Array(65536), lit = new Uint16Array(K_PackLiterals.length);
  var base = K_PackDigits.length >> 1, i, k, all, text, bytes;
  value.fill(-1);
  for (i = 0; i < 2 * base; i++) value[K_PackDigits.charCodeAt(i)] = i < base ? i : (i - base) | 256;
  for (i = 0; i < lit.length; i++) {
    lit[i] = K_PackLiterals.charCodeAt(i);
    if ((lit[i] & 0xf800) === 0xd800) K_PackLiteralSurrogate = true;
  }
  if (typeof TextDecoder === 'function') {
    try {
      all = new Uint8Array(256);
      for (i = 0; i < 256; i++) all[i] = i;
      text = new TextDecoder('windows-1251').decode(all);
      bytes = new Uint8Array(lit.length);
      for (i = 0; i < lit.length; i++) {
        k = text.indexOf(K_PackLiterals.charAt(i));
        if (k < 0) break;
        bytes[i] = k;
      }
      if (text.length === 256 && i === lit.length) K_PackLiteralBytes = bytes;
    } catch (e) {
      K_PackLiteralBytes = null;
    }
  }
  K_PackLiteralCodes = lit;
  K_PackValue = value;
}

function K_PackDamaged(pos) { return new Error('Damaged packed text at ' + pos); }

// The restored text as character codes (with bytes true, as windows-1251
// bytes, which K_PackLiteralBytes must allow); throws an Error for a damaged
// packed text. Every number, the length, a position or a count, is read by
// the same lines of the loop, and a number's later digits all by the same
// lines: an optimised loop that met some line only late (a count of two
// digits, a position of three) would be thrown away there and made again.
// A copy, never overlapping the place it is copied to, is one block move
// when it is long.
function K_UnpackCodes(packed, bytes) {
  if (K_PackValue === null) K_PackTables();
  var value = K_PackValue, lit = bytes ? K_PackLiteralBytes : K_PackLiteralCodes, nLit = lit.length;
  var base = K_PackDigits.length >> 1, pos = 0, plen = packed.length;
  var n = -1, a = 0, v, d, m, k, i, o = 0, step = 0, out = null;
  while (o < n || n < 0) {
    // a number: the lowest digit first, eight digits at most
    if (pos >= plen) throw K_PackDamaged(pos);
    d = value[packed.charCodeAt(pos++)];
    if (d < 0) throw K_PackDamaged(pos);
    for (v = d & 255, m = 1, k = 1; d > 255; v += (d & 255) * m) {
      m *= base;
      if (pos >= plen || k++ === 8) throw K_PackDamaged(pos);
      d = value[packed.charCodeAt(pos++)];
      if (d < 0) throw K_PackDamaged(pos);
    }
    if (n < 0) {
      n = v;
      out = bytes ? new Uint8Array(n) : new Uint16Array(n);
    } else if (step === 0) {
      a = v;
      step = 1;
    } else {
      step = 0;
      if (a === 0) {
        if (v < 1 || v > nLit) throw K_PackDamaged(pos);
        out[o++] = lit[v - 1];
      } else {
        if (v < 1 || a - 1 + v > o || o + v > n) throw K_PackDamaged(pos);
        if (v > 32) { out.copyWithin(o, a - 1, a - 1 + v); o += v; }
        else for (i = a - 1; v > 0; v--) out[o++] = out[i++];
      }
    }
  }
  if (pos !== plen) throw K_PackDamaged(pos);
  return out;
}

// The text of the character codes codes[0 .. n-1]: decoded as UTF-16 in one
// step where the browser can and the codes hold no surrogate (a lone one
// would not decode as itself), else in slices of character codes. plain
// says the caller has seen no surrogate among them.
function K_CodesText(codes, n, plain) {
  var parts = [], step = 8192, i;
  if (typeof TextDecoder === 'function') {
    if (!plain) for (i = 0; i < n && (codes[i] & 0xf800) !== 0xd800; i++);
    if (plain || i === n) return new TextDecoder('utf-16le').decode(codes.subarray(0, n));
  }
  for (i = 0; i < n; i += step)
    parts.push(String.fromCharCode.apply(null, codes.subarray(i, Math.min(n, i + step))));
  return parts.join('');
}

// Returns the restored text; throws an Error for a damaged packed text.
function K_UnpackText(packed) {
  var codes = K_UnpackCodes(packed);
  return K_CodesText(codes, codes.length);
}

// The restored text of a page, its packing escape undone: a doubled
// backslash is one backslash, a backslash and "r" a line break (CR LF), a
// backslash and "n" a lone LF; everything else stays. No escape makes the
// text longer, so it is undone in place: the browser finds each backslash
// (a data page has a few thousand among millions of codes) and moves the
// runs between them. Only a literal can bring a surrogate into the text.
// Where the literals allow, the text is restored as windows-1251 bytes: half
// the memory for the copies to read from, and one decoding step.
function K_UnpackPage(packed) {
  if (K_PackValue === null) K_PackTables();
  var bytes = K_PackLiteralBytes !== null;
  var t = K_UnpackCodes(packed, bytes), n = t.length, i = t.indexOf(92), k = i < 0 ? n : i, from = k, c;
  while (i >= 0) {
    if (from < i) {
      t.copyWithin(k, from, i);
      k += i - from;
    }
    c = i + 1 < n ? t[i + 1] : 0;
    if (c === 114) { t[k++] = 13; t[k++] = 10; from = i + 2; }
    else if (c === 110) { t[k++] = 10; from = i + 2; }
    else { t[k++] = 92; from = c === 92 ? i + 2 : i + 1; }
    i = t.indexOf(92, from);
  }
  if (from < n) {
    t.copyWithin(k, from, n);
    k += n - from;
  }
  if (bytes) return new TextDecoder('windows-1251').decode(t.subarray(0, k));
  return K_CodesText(t, k, !K_PackLiteralSurrogate);
}

// The number lists of an archive page, read by JSON.parse rather than
// compiled: a list's values stand on the line after "TUC(...).Set([" up to
// its "]" (as the writers put a data vector). A raw line break is never
// inside a string literal, so such a line is code; a list JSON does not read
// as it stands (holes, NaN, Infinity) stays in the text. The page's text
// takes K_PageNumbers[k] in its place.
var K_PageNumbers = null;
function K_ReadNumberLists(text) {
  var head = '.Set([', run = /[-+.,0-9eE]*/y, parts = [], lists = [], from = 0, at = 0, i, m, v;
  for (;;) {
    at = text.indexOf(head, at);
    if (at < 0) break;
    i = at + head.length;
    at = i;
    if (text.charCodeAt(i) === 13) i++;
    if (text.charCodeAt(i) !== 10) continue;
    run.lastIndex = ++i;
    m = run.exec(text)[0];
    if (m.length < 64 || text.charCodeAt(i + m.length) !== 93) continue;
    try { v = JSON.parse(text.slice(at - 1, i + m.length + 1)); } catch (e) { continue; }
    parts.push(text.slice(from, at - 1), 'K_PageNumbers[' + lists.length + ']');
    lists.push(v);
    from = at = i + m.length + 1;
  }
  if (!lists.length) return text;
  parts.push(text.slice(from));
  K_PageNumbers = lists;
  return parts.join('');
}

// A packed page calls this with its archive name ("" for a library page) and
// its packed text: the restored page runs as a script of the global scope,
// as if its text had stood in the page itself.
function UnpackArch(name, packed) {
  var text = K_UnpackPage(packed), saved = K_PageNumbers;
  try {
    (0, eval)(name ? K_ReadNumberLists(text) : text);
  } finally {
    K_PageNumbers = saved;
  }
}
