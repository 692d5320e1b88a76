// Drives the tuning page in headless Chromium over the DevTools protocol
// (a pipe: no port, no network): opens each view of a job, waits for the
// page's first recompute, reads its digest and report, optionally takes a
// screenshot, changes a control the way a person does (the element's value
// and its event), and times repeated recomputes for the benchmark.
//
// Usage: node tune_page_driver.js CHROMIUM PROFILE_DIR JOB.json
// JOB.json: {"views": [{"url": "file:///...#mode=fixed&gamma=2.2&gain=1",
//             "shot": "/path/a.png",                       (optional)
//             "change": {"id": "gamma-slider", "value": "1.5", "event": "input"},
//             "shotAfter": "/path/b.png",                  (optional)
//             "afterRgba": true,                           (optional)
//             "recomputes": 20}]}                          (optional: timings)
// Prints {"views": [{"digest", "settings", "hash", "ms", "afterRgbaCrc",
//                    "digestAfter", "settingsAfter", "hashAfter", "times": [...]}]}.
// Exits 3 when Chromium cannot start, 1 on any other failure.
'use strict';
const {spawn} = require('child_process');
const fs = require('fs');

const [chromium, profile, jobPath] = process.argv.slice(2);
const job = JSON.parse(fs.readFileSync(jobPath, 'utf8'));

const args = ['--headless', '--remote-debugging-pipe', '--disable-gpu', '--no-first-run',
              '--disable-background-networking', '--disable-component-update', '--disable-sync',
              '--hide-scrollbars', '--user-data-dir=' + profile, 'about:blank'];
