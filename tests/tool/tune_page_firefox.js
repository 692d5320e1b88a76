// Drives the tuning page in headless Firefox over its Marionette protocol
// (a loopback port Firefox picks itself and writes into the profile): opens
// each view of a job, waits for the page's first recompute and reads its
// digest and, optionally, the after-frame's RGBA. The job and the output are
// those of tune_page_driver.js (Chromium), for the fields read here.
//
// Usage: node tune_page_firefox.js FIREFOX PROFILE_DIR JOB.json
// JOB.json: {"views": [{"url": "file:///...#mode=fixed&gamma=2.2&gain=1", "afterRgba": true}]}
// Prints {"views": [{"digest", "settings", "hash", "afterRgbaCrc"}]}.
// Exits 3 when Firefox cannot start, 1 on any other failure.
'use strict';
const {spawn} = require('child_process');
const fs = require('fs');
const net = require('net');
const path = require('path');

const [firefox, profile, jobPath] = process.argv.slice(2);
const job = JSON.parse(fs.readFileSync(jobPath, 'utf8'));
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Port 0: Firefox takes a free port and names it in MarionetteActivePort.
fs.writeFileSync(path.join(profile, 'user.js'),
                 'user_pref("marionette.port", 0);\nuser_pref("browser.shell.checkDefaultBrowser", false);\n');
const portFile = path.join(profile, 'MarionetteActivePort');
fs.rmSync(portFile, {force: true});
const browser = spawn(firefox, ['--headless', '--marionette', '--no-remote', '--profile', profile,
                                'about:blank'], {stdio: ['ignore', 'ignore', 'pipe']});
let stderr = '';
browser.stderr.on('data', (d) => { stderr += d; });
let started = false;
browser.on('error', (e) => { console.error('firefox cannot start: ' + e.message); process.exit(3); });
browser.on('exit', (code) => {
  if (!started) {
    console.error('firefox cannot start (exit ' + code + '): ' + stderr.slice(0, 400));
    process.exit(3);
  }
});

// Marionette frames are "LENGTH:JSON"; a command is [0, id, name, params],
// its answer [1, id, error, result].
let socket = null, buffer = '', nextId = 1;
const pending = new Map();
function onData(chunk) {
  buffer += chunk.toString('utf8');
  for (;;) {
    const colon = buffer.indexOf(':');
    if (colon < 0) return;
    const length = Number(buffer.slice(0, colon));
    if (Buffer.byteLength(buffer.slice(colon + 1)) < length) return;
    const bytes = Buffer.from(buffer.slice(colon + 1));
    const message = JSON.parse(bytes.subarray(0, length).toString('utf8'));
    buffer = bytes.subarray(length).toString('utf8');
    if (Array.isArray(message) && pending.has(message[1])) {
      const {resolve, reject} = pending.get(message[1]);
      pending.delete(message[1]);
      if (message[2]) reject(new Error(JSON.stringify(message[2]))); else resolve(message[3]);
    }
  }
}
function send(name, params = {}) {
  const id = nextId++;
  const text = JSON.stringify([0, id, name, params]);
  socket.write(Buffer.byteLength(text) + ':' + text);
  return new Promise((resolve, reject) => pending.set(id, {resolve, reject}));
}
async function evaluate(expression) {
  return (await send('WebDriver:ExecuteScript', {script: 'return ' + expression + ';', args: []})).value;
}

async function connect() {
  for (let i = 0; i < 600; ++i) {
    const text = fs.existsSync(portFile) ? fs.readFileSync(portFile, 'utf8').trim() : '';
    if (text) {
      socket = net.connect(Number(text), '127.0.0.1');
      socket.on('data', onData);
      await new Promise((resolve, reject) => { socket.once('connect', resolve); socket.once('error', reject); });
      await sleep(100);  // the greeting, which answers nothing
      return;
    }
    await sleep(100);
  }
  console.error('firefox cannot start: no Marionette port within 60 s: ' + stderr.slice(0, 400));
  browser.kill();
  process.exit(3);
}

const readDigest = '({digest: document.getElementById("digest").textContent,' +
  ' settings: document.getElementById("digest").dataset.settings, hash: location.hash.slice(1),' +
  ' recomputes: window.vornTune ? window.vornTune.state.recomputes : 0,' +
  ' error: document.getElementById("status").className === "error" ? document.getElementById("status").textContent : ""})';
// zlib's CRC-32 of the after-frame canvas's RGBA bytes.
const readAfterRgba = '(() => { const c = document.getElementById("after");' +
  ' const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;' +
  ' const t = new Uint32Array(256); for (let n = 0; n < 256; ++n) { let k = n;' +
  ' for (let j = 0; j < 8; ++j) k = k & 1 ? 0xEDB88320 ^ (k >>> 1) : k >>> 1; t[n] = k >>> 0; }' +
  ' let crc = 0xFFFFFFFF; for (let i = 0; i < d.length; ++i) crc = t[(crc ^ d[i]) & 255] ^ (crc >>> 8);' +
  ' return ((crc ^ 0xFFFFFFFF) >>> 0).toString(16).padStart(8, "0"); })()';

async function main() {
  await connect();
  started = true;
  await send('WebDriver:NewSession', {capabilities: {}});
  const results = [];
  for (const view of job.views) {
    await send('WebDriver:Navigate', {url: 'about:blank'});
    await send('WebDriver:Navigate', {url: view.url});
    let s = null;
    for (let i = 0; i < 1200; ++i) {
      s = await evaluate(readDigest);
      if (s.error) throw new Error(view.url + ': the page says: ' + s.error);
      if (s.recomputes > 0) break;
      await sleep(50);
    }
    if (!s || s.recomputes === 0) throw new Error(view.url + ': the page did not recompute within 60 s');
    const result = {digest: s.digest, settings: s.settings, hash: s.hash};
    if (view.afterRgba) result.afterRgbaCrc = await evaluate(readAfterRgba);
    results.push(result);
  }
  console.log(JSON.stringify({views: results}));
  await send('Marionette:Quit', {flags: ['eForceQuit']}).catch(() => {});
}

const deadline = setTimeout(() => { console.error('the browser did not finish in 300 s'); browser.kill(); process.exit(1); }, 300000);
function finish(code) {
  clearTimeout(deadline);
  if (socket) socket.destroy();
  const kill = setTimeout(() => browser.kill('SIGKILL'), 5000);
  browser.removeAllListeners('exit');
  browser.on('exit', () => { clearTimeout(kill); process.exit(code); });
  if (browser.exitCode !== null || browser.signalCode !== null) process.exit(code);
  browser.kill();
}
main().then(() => finish(0), (e) => { console.error(e.message); finish(1); });
