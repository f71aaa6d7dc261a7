// The page around the game: the loader's settings, the save's lock and write-back, the
// first-gesture sound, the clipboard, downloads and the file picker the settings page asks
// for, the offline cache's updates, small messages over the game, and a state hook
// (window.brickfield) that the browser test reads.
(function () {
  'use strict';
  // The build's file names (web/pack.js writes them in).
  var files = '__BRICKFIELD_FILES__';
  var params = new URLSearchParams(location.search);
  var levels = params.get('mode') === 'levels';
  var canvas = document.getElementById('canvas');
  var loading = document.getElementById('loading');
  var messages = [];
  var firstFrameAt = null;
  var started = false;

  // ---- messages

  // The game's own rectangle in the canvas: its screen, as tall as the canvas between the
  // reference's 9:16 and 9:21, fitted, bars beside it or above and below beyond those.
  function gameArea() {
    var box = canvas.getBoundingClientRect();
    var shape = Math.min(Math.max(box.height / Math.max(1, box.width), 1280 / 720), 21 / 9);
    var scale = Math.min(box.width / 720, box.height / (720 * shape));
    var w = 720 * scale, h = 720 * shape * scale;
    return { x: box.left + (box.width - w) / 2, y: box.top + (box.height - h) / 2, w: w, h: h };
  }

  // The game's cards; while one is open the toasts keep off its buttons and text.
  var cards = ['OfflineCard', 'PrestigeConfirmCard', 'SettingsCard', 'ProgressCard', 'Briefing',
    'WinPanel', 'LosePanel'];
  function openCard() {
    for (var i = 0; i < cards.length; ++i) {
      var r = window.brickfield.button(cards[i]);
      if (r && r.active) return r;
    }
    return null;
  }

  // Toasts sit at the foot of the play field, over the game's own panel when the scene has
  // one, away from the top bar and the hints under it, and let every tap through. Over an
  // open card they take the free band under it, or the one over it when that is larger.
  var placing = null;
  function placeToasts() {
    var box = document.getElementById('toasts');
    var area = gameArea();
    var bottom = Infinity;
    var card = null;
    if (firstFrameAt !== null) {
      ['CollectButton', 'BottomPanel'].forEach(function (name) {
        var r = window.brickfield.button(name);
        if (r && r.active) bottom = Math.min(bottom, r.y);
      });
      card = openCard();
    }
    if (bottom === Infinity) bottom = area.y + area.h * 0.7;
    bottom -= 8;
    box.style.left = area.x + 'px';
    box.style.width = area.w + 'px';
    // As large as the game's own small text, within what a page reads well.
    box.style.fontSize = Math.max(13, Math.min(22, area.w * 0.036)) + 'px';
    if (card) {
      var height = box.offsetHeight;
      var bar = window.brickfield.button('TopBar');
      var top = bar && bar.active ? bar.y + bar.h : area.y;
      var under = { from: card.y + card.h + 8, to: area.y + area.h - 8 };
      var over = { from: top + 8, to: card.y - 8 };
      var roomUnder = under.to - under.from, roomOver = over.to - over.from;
      if (roomUnder >= height || roomUnder >= roomOver) bottom = Math.min(under.to, under.from + height);
      else bottom = over.to;
    }
    box.style.bottom = window.innerHeight - bottom + 'px';
    // A card may open or close while a toast shows.
    if (box.childElementCount > 0 && placing === null) placing = setInterval(placeToasts, 200);
    if (box.childElementCount === 0 && placing !== null) {
      clearInterval(placing);
      placing = null;
    }
  }

  function toast(text, isError) {
    messages.push(text);
    var box = document.getElementById('toasts');
    var line = document.createElement('div');
    line.className = isError ? 'toast error' : 'toast';
    line.textContent = text;
    line.setAttribute('role', isError ? 'alert' : 'status');
    box.appendChild(line);
    placeToasts();
    setTimeout(function () { line.remove(); }, isError ? 9000 : 4500);
  }

  // The game cannot go on (no WebAssembly, a file that did not arrive): the loading panel
  // says so and stays, with a way to try again.
  var fatal = false;
  function stop(text) {
    if (fatal) return;
    fatal = true;
    messages.push(text);
    var panel = loading.isConnected ? loading : document.body.appendChild(loading);
    panel.className = 'failed';
    panel.setAttribute('role', 'alert');
    panel.replaceChildren();
    var p = document.createElement('p');
    p.textContent = text;
    var again = document.createElement('button');
    again.textContent = 'Reload';
    again.onclick = function () { location.reload(); };
    panel.append(p, again);
  }

  // ---- the game's loader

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
      loading.textContent = 'Brickfield is open in another tab of this browser; it starts here once that one closes.';
    }, 1500);
    navigator.locks.request('brickfield-save', function () {
      clearTimeout(waiting);
      if (!fatal) loading.textContent = 'Loading Brickfield…';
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
  // Amounts take the decimal separator of the browser's language, as the desktop takes the
  // locale's.
  try {
    var parts = new Intl.NumberFormat(navigator.language).formatToParts(1.5);
    if (parts.some(function (p) { return p.type === 'decimal' && p.value === ','; })) args.push('--decimal-comma');
  } catch (e) { /* the point, then */ }

  var Module = {
    canvas: canvas,
    arguments: args,
    bfReady: ready,
    locateFile: function (name) {
      if (name === 'brickfield.wasm') return files.wasm;
      if (name === 'brickfield.data') return files.data;
      return name;
    },
    print: function (text) { console.log(text); },
    printErr: function (text) {
      if (text.indexOf('error: ') === 0) {
        console.error(text);
        toast(text.substring(7), true);
      } else {
        console.log(text);
      }
    },
    bfMessage: function (text) { Module.printErr(text); },
    // Once per load; the game opened again after an import starts its count anew.
    bfFirstFrame: function () {
      if (firstFrameAt !== null) return;
      firstFrameAt = performance.now();
      loading.remove();
      if (!document.activeElement || document.activeElement === document.body) canvas.focus({ preventScroll: true });
      placeToasts();
      // Once the game runs: its files are in the browser's cache then, and the offline
      // copy takes them from there instead of downloading them a second time.
      register();
    },
    onAbort: function (what) {
      if (firstFrameAt === null) stop('Brickfield could not start (' + what + '). Check the connection and reload the page.');
      else toast('The game stopped: ' + what, true);
    },
    // The game's own way to the other mode.
    bfSwitchMode: function (mode) {
      location.search = mode === 'levels' ? '?mode=levels' : '';
    },
  };
  window.Module = Module;

  function startGame() {
    if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
      stop('Brickfield needs WebAssembly, which this browser does not run or has switched off. ' +
        'Open the page in a current browser, or switch WebAssembly on in this one.');
      return;
    }
    started = true;
    var script = document.createElement('script');
    script.src = files.js;
    script.onerror = function () {
      stop('Brickfield could not be loaded: the game\'s files did not arrive. Check the connection and reload the page.');
    };
    document.body.appendChild(script);
  }
  // A file that fails in the loader (the content's download) throws outside any promise.
  window.addEventListener('error', function (e) {
    if (started && firstFrameAt === null) {
      stop('Brickfield could not start: ' + (e.message || 'a file did not load') +
        '. Check the connection and reload the page.');
    }
  });

  // ---- offline: the service worker and its updates

  var swOk = 'serviceWorker' in navigator && window.isSecureContext;
  var updateReady = false;
  // A new build waits until the page starts again: it is taken before the game loads, so
  // the files of one run all come from one build.
  function takeWaitingBuild() {
    if (!swOk) return Promise.resolve();
    return navigator.serviceWorker.getRegistration().then(function (reg) {
      if (!reg || !reg.waiting || !navigator.serviceWorker.controller) return;
      // Once within a few seconds at most: a handover that does not hold does not loop.
      var key = 'brickfield-took-over';
      var last = Number(sessionStorage.getItem(key) || 0);
      if (Date.now() - last < 10000) return;
      sessionStorage.setItem(key, String(Date.now()));
      return new Promise(function (resolve) {
        navigator.serviceWorker.addEventListener('controllerchange', function () { location.reload(); });
        reg.waiting.postMessage('take-over');
        // Should the handover not come, this build plays.
        setTimeout(resolve, 8000);
      });
    }).catch(function () {});
  }
  var registered = false;
  function register() {
    if (!swOk || registered) return;
    registered = true;
    navigator.serviceWorker.register('sw.js').then(function (reg) {
      var tell = function (worker) {
        if (updateReady || !worker) return;
        var check = function () {
          if (worker.state === 'installed' && navigator.serviceWorker.controller) {
            updateReady = true;
            toast('A new version of Brickfield is ready: it starts the next time the game opens.', false);
          }
        };
        worker.addEventListener('statechange', check);
        check();
      };
      if (reg.waiting) tell(reg.waiting);
      reg.addEventListener('updatefound', function () { tell(reg.installing); });
    }).catch(function (e) {
      console.log('working without the offline cache: ' + e);
    });
  }
  takeWaitingBuild().then(startGame);

  // ---- pause, sound, keys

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
  canvas.addEventListener('pointerdown', function () { canvas.focus({ preventScroll: true }); });

  // Ahead of the game's own key handling: Tab moves the focus on, as on any page, and
  // Escape closes the page's own box first.
  var box = document.getElementById('textbox');
  // The focus ring shows for the keyboard only: Tab turns it on, a tap off.
  window.addEventListener('pointerdown', function () { document.body.classList.remove('keys'); }, true);
  window.addEventListener('keydown', function (e) {
    if (e.key === 'Tab') {
      document.body.classList.add('keys');
      e.stopPropagation();
    } else if (e.key === 'Escape' && !box.hidden) {
      e.stopPropagation();
      e.preventDefault();
      closeBox(null);
    }
  }, true);
  window.addEventListener('keyup', function (e) {
    if (e.key === 'Tab' || (e.key === 'Escape' && box.dataset.justClosed)) {
      e.stopPropagation();
      delete box.dataset.justClosed;
    }
  }, true);
  window.addEventListener('resize', placeToasts);
  document.getElementById('turn-anyway').onclick = function () {
    document.body.classList.add('sideways-ok');
    canvas.focus({ preventScroll: true });
  };

  // ---- the settings page's backups: clipboard, downloads, file picker

  var boxText = document.getElementById('textbox-text');
  var boxAction = document.getElementById('textbox-action');
  var boxDone = null;
  // The text box stands in for a clipboard the browser will not open to the page: the save
  // to copy by hand, or a place to paste one.
  function openBox(kind, text) {
    document.getElementById('textbox-title').textContent = kind === 'copy'
      ? 'The browser would not let the page copy. Select the text and copy it yourself.'
      : 'The browser would not let the page read the clipboard. Paste your save here.';
    boxText.value = text || '';
    boxText.readOnly = kind === 'copy';
    boxAction.textContent = kind === 'copy' ? 'Done' : 'Import';
    boxDone = kind === 'copy' ? null : function (t) { answerClipboard(t); };
    box.hidden = false;
    boxText.focus();
    if (kind === 'copy') boxText.select();
  }
  function closeBox(text) {
    if (box.hidden) return;
    box.hidden = true;
    box.dataset.justClosed = '1';
    var done = boxDone;
    boxDone = null;
    if (done) done(text);
    canvas.focus({ preventScroll: true });
  }
  boxAction.onclick = function () { closeBox(boxText.value); };
  document.getElementById('textbox-cancel').onclick = function () { closeBox(null); };

  // Long texts go through a file: a string argument would be copied onto the game's stack.
  function handText(fn, text) {
    if (text === null || text === undefined) return Module.ccall(fn, null, ['number'], [0]);
    var file = '/tmp/brickfield-handed.json';
    Module.FS.writeFile(file, text);
    Module.ccall(fn, null, ['string'], [file]);
  }
  function answerClipboard(text) { handText('bf_clipboard_answer', text); }

  // Called from the game within the frame of the tap that asked: the browser still counts
  // it as the player's gesture.
  Module.bfClipboardWrite = function (text) {
    if (!navigator.clipboard || !navigator.clipboard.writeText) {
      openBox('copy', text);
      return 1;
    }
    navigator.clipboard.writeText(text).catch(function () { openBox('copy', text); });
    return 1;
  };
  Module.bfClipboardRead = function () {
    if (!navigator.clipboard || !navigator.clipboard.readText) return openBox('paste');
    navigator.clipboard.readText().then(answerClipboard, function () { openBox('paste'); });
  };
  Module.bfOfferFile = function (path) {
    var bytes;
    try {
      bytes = Module.FS.readFile(path);
    } catch (e) {
      return 0;
    }
    var url = URL.createObjectURL(new Blob([bytes], { type: 'application/json' }));
    var a = document.createElement('a');
    a.href = url;
    a.download = path.substring(path.lastIndexOf('/') + 1);
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(function () { URL.revokeObjectURL(url); }, 10000);
    return 1;
  };
  var picker = document.getElementById('import-file');
  Module.bfPickFile = function () {
    picker.value = '';
    picker.click();
  };
  picker.onchange = function () {
    var chosen = picker.files && picker.files[0];
    if (!chosen) return;
    chosen.text().then(function (text) { handText('bf_file_chosen', text); }, function (e) {
      toast('The file could not be read: ' + e, true);
    });
  };

  // ---- the save's protection from the browser's clean-up

  // 1 persisted, 0 not asked yet, -1 refused.
  var persisted = 0;
  if (navigator.storage && navigator.storage.persisted) {
    navigator.storage.persisted().then(function (p) { if (p) persisted = 1; }, function () {});
  }
  Module.bfStoragePersisted = function () { return persisted; };
  // Asked after the first purchase: a browser grants it to a page that is used, and a
  // fresh game has nothing to lose yet.
  var asking = setInterval(function () {
    if (!Module._bf_state || persisted !== 0) return;
    if (!navigator.storage || !navigator.storage.persist) return clearInterval(asking);
    var s = JSON.parse(Module.UTF8ToString(Module._bf_state()));
    if (!(s.ballsBought > 0)) return;
    clearInterval(asking);
    navigator.storage.persist().then(function (p) { persisted = p ? 1 : -1; }, function () { persisted = -1; });
  }, 2000);

  // ---- the test's hook

  function json(ptr) { return JSON.parse(Module.UTF8ToString(ptr)); }
  window.brickfield = {
    ready: function () { return firstFrameAt !== null; },
    state: function () {
      var s = Module._bf_state ? json(Module._bf_state()) : {};
      s.messages = messages.slice();
      s.firstFrameMs = firstFrameAt;
      s.save = Module.bfSyncState ? Module.bfSyncState() : null;
      s.persisted = persisted;
      s.updateReady = updateReady;
      return s;
    },
    // A control's box in page pixels (CSS), for a real tap on it, and the box its taps reach.
    button: function (name) {
      if (!Module.ccall) return null;
      var r = json(Module.ccall('bf_button', 'number', ['string'], [name]));
      if (r.x === undefined) return null;
      var box = canvas.getBoundingClientRect();
      var sx = box.width / canvas.width, sy = box.height / canvas.height;
      var css = function (q) { return { x: box.left + q.x * sx, y: box.top + q.y * sy, w: q.w * sx, h: q.h * sy }; };
      var out = css(r);
      out.active = r.active;
      if (r.hit) out.hit = css(r.hit);
      return out;
    },
    saved: function () { return Module.bfSaved(); },
    // The page's own message, as the game's lines and the update notice show.
    toast: toast,
  };
})();
