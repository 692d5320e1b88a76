// Compares the conformance walk of the native build with the WebAssembly
// build's, line by line. Every field must agree but pow=, the C library's
// own powf bits, whose agreement is counted and reported per family.
//
// Usage: node compare_walks.js NATIVE.txt WASM.txt
'use strict';
const fs = require('fs');

const [nativePath, wasmPath] = process.argv.slice(2);
const native = fs.readFileSync(nativePath, 'utf8').split('\n');
const wasm = fs.readFileSync(wasmPath, 'utf8').split('\n');

const families = new Map();
let faults = 0;
const count = Math.max(native.length, wasm.length);
for (let i = 0; i < count; ++i) {
  const a = native[i], b = wasm[i];
  if (a === undefined || b === undefined) {
    console.log(`line ${i + 1}: only the ${a === undefined ? 'wasm' : 'native'} walk has it`);
    ++faults;
    break;
  }
  if (a === '' && b === '') continue;
  const family = a.split(' ')[0];
  if (!families.has(family)) families.set(family, {lines: 0, pow: 0, powSame: 0});
  const f = families.get(family);
  ++f.lines;
  const strip = (line) => line.replace(/ pow=[0-9a-f]{8}/, '');
  if (strip(a) !== strip(b)) {
    if (faults < 20) console.log(`line ${i + 1} differs:\n  native ${a}\n  wasm   ${b}`);
    ++faults;
  }
  const pa = / pow=([0-9a-f]{8})/.exec(a), pb = / pow=([0-9a-f]{8})/.exec(b);
  if (pa && pb) {
    ++f.pow;
    if (pa[1] === pb[1]) ++f.powSame;
  }
}
for (const [name, f] of families) {
  let line = `${name}: ${f.lines} lines`;
  if (f.pow > 0)
    line += `; powf(x/255, 1/gamma) for x = 0..255 bit for bit the same in ${f.powSame} of ` +
            `${f.pow} gammas`;
  console.log(line);
}
if (faults > 0) {
  console.log(`${faults} lines differ between the native and the WebAssembly build`);
  process.exit(1);
}
console.log('the WebAssembly build gives the native build\'s bytes, results and log lines');
