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

// Returns the restored text; throws an Error for a damaged packed text.
function K_UnpackText(packed) {
  var base = K_PackDigits.length >> 1;
  var value = [], i;
  for (i = 0; i < 2 * base; i++) value[K_PackDigits.charCodeAt(i)] = i;
  var pos = 0, plen = packed.length;

  function damaged() { return new Error('Damaged packed text at ' + pos); }
  function number() {
    var v = 0, m = 1, k, d;
    for (k = 0; k < 8; k++) {
      if (pos >= plen) throw damaged();
      d = value[packed.charCodeAt(pos++)];
      if (d === undefined) throw damaged();
      if (d < base) return v + d * m;
      v += (d - base) * m;
      m *= base;
    }
    throw damaged();
  }

  var n = number();
  var out = new Uint16Array(n), o = 0, a, c;
  while (o < n) {
    a = number();
    c = number();
    if (a === 0) {
      if (c < 1 || c > K_PackLiterals.length) throw damaged();
      out[o++] = K_PackLiterals.charCodeAt(c - 1);
    } else {
      if (c < 1 || a - 1 + c > o || o + c > n) throw damaged();
      for (i = a - 1; c > 0; c--) out[o++] = out[i++];
    }
  }
  if (pos !== plen) throw damaged();

  var parts = [], step = 8192;
  for (i = 0; i < n; i += step)
    parts.push(String.fromCharCode.apply(null, out.subarray(i, Math.min(n, i + step))));
  return parts.join('');
}

// Undoes the packing escape of a page: a doubled backslash is one backslash,
// a backslash and "r" a line break (CR LF), a backslash and "n" a lone LF;
// everything else stays.
function K_UndoPackEscape(text) {
  return text.replace(/\\([\\rn])/g, function (m, c) { return c === 'r' ? '\r\n' : c === 'n' ? '\n' : '\\'; });
}

// A packed page calls this with its archive name ("" for a library page) and
// its packed text: the restored page runs as a script of the global scope,
// as if its text had stood in the page itself.
function UnpackArch(name, packed) {
  var text = K_UndoPackEscape(K_UnpackText(packed));
  (0, eval)(text);
}
