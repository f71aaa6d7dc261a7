// The page around the game: the loader's settings, the save's lock and write-back, the
// first-gesture sound, export and import, and a small state hook (window.brickfield) that
// the browser test reads.
(function () {
  'use strict';
  var params = new URLSearchParams(location.search);
  var levels = params.get('mode') === 'levels';
  var canvas = document.getElementById('canvas');
  var messages = [];
  var firstFrameAt = null;

  function show(text, isError) {
    messages.push(text);
    var box = document.getElementById('messages');
    var line = document.createElement('div');
    line.textContent = text;
    if (!isError) line.style.background = '#1d2a3af2';
    line.onclick = function () { line.remove(); };
    box.appendChild(line);
    setTimeout(function () { line.remove(); }, 12000);
  }

  // A WebGL that draws on the CPU costs more than SDL's software renderer, which redraws
  // only what changed.
  function softwareGl() {
    var choice = params.get('renderer');
    if (choice === 'software') return true;
    if (choice === 'webgl') return false;
    var gl = document.createElement('canvas').getContext('webgl');
    if (!gl) return true;
    var info = gl.getExtension('WEBGL_debug_renderer_info');
    var name = info ? String(gl.getParameter(info.UNMASKED_RENDERER_WEBGL)) : '';
    return /SwiftShader|llvmpipe|softpipe|Software/i.test(name);
  }

  // Two tabs on one save would overwrite each other's progress: a second one waits until
  // the first has gone (a reload hands the lock over in a moment).
  var ready = new Promise(function (resolve) {
    if (!navigator.locks) return resolve();
    var waiting = setTimeout(function () {
      show('Brickfield is open in another tab of this browser; it starts here once that one closes.', false);
      document.getElementById('loading').textContent = 'Open in another tab';
    }, 1500);
    navigator.locks.request('brickfield-save', function () {
      clearTimeout(waiting);
      document.getElementById('loading').textContent = 'Loading Brickfield…';
      resolve();
      return new Promise(function () {});
    });
  });

  var args = [];
  if (levels) args.push('--levels');
  if (softwareGl()) args.push('--software');
  // ?seed=N plays the game a load printed ("seed N") again; without it every load draws one.
  var seed = params.get('seed');
  if (seed && /^[0-9]+$/.test(seed)) args.push('--seed', seed);

  var Module = {
    canvas: canvas,
    arguments: args,
    bfReady: ready,
    print: function (text) { console.log(text); },
    printErr: function (text) {
      if (text.indexOf('error: ') === 0) {
        console.error(text);
        show(text.substring(7), true);
      } else {
        console.log(text);
      }
    },
    bfMessage: function (text) { Module.printErr(text); },
    // Once per load; the game opened again after an import starts its count anew.
    bfFirstFrame: function () {
      if (firstFrameAt !== null) return;
      firstFrameAt = performance.now();
      document.getElementById('loading').remove();
    },
    onAbort: function (what) { show('The game stopped: ' + what, true); },
    // The game's own way to the other mode, as the menu's link goes there.
    bfSwitchMode: function (mode) {
      location.search = mode === 'levels' ? '?mode=levels' : '';
    },
  };
  window.Module = Module;

  function call(name) { return Module['_' + name] ? Module['_' + name]() : undefined; }

  // Hidden is the last moment a phone reliably gives a page before it may be killed.
  function pause() {
    if (!Module._bf_pause) return;
    Module._bf_pause();
    Module.bfSnapshotNow();
    Module.bfFlushNow();
  }
  document.addEventListener('visibilitychange', function () {
    if (document.visibilityState === 'hidden') pause();
    else call('bf_resume');
  });
  window.addEventListener('pagehide', pause);
  window.addEventListener('pageshow', function (e) {
    if (e.persisted && document.visibilityState !== 'hidden') call('bf_resume');
  });

  // Browsers let sound start only after a gesture on the page.
  function firstGesture() {
    call('bf_start_audio');
    var sdl = Module.SDL2;
    if (sdl && sdl.audioContext && sdl.audioContext.state === 'suspended') sdl.audioContext.resume();
    ['pointerdown', 'keydown', 'touchend'].forEach(function (t) {
      window.removeEventListener(t, firstGesture, true);
    });
  }
  ['pointerdown', 'keydown', 'touchend'].forEach(function (t) {
    window.addEventListener(t, firstGesture, true);
  });
  canvas.addEventListener('pointerdown', function () { canvas.focus(); });

  var menu = document.getElementById('menu');
  document.getElementById('menu-button').onclick = function () { menu.classList.toggle('open'); };
  var switchMode = document.getElementById('switch-mode');
  if (levels) {
    switchMode.textContent = 'Idle game';
    switchMode.href = '?';
  }

  document.getElementById('export-save').onclick = function () {
    menu.classList.remove('open');
    var file = '/tmp/brickfield-save.json';
    if (Module.ccall('bf_export', 'number', ['string'], [file]) !== 0) return;
    var bytes = Module.FS.readFile(file);
    var url = URL.createObjectURL(new Blob([bytes], { type: 'application/json' }));
    var a = document.createElement('a');
    a.href = url;
    a.download = 'brickfield-save-' + new Date().toISOString().replace(/[:.]/g, '-') + '.json';
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(function () { URL.revokeObjectURL(url); }, 10000);
    show('Save exported as ' + a.download, false);
  };
  var picker = document.getElementById('import-file');
  document.getElementById('import-save').onclick = function () {
    menu.classList.remove('open');
    picker.value = '';
    picker.click();
  };
  picker.onchange = function () {
    var chosen = picker.files && picker.files[0];
    if (!chosen) return;
    chosen.arrayBuffer().then(function (buffer) {
      var file = '/tmp/brickfield-import.json';
      Module.FS.writeFile(file, new Uint8Array(buffer));
      var result = Module.ccall('bf_import', 'number', ['string'], [file]);
      if (result === 0) show('Save imported; the previous one is kept beside it.', false);
    });
  };

  function json(ptr) { return JSON.parse(Module.UTF8ToString(ptr)); }
  window.brickfield = {
    ready: function () { return firstFrameAt !== null; },
    state: function () {
      var s = Module._bf_state ? json(Module._bf_state()) : {};
      s.messages = messages.slice();
      s.firstFrameMs = firstFrameAt;
      s.save = Module.bfSyncState ? Module.bfSyncState() : null;
      return s;
    },
    // A control's box in page pixels (CSS), for a real tap on it.
    button: function (name) {
      var r = json(Module.ccall('bf_button', 'number', ['string'], [name]));
      if (r.x === undefined) return null;
      var box = canvas.getBoundingClientRect();
      var sx = box.width / canvas.width, sy = box.height / canvas.height;
      return { x: box.left + r.x * sx, y: box.top + r.y * sy, w: r.w * sx, h: r.h * sy, active: r.active };
    },
    saved: function () { return Module.bfSaved(); },
  };
})();
