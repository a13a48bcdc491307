// The plain unpacker the site's u.js is checked against: the same packed
// form read as plainly as it can be written (a digit found by searching the
// alphabet, the text built one character at a time, the packing escape
// undone by a regular expression, number lists found by another), with no
// tables, typed arrays or block moves. plainUnpacker(digits, literals) gives
// { page(packed), numberLists(text) }: page() the restored text of a packed
// page or an Error as u.js words it; numberLists() { text, lists } as u.js's
// K_ReadNumberLists leaves the text and K_PageNumbers.
'use strict';

function plainUnpacker(digits, literals) {
  const base = digits.length >> 1;
  const alphabet = digits.slice(0, 2 * base);
  const damaged = (pos) => new Error('Damaged packed text at ' + pos);

  function restore(packed) {
    let pos = 0;
    // the lowest digit first; a digit of the upper half says more follow;
    // eight digits at most
    const number = () => {
      let v = 0, m = 1;
      for (let k = 0; k < 8; k++) {
        if (pos >= packed.length) throw damaged(pos);
        // the table u.js keeps gives a repeated digit its last place
        const d = alphabet.lastIndexOf(packed[pos++]);
        if (d < 0) throw damaged(pos);
        if (d < base) return v + d * m;
        v += (d - base) * m;
        m *= base;
      }
      throw damaged(pos);
    };
    const n = number();
    const out = [];
    while (out.length < n) {
      const a = number(), c = number();
      if (a === 0) {
        if (c < 1 || c > literals.length) throw damaged(pos);
        out.push(literals[c - 1]);
      } else {
        if (c < 1 || a - 1 + c > out.length || out.length + c > n) throw damaged(pos);
        for (let i = 0; i < c; i++) out.push(out[a - 1 + i]);
      }
    }
    if (pos !== packed.length) throw damaged(pos);
    return out.join('');
  }

  // backslash + backslash, "r" or "n": one backslash, CR LF, LF
  const page = (packed) => restore(packed).replace(/\\([\\rn])/g, (m, c) => (c === 'r' ? '\r\n' : c === 'n' ? '\n' : '\\'));

  // A list: ".Set([", a line break, at least 64 characters of number text,
  // "]", and JSON reads it; it becomes K_PageNumbers[k] in the text.
  function numberLists(text) {
    const lists = [];
    const out = text.replace(/\.Set\(\[(\r?\n)([-+.,0-9eE]*)\]/g, (all, br, run) => {
      if (run.length < 64) return all;
      let v;
      try { v = JSON.parse('[' + run + ']'); } catch (e) { return all; }
      lists.push(v);
      return '.Set(K_PageNumbers[' + (lists.length - 1) + ']';
    });
    return { text: out, lists };
  }

  return { page, numberLists };
}

module.exports = { plainUnpacker };