// Chromium's sandbox refuses to run as root; any other user keeps it.
if (process.getuid && process.getuid() === 0) args.unshift('--no-sandbox');
const browser = spawn(chromium, args, {stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe']});
let stderr = '';
browser.stderr.on('data', (d) => { stderr += d; });

let started = false;
browser.on('error', (e) => { console.error('chromium cannot start: ' + e.message); process.exit(3); });
browser.on('exit', (code) => {
  if (!started) {
    console.error('chromium cannot start (exit ' + code + '): ' + stderr.slice(0, 400));
    process.exit(3);
  }
});

const toBrowser = browser.stdio[3], fromBrowser = browser.stdio[4];
let nextId = 1, buffer = '';
const pending = new Map();
fromBrowser.on('data', (chunk) => {
  buffer += chunk.toString('utf8');
  let end;
  while ((end = buffer.indexOf('\0')) >= 0) {
    const message = JSON.parse(buffer.slice(0, end));
    buffer = buffer.slice(end + 1);
    if (message.id && pending.has(message.id)) {
      const {resolve, reject} = pending.get(message.id);
      pending.delete(message.id);
      if (message.error) reject(new Error(JSON.stringify(message.error))); else resolve(message.result);
    }
  }
});

function send(method, params = {}, sessionId = undefined) {
  const id = nextId++;
  const message = {id, method, params};
  if (sessionId) message.sessionId = sessionId;
  toBrowser.write(JSON.stringify(message) + '\0');
  return new Promise((resolve, reject) => pending.set(id, {resolve, reject}));
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function evaluate(session, expression) {
  const result = await send('Runtime.evaluate', {expression, returnByValue: true, awaitPromise: true}, session);
  if (result.exceptionDetails) throw new Error(result.exceptionDetails.text + ' in ' + expression);
  return result.result.value;
}

// Waits until the page has recomputed more than `after` times.
async function waitForRecompute(session, after, what) {
  let last = '';
  for (let i = 0; i < 1200; ++i) {
    const s = await evaluate(session,
      '(() => { const t = window.vornTune; const st = document.getElementById("status");' +
      ' return {n: t ? t.state.recomputes : 0, status: st ? st.textContent : "no page",' +
      ' error: st && st.className === "error" ? st.textContent : ""}; })()');
    last = s.status;
    if (s.error) throw new Error(what + ': the page says: ' + s.error);
    if (s.n > after) return s.n;
    await sleep(50);
  }
  throw new Error(what + ': the page did not recompute within 60 s (it says: ' + last + ')');
}

async function shot(session, path) {
  const {data} = await send('Page.captureScreenshot', {format: 'png'}, session);
  fs.writeFileSync(path, Buffer.from(data, 'base64'));
}

const readDigest = '(() => ({digest: document.getElementById("digest").textContent,' +
  ' settings: document.getElementById("digest").dataset.settings, hash: location.hash.slice(1),' +
  ' ms: window.vornTune.state.lastMs}))()';

// zlib's CRC-32 of the after-frame canvas's RGBA bytes.
const readAfterRgba = '(() => { const c = document.getElementById("after");' +
  ' const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;' +
  ' const t = new Uint32Array(256); for (let n = 0; n < 256; ++n) { let k = n;' +
  ' for (let j = 0; j < 8; ++j) k = k & 1 ? 0xEDB88320 ^ (k >>> 1) : k >>> 1; t[n] = k >>> 0; }' +
  ' let crc = 0xFFFFFFFF; for (let i = 0; i < d.length; ++i) crc = t[(crc ^ d[i]) & 255] ^ (crc >>> 8);' +
  ' return ((crc ^ 0xFFFFFFFF) >>> 0).toString(16).padStart(8, "0"); })()';

async function main() {
  const {targetInfos} = await send('Target.getTargets');
  started = true;
  const page = targetInfos.find((t) => t.type === 'page');
  const {sessionId: session} = await send('Target.attachToTarget', {targetId: page.targetId, flatten: true});
  await send('Page.enable', {}, session);
  await send('Runtime.enable', {}, session);
  await send('Emulation.setDeviceMetricsOverride',
             {width: 1400, height: 1600, deviceScaleFactor: 1, mobile: false}, session);
  const results = [];
  for (const view of job.views) {
    await send('Page.navigate', {url: 'about:blank'}, session);
    await sleep(50);
    await send('Page.navigate', {url: view.url}, session);
    const n = await waitForRecompute(session, 0, view.url);
    const result = await evaluate(session, readDigest);
    if (view.afterRgba) result.afterRgbaCrc = await evaluate(session, readAfterRgba);
    if (view.shot) await shot(session, view.shot);
    if (view.change) {
      const c = view.change;
      await evaluate(session, `(() => { const e = document.getElementById(${JSON.stringify(c.id)});` +
        ` if (e.type === 'checkbox' || e.type === 'radio') e.checked = ${JSON.stringify(c.value)} !== 'false';` +
        ` else e.value = ${JSON.stringify(c.value)};` +
        ` e.dispatchEvent(new Event(${JSON.stringify(c.event || 'change')}, {bubbles: true})); })()`);
      await waitForRecompute(session, n, view.url + ' after the change');
      const after = await evaluate(session, readDigest);
      result.digestAfter = after.digest;
      result.settingsAfter = after.settings;
      result.hashAfter = after.hash;
      await sleep(100);  // one frame painted
      if (view.shotAfter) await shot(session, view.shotAfter);
    }
    if (view.recomputes) {
      result.times = await evaluate(session, `(() => { const times = [];` +
        ` for (let i = 0; i < ${Number(view.recomputes)}; ++i) { vornTune.recompute(); times.push(vornTune.state.lastMs); }` +
        ` return times; })()`);
    }
    results.push(result);
  }
  console.log(JSON.stringify({views: results}));
}

const deadline = setTimeout(() => { console.error('the browser did not finish in 300 s'); browser.kill(); process.exit(1); }, 300000);
// The browser is gone before the driver ends, so that its profile folder can
// be removed at once.
function finish(code) {
  clearTimeout(deadline);
  const kill = setTimeout(() => browser.kill('SIGKILL'), 5000);
  browser.removeAllListeners('exit');
  browser.on('exit', () => { clearTimeout(kill); process.exit(code); });
  if (browser.exitCode !== null || browser.signalCode !== null) process.exit(code);
  browser.kill();
}
main().then(() => finish(0), (e) => { console.error(e.message); finish(1); });
