// The tuning page: decodes the frames the tool embedded, runs the library
// (the WebAssembly module VornTune) on every change of a setting, and shows
// what it reported, the curve, the histograms and the frame before and after.
// The settings live in the URL's hash, so a link reproduces a view.
'use strict';

(function () {
  const data = JSON.parse(document.getElementById('vorn-data').textContent);
  const $ = (id) => document.getElementById(id);
  const statusLine = $('status');

  // What the page shows; the hash holds the same.
  const settings = {
    mode: data.settings.mode,
    gamma: data.settings.gamma,
    gain: data.settings.gain,
    inPlace: data.settings.inPlace,
    frame: 0,
    view: 'side',
  };

  let lib = null;      // the module, once loaded
  let frame = null;    // the frame on show: sizes and buffers in the module's memory
  let frameToken = 0;  // a frame decoded after a newer one was asked for is dropped
  const state = {ready: false, recomputes: 0, lastMs: 0};
  window.vornTune = {state, recompute: () => recompute(), settings};

  function fail(message) {
    statusLine.textContent = message;
    statusLine.className = 'error';
  }

  // ---- Frames: PNG files, decoded here so that no colour management or
  // premultiplied alpha of the browser's own decoder touches a byte.

  function fromBase64(text) {
    const raw = atob(text);
    const bytes = new Uint8Array(raw.length);
    for (let i = 0; i < raw.length; ++i) bytes[i] = raw.charCodeAt(i);
    return bytes;
  }

  async function inflate(bytes) {
    const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate'));
    return new Uint8Array(await new Response(stream).arrayBuffer());
  }

  function paeth(a, b, c) {
    const p = a + b - c;
    const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
  }

  // 8-bit gray, gray+alpha, RGB and RGBA, not interlaced: what the tool writes.
  async function decodePng(bytes) {
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const signature = [137, 80, 78, 71, 13, 10, 26, 10];
    if (signature.some((b, i) => bytes[i] !== b)) throw new Error('embedded frame is no PNG');
    let at = 8, width = 0, height = 0, channels = 0;
    const parts = [];
    while (at + 8 <= bytes.length) {
      const length = view.getUint32(at);
      const type = String.fromCharCode(...bytes.subarray(at + 4, at + 8));
      const body = bytes.subarray(at + 8, at + 8 + length);
      if (type === 'IHDR') {
        width = view.getUint32(at + 8);
        height = view.getUint32(at + 12);
        const depth = body[8], colour = body[9], interlace = body[12];
        channels = {0: 1, 4: 2, 2: 3, 6: 4}[colour];
        if (depth !== 8 || !channels || interlace !== 0) throw new Error('embedded PNG of a kind the page does not read');
      } else if (type === 'IDAT') {
        parts.push(body);
      } else if (type === 'IEND') {
        break;
      }
      at += 12 + length;
    }
    let total = 0;
    for (const p of parts) total += p.length;
    const joined = new Uint8Array(total);
    total = 0;
    for (const p of parts) { joined.set(p, total); total += p.length; }
    const filtered = await inflate(joined);
    const rowBytes = width * channels;
    if (filtered.length < (rowBytes + 1) * height) throw new Error('embedded PNG is short');
    const pixels = new Uint8Array(rowBytes * height);
    for (let y = 0; y < height; ++y) {
      const kind = filtered[y * (rowBytes + 1)];
      const src = y * (rowBytes + 1) + 1, dst = y * rowBytes, up = dst - rowBytes;
      for (let x = 0; x < rowBytes; ++x) {
        const a = x >= channels ? pixels[dst + x - channels] : 0;
        const b = y > 0 ? pixels[up + x] : 0;
        const c = x >= channels && y > 0 ? pixels[up + x - channels] : 0;
        const v = filtered[src + x];
        let out;
        switch (kind) {
          case 0: out = v; break;
          case 1: out = v + a; break;
          case 2: out = v + b; break;
          case 3: out = v + ((a + b) >> 1); break;
          case 4: out = v + paeth(a, b, c); break;
          default: throw new Error('embedded PNG with an unknown row filter');
        }
        pixels[dst + x] = out & 255;
      }
    }
    return {width, height, channels, pixels};
  }

  // ---- The module's memory.

  function heap() { return lib.HEAPU8; }

  function freeFrame() {
    if (!frame) return;
    for (const p of [frame.luma, frame.mapped, frame.before, frame.after, frame.firstAt, frame.hist])
      lib._free(p);
    frame = null;
  }

  // RGBA in the module's memory straight into the canvases, no copy in
  // between.
  function putRgba(canvases, rgbaPtr) {
    const {width, height} = frame;
    const view = new Uint8ClampedArray(heap().buffer, rgbaPtr, width * height * 4);
    const image = new ImageData(view, width, height);
    for (const canvas of canvases) canvas.getContext('2d').putImageData(image, 0, 0);
  }

  // Everything of a frame that no setting changes is prepared here, once:
  // the luma plane, its histogram, mean and first pixel of every level, and
  // the frame as RGBA. A recompute then only maps the plane and moves each
  // pixel by the change of its luma.
  async function showFrame(index) {
    const token = ++frameToken;
    statusLine.textContent = 'decoding frame ' + index + '…';
    const decoded = await decodePng(fromBase64(data.frames[index]));
    if (token !== frameToken) return;
    freeFrame();
    const {width, height, channels, pixels} = decoded;
    const count = width * height;
    frame = {
      width, height, channels,
      luma: lib._malloc(count),
      mapped: lib._malloc(count),
      before: lib._malloc(count * 4),
      after: lib._malloc(count * 4),
      firstAt: lib._malloc(256 * 4),
      hist: lib._malloc(256 * 4),
      mean: 0,
    };
    const source = lib._malloc(pixels.length);
    heap().set(pixels, source);
    lib._VornTuneExtractLuma(source, width, height, channels, frame.luma);
    lib._VornTuneToRgba(source, width, height, channels, frame.before);
    lib._free(source);
    frame.mean = lib._VornTuneFrameStats(frame.luma, width, height, frame.firstAt, frame.hist);
    for (const id of ['before', 'after', 'split-before', 'split-after']) {
      $(id).width = width;
      $(id).height = height;
    }
    putRgba([$('before'), $('split-before')], frame.before);
    recompute();
  }

  // ---- One run of the library and everything it feeds.

  // The float the tool's command line makes of a text (the module parses it
  // as the tool does), or null when the text is no number.
  function parseNumber(text) {
    const bytes = new TextEncoder().encode(text.trim());
    const at = lib._malloc(bytes.length + 12);
    heap().set(bytes, at);
    heap()[at + bytes.length] = 0;
    const out = (at + bytes.length + 4) & ~3;  // an aligned float after the text
    const ok = lib._VornTuneParseNumber(at, out);
    const value = new DataView(heap().buffer).getFloat32(out, true);
    lib._free(at);
    return ok ? value : null;
  }

  function recompute() {
    if (!frame) return;
    const fixed = settings.mode === 'fixed';
    const gamma = fixed ? parseNumber(settings.gamma) : 1, gain = fixed ? parseNumber(settings.gain) : 1;
    if (gamma === null || gain === null) {
      fail('gamma and gain need numbers, as vornswproc gtm takes them');
      return;
    }
    const t0 = performance.now();
    const {width, height} = frame;
    lib._VornTuneRun(frame.luma, frame.mapped, width, height, fixed ? 1 : 0, gamma, gain,
                     settings.inPlace ? 1 : 0, frame.firstAt, frame.hist, frame.mean);
    const report = JSON.parse(lib.UTF8ToString(lib._VornTuneReport()));
    if (report.result !== 4) {
      lib._VornTuneShiftRgba(frame.before, frame.luma, frame.mapped, width, height, frame.channels,
                             frame.after);
      putRgba([$('after'), $('split-after')], frame.after);
    }
    const ms = performance.now() - t0;
    state.lastMs = ms;
    ++state.recomputes;
    showReport(report, ms);
    drawCurve();
    drawHistograms();
    showCommands();
    statusLine.textContent = 'ready';
    statusLine.className = '';
    state.ready = true;
  }

  // A plain decimal, which a slider can show.
  function isNumberText(text) {
    return /^\s*[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?\s*$/.test(text);
  }

  function showReport(report, ms) {
    $('report-result').textContent = report.resultName + ' (' + report.result + ')';
    $('report-mean').textContent = report.hasStats ? String(report.meanLuma) : 'not reported';
    $('report-gain').textContent = report.hasApplied || report.hasStats ? String(report.gain) : 'not reported';
    $('report-gamma').textContent = report.hasApplied || report.hasStats ? String(report.gamma) : 'not reported';
    $('digest').textContent = report.result === 4 ? '' : report.digest;
    $('digest').dataset.settings = hashOf(settings);
    $('recompute-ms').textContent = ms.toFixed(1);
    $('log-lines').textContent = report.lines.join('\n');
  }

  function plotArea(canvas) {
    const g = canvas.getContext('2d');
    g.clearRect(0, 0, canvas.width, canvas.height);
    g.strokeStyle = '#ccc';
    g.strokeRect(20.5, 10.5, canvas.width - 30, canvas.height - 30);
    return g;
  }

  function drawCurve() {
    const canvas = $('curve');
    const g = plotArea(canvas);
    const curve = heap().subarray(lib._VornTuneCurve(), lib._VornTuneCurve() + 256);
    const w = canvas.width - 30, h = canvas.height - 30;
    g.strokeStyle = '#ddd';
    g.beginPath();
    g.moveTo(20, 10 + h);
    g.lineTo(20 + w, 10);
    g.stroke();
    g.strokeStyle = '#1f5fbf';
    g.lineWidth = 2;
    g.beginPath();
    for (let x = 0; x < 256; ++x) {
      const px = 20 + (x / 255) * w, py = 10 + h - (curve[x] / 255) * h;
      if (x === 0) g.moveTo(px, py); else g.lineTo(px, py);
    }
    g.stroke();
    g.lineWidth = 1;
  }

  function drawHistograms() {
    const canvas = $('histograms');
    const g = plotArea(canvas);
    const hist = new Uint32Array(heap().buffer, lib._VornTuneHistograms(), 512);
    let max = 1;
    for (let i = 0; i < 512; ++i) max = Math.max(max, hist[i]);
    const w = canvas.width - 30, h = canvas.height - 30;
    const colours = ['rgba(31,95,191,0.6)', 'rgba(217,130,43,0.6)'];
    for (let k = 0; k < 2; ++k) {
      g.fillStyle = colours[k];
      for (let v = 0; v < 256; ++v) {
        const bar = (Math.sqrt(hist[k * 256 + v]) / Math.sqrt(max)) * h;
        g.fillRect(20 + (v / 256) * w, 10 + h - bar, w / 256, bar);
      }
    }
  }

  // ---- What the current settings are as a command and as a Python call.

  function shellWord(word) {
    return /^[A-Za-z0-9_@%+=:,./-]+$/.test(word) ? word : "'" + word.replace(/'/g, "'\\''") + "'";
  }

  function showCommands() {
    const words = ['vornswproc', 'gtm'];
    if (settings.mode === 'fixed') words.push('--gamma', settings.gamma.trim(), '--gain', settings.gain.trim());
    else words.push('--adaptive');
    if (settings.inPlace) words.push('--in-place');
    words.push(...data.inputWords, data.outputName);
    $('command-line').textContent = words.map(shellWord).join(' ');
    $('python-call').textContent = settings.mode === 'fixed'
      ? 'vorn.gtm(plane, gamma=' + settings.gamma.trim() + ', gain=' + settings.gain.trim() + ')'
      : 'vorn.gtm(plane)';
  }

  // The clipboard where the browser offers it to a file:// page, else the
  // text selected for the person to copy.
  function copyText(element) {
    const select = () => {
      const range = document.createRange();
      range.selectNodeContents(element);
      getSelection().removeAllRanges();
      getSelection().addRange(range);
    };
    if (navigator.clipboard && navigator.clipboard.writeText)
      navigator.clipboard.writeText(element.textContent).catch(select);
    else
      select();
  }

  // ---- Settings: the controls and the hash.

  function hashOf(s) {
    const parts = ['mode=' + s.mode, 'gamma=' + encodeURIComponent(s.gamma.trim()),
                   'gain=' + encodeURIComponent(s.gain.trim())];
    if (s.inPlace) parts.push('inplace=1');
    if (s.frame > 0) parts.push('frame=' + s.frame);
    if (s.view !== 'side') parts.push('view=' + s.view);
    return parts.join('&');
  }

  function readHash() {
    const params = new URLSearchParams(location.hash.replace(/^#/, ''));
    if (params.get('mode') === 'fixed' || params.get('mode') === 'adaptive') settings.mode = params.get('mode');
    // A gamma or gain alone in the link means the fixed curve.
    if (params.has('gamma')) settings.gamma = params.get('gamma');
    if (params.has('gain')) settings.gain = params.get('gain');
    if (!params.has('mode') && (params.has('gamma') || params.has('gain'))) settings.mode = 'fixed';
    settings.inPlace = params.get('inplace') === '1' || params.get('inplace') === 'true';
    const f = parseInt(params.get('frame') || '0', 10);
    settings.frame = f >= 0 && f < data.frames.length ? f : 0;
    settings.view = params.get('view') === 'split' ? 'split' : 'side';
  }

  function writeHash() {
    history.replaceState(null, '', '#' + hashOf(settings));
  }

  function showControls() {
    $('mode-' + settings.mode).checked = true;
    $('fixed-settings').classList.toggle('off', settings.mode !== 'fixed');
    $('gamma-number').value = settings.gamma;
    $('gain-number').value = settings.gain;
    if (isNumberText(settings.gamma)) $('gamma-slider').value = settings.gamma;
    if (isNumberText(settings.gain)) $('gain-slider').value = settings.gain;
    $('in-place').checked = settings.inPlace;
    $('frame-slider').value = settings.frame;
    $('frame-number').textContent = settings.frame;
    $('view-' + settings.view).checked = true;
    $('side').hidden = settings.view !== 'side';
    $('split').hidden = settings.view !== 'split';
  }

  function changed(what) {
    writeHash();
    showControls();
    if (what === 'frame') showFrame(settings.frame).catch((e) => fail(e.message));
    else if (what !== 'view') recompute();
  }

  function wireControls() {
    for (const mode of ['adaptive', 'fixed'])
      $('mode-' + mode).addEventListener('change', () => { settings.mode = mode; changed('mode'); });
    for (const name of ['gamma', 'gain']) {
      $(name + '-slider').addEventListener('input', (e) => {
        settings[name] = e.target.value;
        if (settings.mode !== 'fixed') settings.mode = 'fixed';
        changed(name);
      });
      $(name + '-number').addEventListener('change', (e) => {
        settings[name] = e.target.value.trim();
        if (settings.mode !== 'fixed') settings.mode = 'fixed';
        changed(name);
      });
    }
    $('in-place').addEventListener('change', (e) => { settings.inPlace = e.target.checked; changed('inPlace'); });
    $('frame-slider').addEventListener('input', (e) => { settings.frame = Number(e.target.value); changed('frame'); });
    for (const view of ['side', 'split'])
      $('view-' + view).addEventListener('change', () => { settings.view = view; changed('view'); });
    $('split-position').addEventListener('input', (e) => {
      $('split-after').style.clipPath = 'inset(0 0 0 ' + e.target.value + '%)';
    });
    $('split-after').style.clipPath = 'inset(0 0 0 50%)';
    for (const button of document.querySelectorAll('button[data-copy]'))
      button.addEventListener('click', () => copyText($(button.dataset.copy)));
    window.addEventListener('hashchange', () => {
      const previous = settings.frame;
      readHash();
      showControls();
      if (settings.frame !== previous) showFrame(settings.frame).catch((e) => fail(e.message));
      else recompute();
    });
  }

  async function start() {
    $('source-name').textContent = data.name;
    $('source-facts').textContent = data.facts;
    if (data.frames.length > 1) {
      $('frame-picker').hidden = false;
      $('frame-slider').max = data.frames.length - 1;
    }
    readHash();
    showControls();
    wireControls();
    lib = await VornTune();
    await showFrame(settings.frame);
  }

  start().catch((e) => fail('the page could not start: ' + e.message));
})();
