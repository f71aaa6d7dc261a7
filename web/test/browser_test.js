// The page in the machine's Chromium (headless), served from out/web on 127.0.0.1:
// it loads without a console error and draws the game; a tap and a click on collect
// collect; a reload keeps the money, balls and stage; a page hidden and shown again pays
// the time away by the offline rules (the page's clock is faked); a damaged save in the
// browser's storage is moved aside with one message; the settings page's backups reach the
// player (a download, the file picker, the system clipboard); the page installs and plays
// offline; its messages keep off the game's top bar; keys and fallbacks.
// Usage: node browser_test.js PAGE_DIR GAME_JS [SCREENSHOT_DIR], where GAME_JS is the
// command-line game built for node: it plays the save the offline test imports.
// Exit code 0 when all pass.
'use strict';
const assert = require('assert/strict');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawn } = require('child_process');
const puppeteer = require('puppeteer-core');
const { decodePng } = require('./png');

const pageDir = path.resolve(process.argv[2] || 'out/web');
const gameJs = path.resolve(process.argv[3] || path.join(pageDir, '..', 'web-build', 'src', 'app', 'brickfield.js'));
const shotDir = path.resolve(process.argv[4] || path.join(pageDir, '..', 'web-test'));
const chromium = process.env.CHROMIUM || '/usr/bin/chromium';
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function serve(dir = pageDir) {
  return new Promise((resolve, reject) => {
    const child = spawn(process.execPath, [path.join(__dirname, '..', 'serve.js'), dir, '0'], {
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    child.stdout.on('data', (d) => {
      const m = /http:\/\/127\.0\.0\.1:(\d+)\//.exec(String(d));
      if (m) resolve({ child, origin: `http://127.0.0.1:${m[1]}` });
    });
    child.on('exit', (code) => reject(new Error(`the server stopped (${code})`)));
  });
}

async function waitFor(page, predicate, arg, what, timeoutMs = 15000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    // A page that navigates meanwhile (a reload, a new build taking over) is asked again.
    const value = await page.evaluate(predicate, arg).catch((e) => {
      if (/context was destroyed|Cannot find context|detached/i.test(String(e))) return null;
      throw e;
    });
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}

const state = (page) => page.evaluate(() => window.brickfield.state());

// A page with its console watched; the clock can be moved on (Date.now, which the game's
// local clock reads) without touching the frame timing.
const openPages = [];
// Servers and the like a test started, stopped after it whatever happened.
const cleanups = [];
async function open(browser, url, viewport = { width: 360, height: 640 }, context = null) {
  const page = await (context || browser).newPage();
  openPages.push(page);
  const errors = [];
  page.on('console', (m) => {
    if (m.type() === 'error') errors.push(m.text());
  });
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.evaluateOnNewDocument(() => {
    const realNow = Date.now.bind(Date);
    window.__clockOffsetMs = 0;
    Date.now = () => realNow() + window.__clockOffsetMs;
  });
  await page.setViewport({ ...viewport, hasTouch: true });
  await page.goto(url);
  await waitFor(page, () => window.brickfield && window.brickfield.ready(), null, 'the first frame');
  // A save the earlier tests left, played a minute ago, is a return: its welcome-back card
  // would lie over what a test taps. Tests that want the card make it after this.
  const s = await page.evaluate(() => window.brickfield.state());
  if (s.offline && s.offline.shown) {
    await tap(page, 'OfflineCollectButton');
    await waitFor(page, () => !window.brickfield.state().offline.shown, null, 'the welcome-back card collected', 5000);
  }
  return { page, errors };
}

async function canvasPixels(page) {
  const clip = await page.evaluate(() => {
    const r = document.getElementById('canvas').getBoundingClientRect();
    return { x: r.left, y: r.top, width: r.width, height: r.height };
  });
  return decodePng(await page.screenshot({ clip }));
}

// The game's screen inside the canvas: 720 wide and as tall as the canvas's shape between
// 9:16 and 9:21, fitted, bars beside it (or above and below beyond 9:21).
function gameArea(img) {
  const shape = Math.min(Math.max(img.height / img.width, 1280 / 720), 21 / 9);
  const scale = Math.min(img.width / 720, img.height / (720 * shape));
  const w = Math.round(720 * scale), h = Math.round(720 * shape * scale);
  return { x: Math.floor((img.width - w) / 2), y: Math.floor((img.height - h) / 2), w, h };
}

// The share of a pixel row of the canvas that is the colour around the game's screen.
function barShare(img, y) {
  let bar = 0;
  for (let x = 0; x < img.width; ++x) {
    const [r, g, b] = img.pixel(x, y);
    if (r <= 12 && g <= 12 && b <= 17) ++bar;
  }
  return bar / img.width;
}

function checkDrawn(img, label) {
  const area = gameArea(img);
  const colours = new Set();
  for (let y = area.y; y < area.y + area.h; y += 3)
    for (let x = area.x; x < area.x + area.w; x += 3) colours.add(img.pixel(x, y).join(','));
  assert.ok(colours.size > 50, `${label}: the canvas is nearly uniform (${colours.size} colours)`);
  // The top bar: the coin (yellow) and the white stage text.
  let yellow = 0, white = 0;
  for (let y = area.y; y < area.y + Math.round(area.h * 0.045); ++y)
    for (let x = area.x; x < area.x + area.w; ++x) {
      const [r, g, b] = img.pixel(x, y);
      if (r > 200 && g > 150 && b < 100) ++yellow;
      if (r > 200 && g > 200 && b > 200) ++white;
    }
  assert.ok(yellow > 20, `${label}: no coin in the top bar (${yellow} yellow pixels)`);
  assert.ok(white > 20, `${label}: no text in the top bar (${white} white pixels)`);
}

async function control(page, name) {
  const r = await page.evaluate((n) => window.brickfield.button(n), name);
  assert.ok(r && r.active, `${name} is not on screen`);
  return { x: r.x + r.w / 2, y: r.y + r.h / 2 };
}

async function collectWith(page, how) {
  await waitFor(page, () => window.brickfield.state().summary.uncollected > 0, null, 'money earned');
  const before = await state(page);
  const at = await control(page, 'CollectButton');
  if (how === 'tap') await page.touchscreen.tap(at.x, at.y);
  else await page.mouse.click(at.x, at.y);
  // At least what was waiting when the finger came down.
  const target = before.summary.money + before.summary.uncollected;
  await waitFor(page, (m) => window.brickfield.state().summary.money >= m, target * 0.999,
    `the ${how} to collect`, 5000);
  return state(page);
}

async function setHidden(page, hidden) {
  await page.evaluate((h) => {
    Object.defineProperty(document, 'visibilityState', { value: h ? 'hidden' : 'visible', configurable: true });
    Object.defineProperty(document, 'hidden', { value: h, configurable: true });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
}

async function tap(page, name) {
  const at = await control(page, name);
  await page.touchscreen.tap(at.x, at.y);
}

async function openSettings(page) {
  if (!(await state(page)).settings.open) await tap(page, 'SettingsButton');
  await waitFor(page, () => window.brickfield.state().settings.open, null, 'the settings page', 5000);
}

async function closeSettings(page) {
  await tap(page, 'SettingsCloseButton');
  await waitFor(page, () => !window.brickfield.state().settings.open, null, 'the settings page to close', 5000);
}

async function downloadsTo(page) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'brickfield-download-'));
  const cdp = await page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: dir });
  return dir;
}

// "Save to a file" in the settings: the file arrives among the browser's downloads.
async function exportFromSettings(page) {
  const dir = await downloadsTo(page);
  await openSettings(page);
  const before = await state(page);
  await tap(page, 'SettingsSaveFileButton');
  const end = Date.now() + 10000;
  let file;
  while (!file) {
    file = fs.readdirSync(dir).find((f) => /^backup-.*\.json$/.test(f));
    if (!file && Date.now() > end) throw new Error('no save file was downloaded');
    if (!file) await sleep(100);
  }
  await sleep(300);
  const doc = JSON.parse(fs.readFileSync(path.join(dir, file), 'utf8'));
  assert.ok(doc.checksum, 'the download has no checksum');
  const told = await state(page);
  assert.match(told.settings.message, /downloads/);
  await closeSettings(page);
  return { file: path.join(dir, file), money: before.summary.money, stage: before.summary.stage, doc };
}

// Four hours of the bot's play, exported: enough for a few levels of the offline reward's
// minutes, which a fresh save does not have.
function playedSave() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'brickfield-played-'));
  const run = (args) => {
    const r = require('child_process').spawnSync(process.execPath,
      ['--no-experimental-fetch', gameJs, '--data-dir', dir, ...args], { encoding: 'utf8' });
    if (r.status !== 0) throw new Error(`${gameJs} ${args.join(' ')}: ${r.stderr}`);
  };
  run(['--headless', '--bot', '--seconds', '14400', '--seed', '3']);
  run(['--export-save', path.join(dir, 'played.json')]);
  return path.join(dir, 'played.json');
}

// "Load from a file" in the settings opens the browser's file picker.
async function importFromSettings(page, file) {
  await openSettings(page);
  const [chooser] = await Promise.all([page.waitForFileChooser({ timeout: 10000 }),
    tap(page, 'SettingsLoadFileButton')]);
  await chooser.accept([file]);
  await waitFor(page, () => /imported/.test((window.brickfield.state().settings || {}).message || ''),
    null, 'the import', 10000).catch(async (e) => {
    throw new Error(`${e.message}: ${JSON.stringify(await state(page))}`);
  });
  await closeSettings(page);
  await waitFor(page, () => window.brickfield.state().frames > 10, null,
    'the game after the import', 10000);
}

// Two rectangles in page pixels overlap.
const overlaps = (a, b) => a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;

const tests = [];
const test = (name, fn) => tests.push({ name, fn });
let origin;
let browser;
let exported;

const sizes = [{ width: 720, height: 1280 }, { width: 360, height: 640 },
  { width: 412, height: 915, deviceScaleFactor: 3 }];

test('loads without a console error and draws the game with its top bar', async () => {
  for (const viewport of sizes) {
    // Without ?seed= a load draws its own seed and says it; with one it plays that game.
    const { page, errors } = await open(browser, origin + (viewport.width === 720 ? '/' : '/?seed=5'),
      viewport);
    await sleep(3000);
    const s = await state(page);
    assert.equal(s.failure, '');
    assert.equal(s.summary.errors, 0);
    if (viewport.width === 720) assert.ok(s.summary.seed > 0, `seed ${s.summary.seed}`);
    else assert.equal(s.summary.seed, 5);
    assert.ok(s.frames > 60, `only ${s.frames} frames in three seconds`);
    checkDrawn(await canvasPixels(page), `${viewport.width} x ${viewport.height}`);
    await page.screenshot({ path: path.join(shotDir, `page-${viewport.width}x${viewport.height}.png`) });
    assert.deepEqual(errors, []);
    await page.close();
  }
});

test('a tap and a click on collect collect; a reload keeps money, balls and stage', async () => {
  const { page, errors } = await open(browser, origin + '/?seed=1');
  await collectWith(page, 'tap');
  const collected = await collectWith(page, 'click');
  // At once: the last commit must reach the browser's storage as the page goes.
  await page.reload();
  await waitFor(page, () => window.brickfield && window.brickfield.ready(), null, 'the reload');
  const reloaded = await state(page);
  assert.ok(reloaded.summary.money >= collected.summary.money - 1e-3,
    `money ${collected.summary.money} came back as ${reloaded.summary.money}`);
  assert.deepEqual(reloaded.summary.ballsPerTier, collected.summary.ballsPerTier);
  assert.ok(reloaded.summary.stage >= collected.summary.stage);
  assert.deepEqual(errors, []);
  await page.close();
});

test('an imported save, hidden then shown, pays the time away by the offline rules', async () => {
  const { page, errors } = await open(browser, origin + '/?seed=1');
  await importFromSettings(page, playedSave());
  let imported = await state(page);
  assert.ok(imported.summary.stage > 10, `the played save imported as stage ${imported.summary.stage}`);
  // A slow machine: the minutes since the save was played are paid at the import already.
  if (imported.offline && imported.offline.shown) {
    await tap(page, 'OfflineCollectButton');
    await waitFor(page, () => !window.brickfield.state().offline.shown, null, 'the first reward collected', 5000);
    imported = await state(page);
  }
  await sleep(500);
  await setHidden(page, true);
  const hidden = await state(page);
  assert.equal(hidden.paused, true);
  // No frames while hidden, as a browser runs none.
  await sleep(300);
  assert.equal((await state(page)).frames, hidden.frames);
  const awayMinutes = 3;
  await page.evaluate((m) => { window.__clockOffsetMs += m * 60000; }, awayMinutes);
  await setHidden(page, false);
  const shown = await waitFor(page, () => {
    const s = window.brickfield.state();
    return s.offline && s.offline.shown ? s : null;
  }, null, 'the offline reward');
  const o = shown.offline;
  assert.ok(o.maxMinutes >= awayMinutes, `only ${o.maxMinutes} reward minutes`);
  assert.ok(o.allDamage > 0);
  assert.equal(o.minutes, awayMinutes);
  const expected = o.allDamage * 60 * o.minutes * (1 + o.increasePercent / 100);
  assert.ok(Math.abs(o.reward - expected) <= 1e-4 * expected, `reward ${o.reward}, expected ${expected}`);
  const before = shown.summary.money;
  const at = await control(page, 'OfflineCollectButton');
  await page.touchscreen.tap(at.x, at.y);
  await waitFor(page, (m) => window.brickfield.state().summary.money >= m, before + o.reward * 0.999,
    'the reward in the wallet', 5000);
  // Shown again within the same minute: nothing to pay, and the game goes on.
  await setHidden(page, true);
  await setHidden(page, false);
  await sleep(500);
  const again = await state(page);
  assert.equal(again.offline.shown, false);
  assert.ok(again.frames > hidden.frames);
  exported = await exportFromSettings(page);
  assert.deepEqual(errors, []);
  await page.close();
});

test('a damaged save in the browser is moved aside with one message; import brings one back', async () => {
  // Any page of the origin reaches its storage; this one must run no game, and the offline
  // copy answers every navigation with the game (which would find the damage and mend it
  // unseen), so it goes past the worker to the server's plain 404. The last close's copy in
  // localStorage is taken as written to IndexedDB, where the damage is made; the last test's
  // page may still be writing its close-time copies, so it is made until it is seen to stay.
  const blank = await browser.newPage();
  await blank.setBypassServiceWorker(true);
  await blank.goto(origin + '/no-game-here');
  const damage = () => blank.evaluate(() => new Promise((resolve, reject) => {
    localStorage.removeItem('brickfield-save-snapshot');
    const req = indexedDB.open('/save');
    req.onerror = () => reject(req.error);
    req.onsuccess = () => {
      const tx = req.result.transaction(['FILE_DATA'], 'readwrite');
      const store = tx.objectStore('FILE_DATA');
      const get = store.get('/save/save.db');
      get.onsuccess = () => {
        const entry = get.result;
        if (!entry) return reject(new Error('no save.db in the browser storage'));
        entry.contents = new TextEncoder().encode('this is not a database. '.repeat(200));
        entry.timestamp = new Date();
        store.put(entry, '/save/save.db');
      };
      tx.oncomplete = () => { req.result.close(); resolve(); };
      tx.onerror = () => reject(tx.error);
    };
  }));
  const stuck = () => blank.evaluate(() => new Promise((resolve, reject) => {
    if (localStorage.getItem('brickfield-save-snapshot') !== null) return resolve(false);
    const req = indexedDB.open('/save');
    req.onerror = () => reject(req.error);
    req.onsuccess = () => {
      const get = req.result.transaction(['FILE_DATA'], 'readonly').objectStore('FILE_DATA')
        .get('/save/save.db');
      get.onsuccess = () => {
        const entry = get.result;
        const text = entry ? new TextDecoder().decode(entry.contents.slice(0, 24)) : '';
        req.result.close();
        resolve(text === 'this is not a database. ');
      };
      get.onerror = () => reject(get.error);
    };
  }));
  let held = false;
  for (let attempt = 0; attempt < 10 && !held; ++attempt) {
    await damage();
    await sleep(500);
    held = await stuck();
  }
  assert.ok(held, 'the damaged save did not stay in the browser storage');
  await blank.close();

  const { page, errors } = await open(browser, origin + '/?seed=1');
  await sleep(1500);
  const s = await state(page);
  assert.equal(s.messages.length, 1, `messages: ${JSON.stringify(s.messages)}`);
  assert.match(s.messages[0], /save\.db/);
  assert.equal(errors.length, 1, `console errors: ${JSON.stringify(errors)}`);
  const files = await page.evaluate(() => Module.FS.readdir('/save'));
  assert.ok(files.some((f) => /^save\.db\.corrupt-/.test(f)), `files: ${files}`);
  assert.equal(s.summary.stage, 0);
  assert.ok(s.frames > 30);
  // The message lies over the top bar; the canvas under it is what is checked.
  await page.evaluate(() => document.getElementById('toasts').replaceChildren());
  checkDrawn(await canvasPixels(page), 'after the damage');

  // The save exported earlier comes back through the settings page's file picker.
  assert.ok(exported, 'no export to import');
  assert.ok(exported.money > s.summary.money);
  await importFromSettings(page, exported.file);
  const imported = await state(page);
  // The played save switched on the helpers its prestiges unlocked, and auto-buy may spend at
  // once: the money comes back within a hundredth, the stage at least (a fresh game has neither).
  assert.ok(exported.stage > 0 && imported.summary.stage >= exported.stage,
    `exported stage ${exported.stage}, imported ${imported.summary.stage}`);
  assert.ok(Math.abs(imported.summary.money - exported.money) <= 0.01 * exported.money,
    `exported money ${exported.money}, imported ${imported.summary.money}`);
  await page.close();
});

test('installable: a manifest with icons, and a service worker that controls the page', async () => {
  const { page, errors } = await open(browser, origin + '/');
  await waitFor(page, () => navigator.serviceWorker.controller !== null, null, 'the service worker', 20000);
  const cdp = await page.createCDPSession();
  const manifest = await cdp.send('Page.getAppManifest');
  assert.deepEqual(manifest.errors, [], `manifest errors: ${JSON.stringify(manifest.errors)}`);
  const data = JSON.parse(manifest.data);
  assert.equal(data.display, 'standalone');
  assert.equal(data.orientation, 'portrait');
  for (const size of ['192x192', '512x512']) {
    assert.ok(data.icons.some((i) => i.sizes === size && /maskable/.test(i.purpose)), `no maskable ${size} icon`);
    const icon = data.icons.find((i) => i.sizes === size);
    const png = decodePng(Buffer.from(await page.evaluate(async (src) => {
      const r = await fetch(src);
      return Array.from(new Uint8Array(await r.arrayBuffer()));
    }, icon.src)));
    assert.equal(`${png.width}x${png.height}`, size);
  }
  const installability = await cdp.send('Page.getInstallabilityErrors');
  assert.deepEqual(installability.installabilityErrors, [],
    `not installable: ${JSON.stringify(installability.installabilityErrors)}`);
  assert.ok(await page.$('link[rel="apple-touch-icon"]'), 'no apple-touch-icon');
  assert.deepEqual(errors, []);
  await page.close();
});

test('the second load works with the server stopped; the files came compressed with validators', async () => {
  // A server of its own, to stop.
  const own = await serve();
  cleanups.push(() => own.child.kill());
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  const seen = [];
  page.on('response', (r) => seen.push({ url: r.url(), status: r.status(), headers: r.headers(),
    fromSw: r.fromServiceWorker() }));
  await page.setViewport({ width: 360, height: 640, hasTouch: true });
  await page.goto(own.origin + '/');
  await waitFor(page, () => window.brickfield && window.brickfield.ready(), null, 'the first frame');
  await waitFor(page, () => navigator.serviceWorker.controller !== null, null, 'the service worker', 20000);
  const wasm = seen.find((r) => /\.wasm$/.test(r.url) && !r.fromSw);
  assert.ok(wasm, 'the .wasm was not fetched');
  assert.match(wasm.headers['content-encoding'] || '', /^(br|gzip)$/);
  assert.match(wasm.headers['cache-control'], /immutable/);
  assert.ok(wasm.headers.etag, 'no ETag');
  const index = seen.find((r) => r.url === own.origin + '/');
  assert.equal(index.headers['cache-control'], 'no-cache');
  // The played game is kept: stopped server, reload, the same money.
  const before = await state(page);
  own.child.kill();
  await sleep(300);
  seen.length = 0;
  await page.reload();
  await waitFor(page, () => window.brickfield && window.brickfield.ready(), null, 'the offline load', 20000);
  assert.ok(seen.length > 3 && seen.every((r) => r.fromSw), `not all from the offline copy: ${JSON.stringify(seen.map((r) => r.url))}`);
  const after = await state(page);
  assert.equal(after.failure, '');
  assert.ok(after.summary.money >= before.summary.money);
  await page.close();
  await context.close();
});

test('a new build served installs beside the running one, is announced, and is taken at the next start', async () => {
  // The linker's output beside the node build, which pack.js lays out again.
  const linked = path.resolve(path.dirname(gameJs), '..', '..', 'linked');
  assert.ok(fs.existsSync(path.join(linked, 'brickfield.wasm')), `no linked page in ${linked}`);
  const served = fs.mkdtempSync(path.join(os.tmpdir(), 'brickfield-served-'));
  fs.cpSync(pageDir, served, { recursive: true });
  const own = await serve(served);
  cleanups.push(() => own.child.kill());
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  const logs = [];
  page.on('console', (m) => logs.push(m.text()));
  page.on('pageerror', (e) => logs.push(String(e)));
  await page.setViewport({ width: 360, height: 640, hasTouch: true });
  const build = () => page.$eval('meta[name="brickfield-build"]', (m) => m.content);
  await page.goto(own.origin + '/');
  await waitFor(page, () => window.brickfield && window.brickfield.ready(), null, 'the first frame');
  await waitFor(page, () => navigator.serviceWorker.controller !== null, null, 'the service worker', 20000);
  const first = await build();

  // The next build: the same game, a changed page.
  const source = fs.mkdtempSync(path.join(os.tmpdir(), 'brickfield-source-'));
  fs.cpSync(path.join(__dirname, '..'), source, { recursive: true, filter: (f) => !/node_modules|test$/.test(f) });
  fs.appendFileSync(path.join(source, 'index.html'), '<!-- the next build -->\n');
  const packed = require('child_process').spawnSync(process.execPath,
    [path.join(source, 'pack.js'), linked, source, served], { encoding: 'utf8' });
  assert.equal(packed.status, 0, packed.stderr);

  // The running page learns of it and goes on with its own files.
  await page.evaluate(() => navigator.serviceWorker.getRegistration().then((r) => r.update()));
  await waitFor(page, () => window.brickfield.state().updateReady, null, 'the update notice', 20000);
  assert.ok((await state(page)).messages.some((m) => /new version/.test(m)));
  assert.equal(await build(), first);
  // The next start takes it: the page comes up on the new build's files alone.
  await page.reload();
  await waitFor(page, (b) => {
    const m = document.querySelector('meta[name="brickfield-build"]');
    return m && m.content !== b && window.brickfield && window.brickfield.ready();
  }, first, 'the new build', 40000).catch((e) => {
    throw new Error(`${e.message}; the page said: ${logs.join(' | ')}`);
  });
  const caches = await page.evaluate(() => caches.keys());
  assert.deepEqual(caches, ['brickfield-' + (await build())]);
  const s = await state(page);
  assert.equal(s.failure, '');
  await page.close();
  await context.close();
  fs.rmSync(served, { recursive: true, force: true });
  fs.rmSync(source, { recursive: true, force: true });
});

test('the settings page copies the save to the system clipboard and pastes it back', async () => {
  // A fresh save: one played earlier would greet the page with its offline reward.
  const context = await browser.createBrowserContext();
  cleanups.push(() => context.close().catch(() => {}));
  await context.overridePermissions(origin, ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
  const { page, errors } = await open(browser, origin + '/', undefined, context);
  await page.bringToFront();
  await collectWith(page, 'tap');
  // Money earned and not collected is part of the copy.
  await waitFor(page, () => window.brickfield.state().summary.uncollected > 0, null, 'money earned');
  await openSettings(page);
  await page.evaluate(() => navigator.clipboard.writeText('something else'));
  const before = await state(page);
  await tap(page, 'SettingsCopySaveButton');
  const text = await waitFor(page, async () => {
    const t = await navigator.clipboard.readText();
    return t !== 'something else' ? t : null;
  }, null, 'the save on the clipboard', 5000);
  const doc = JSON.parse(text);
  assert.ok(doc.checksum);
  const copied = doc.prefs.UncollectedMoney.float;
  assert.ok(copied >= before.summary.uncollected - 0.1,
    `uncollected ${before.summary.uncollected} showing, ${copied} in the copy`);
  // Changed by a collect, then the copy pasted back brings the earlier state.
  await closeSettings(page);
  await collectWith(page, 'tap');
  await openSettings(page);
  await tap(page, 'SettingsPasteSaveButton');
  await waitFor(page, () => /imported/.test(window.brickfield.state().settings.message), null, 'the paste', 10000);
  const pasted = await state(page);
  assert.ok(Math.abs(pasted.summary.money - doc.prefs.Money.float) < 0.05 + 1e-3 * doc.prefs.Money.float,
    `money ${pasted.summary.money}, the copy had ${doc.prefs.Money.float}`);
  assert.deepEqual(errors, []);
  await page.close();
});

test('where the clipboard is refused, a text box holds the save; Escape closes it', async () => {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.evaluateOnNewDocument(() => {
    const refuse = () => Promise.reject(new DOMException('refused', 'NotAllowedError'));
    Object.defineProperty(navigator, 'clipboard', { value: { writeText: refuse, readText: refuse } });
  });
  await page.setViewport({ width: 360, height: 640, hasTouch: true });
  await page.goto(origin + '/');
  await waitFor(page, () => window.brickfield && window.brickfield.ready(), null, 'the first frame');
  await openSettings(page);
  await tap(page, 'SettingsCopySaveButton');
  await page.waitForSelector('#textbox:not([hidden])', { timeout: 5000 });
  const boxed = await page.$eval('#textbox-text', (t) => t.value);
  assert.ok(JSON.parse(boxed).checksum, 'the box holds no save');
  await page.keyboard.press('Escape');
  await page.waitForSelector('#textbox[hidden]', { timeout: 2000 });
  // The settings page is still open: Escape went to the page's box alone.
  assert.equal((await state(page)).settings.open, true);
  // Pasting: the box takes the text and the game imports it.
  await tap(page, 'SettingsPasteSaveButton');
  await page.waitForSelector('#textbox:not([hidden])', { timeout: 5000 });
  await page.$eval('#textbox-text', (t, v) => { t.value = v; }, boxed);
  await page.click('#textbox-action');
  await waitFor(page, () => /imported/.test(window.brickfield.state().settings.message), null, 'the import', 10000);
  await page.close();
  await context.close();
});

test('toasts and the page layer keep off the top bar at every size and let taps through', async () => {
  for (const viewport of sizes) {
    const { page, errors } = await open(browser, origin + '/', viewport);
    assert.equal(await page.$('#menu-button'), null, 'the page still has its own menu button');
    const bar = await page.evaluate(() => window.brickfield.button('TopBar'));
    assert.ok(bar && bar.active, 'no top bar');
    await page.evaluate(() => {
      window.brickfield.toast('A message of the page, long enough to take two lines on a small phone.', false);
      window.brickfield.toast('An error of the page', true);
    });
    const toasts = await page.$$eval('.toast', (list) => list.map((t) => {
      const r = t.getBoundingClientRect();
      return { x: r.left, y: r.top, w: r.width, h: r.height, error: t.classList.contains('error'),
        border: getComputedStyle(t).borderColor, events: getComputedStyle(t).pointerEvents };
    }));
    assert.equal(toasts.length, 2);
    const canvas = await page.$eval('#canvas', (c) => {
      const r = c.getBoundingClientRect();
      return { x: r.left, y: r.top, w: r.width, h: r.height };
    });
    for (const t of toasts) {
      assert.ok(!overlaps(t, bar), `${viewport.width} x ${viewport.height}: a toast ${JSON.stringify(t)} over the top bar ${JSON.stringify(bar)}`);
      assert.ok(t.x >= canvas.x && t.x + t.w <= canvas.x + canvas.w && t.y + t.h <= canvas.y + canvas.h,
        'a toast outside the game');
      assert.equal(t.events, 'none');
    }
    // Only the error is red.
    assert.notEqual(toasts[0].border, toasts[1].border);
    // A tap on a toast reaches the canvas under it.
    const hit = await page.evaluate((t) => document.elementFromPoint(t.x + t.w / 2, t.y + t.h / 2).id, toasts[0]);
    assert.equal(hit, 'canvas');
    await page.screenshot({ path: path.join(shotDir, `toasts-${viewport.width}x${viewport.height}.png`) });
    assert.deepEqual(errors, []);
    await page.close();
  }
});

// Needs a save with Night shift, as the import test leaves: time away then shows its card.
test('toasts keep off an open card at every size', async () => {
  for (const viewport of sizes) {
    const { page, errors } = await open(browser, origin + '/', viewport);
    await setHidden(page, true);
    await page.evaluate(() => { window.__clockOffsetMs += 5 * 60000; });
    await setHidden(page, false);
    await waitFor(page, () => (window.brickfield.state().offline || {}).shown, null, 'the welcome-back card');
    await waitFor(page, () => (window.brickfield.button('OfflineCard') || {}).active, null, 'the card drawn', 5000);
    await page.evaluate(() => {
      window.brickfield.toast('A message of the page, long enough to take two lines on a small phone.', false);
      window.brickfield.toast('An error of the page', true);
    });
    const card = await page.evaluate(() => window.brickfield.button('OfflineCard'));
    const bar = await page.evaluate(() => window.brickfield.button('TopBar'));
    const toasts = await page.$$eval('.toast', (list) => list.map((t) => {
      const r = t.getBoundingClientRect();
      return { x: r.left, y: r.top, w: r.width, h: r.height };
    }));
    assert.equal(toasts.length, 2);
    const size = `${viewport.width} x ${viewport.height}`;
    for (const t of toasts) {
      assert.ok(!overlaps(t, card), `${size}: a toast ${JSON.stringify(t)} over the card ${JSON.stringify(card)}`);
      assert.ok(!overlaps(t, bar), `${size}: a toast ${JSON.stringify(t)} over the top bar`);
      assert.ok(t.y >= 0 && t.y + t.h <= viewport.height, `${size}: a toast off the screen`);
    }
    await page.screenshot({ path: path.join(shotDir, `toasts-card-${viewport.width}x${viewport.height}.png`) });
    // The card closed, the toasts go back to the foot of the field.
    await tap(page, 'OfflineCollectButton');
    await waitFor(page, () => !window.brickfield.state().offline.shown, null, 'the card closed', 5000);
    const collect = await page.evaluate(() => window.brickfield.button('CollectButton'));
    await waitFor(page, (c) => [...document.querySelectorAll('.toast')].every(
      (t) => t.getBoundingClientRect().bottom <= c.y + 0.5), collect, 'the toasts back over the collect bar', 3000);
    assert.deepEqual(errors, []);
    await page.close();
  }
});

test('a tall phone is filled: no bars, the top bar at the top edge and the panel at the bottom, in both modes', async () => {
  const viewport = { width: 412, height: 915, deviceScaleFactor: 3 };
  for (const url of ['/?seed=5', '/?mode=levels&seed=1']) {
    const { page, errors } = await open(browser, origin + url, viewport);
    await sleep(1000);
    const canvas = await page.$eval('#canvas', (c) => {
      const r = c.getBoundingClientRect();
      return { x: r.left, y: r.top, w: r.width, h: r.height };
    });
    assert.deepEqual(canvas, { x: 0, y: 0, w: viewport.width, h: viewport.height }, 'the canvas does not cover the page');
    const levels = url.includes('levels');
    // The game's own rectangles: the top bar (or the menu's whole panel) spans the canvas.
    const top = await page.evaluate((n) => window.brickfield.button(n), levels ? 'MenuPanel' : 'TopBar');
    assert.ok(top && top.active, 'nothing at the top');
    assert.ok(Math.abs(top.y - canvas.y) <= 1 && Math.abs(top.x - canvas.x) <= 1 && Math.abs(top.w - canvas.w) <= 1,
      `the top ${JSON.stringify(top)} is not at the canvas's top edge`);
    const bottom = await page.evaluate((n) => window.brickfield.button(n), levels ? 'MenuPanel' : 'BottomPanel');
    assert.ok(Math.abs(bottom.y + bottom.h - (canvas.y + canvas.h)) <= 1,
      `the bottom ${JSON.stringify(bottom)} is not at the canvas's bottom edge`);
    if (!levels) {
      // The field took the room between the bars: the collect bar is over the panel, the
      // tabs at the bottom edge.
      const tab = await page.evaluate(() => window.brickfield.button('BallsTabButton'));
      assert.ok(canvas.y + canvas.h - (tab.y + tab.h) < 10, `the tabs ${JSON.stringify(tab)} float over the bottom`);
    }
    const img = await canvasPixels(page);
    for (const y of [1, Math.round(img.height * 0.25), img.height - 2])
      assert.ok(barShare(img, y) < 0.2, `row ${y} of ${img.height} is a black bar (${barShare(img, y)})`);
    await page.screenshot({ path: path.join(shotDir, `tall-${levels ? 'levels' : 'idle'}-412x915.png`) });
    assert.deepEqual(errors, []);
    await page.close();
  }
});

test('every control of the bars and tabs takes a 44 px finger at 360 x 640', async () => {
  const { page, errors } = await open(browser, origin + '/?seed=5');
  const names = ['SettingsButton', 'TrophyButton', 'CollectButton', 'SpeedUpButton', 'BulkOneButton',
    'BulkTenButton', 'BulkMaxButton', 'BallsTabButton', 'ShopTabButton', 'BoostsTabButton',
    'PrestigeTabButton'];
  for (const name of names) {
    const r = await page.evaluate((n) => window.brickfield.button(n), name);
    assert.ok(r && r.active && r.hit, `${name} is not on screen`);
    assert.ok(r.hit.w >= 43.5 && r.hit.h >= 43.5, `${name} takes taps in ${r.hit.w} x ${r.hit.h} CSS px`);
  }
  // The gear's target, beyond its art, takes a real tap.
  const gear = await page.evaluate(() => window.brickfield.button('SettingsButton'));
  assert.ok(gear.h < 44, 'the gear grew its art');
  await page.touchscreen.tap(gear.hit.x + gear.hit.w / 2, gear.hit.y + gear.hit.h - 2);
  await waitFor(page, () => (window.brickfield.state().settings || {}).open, null, 'the settings page', 5000);
  assert.deepEqual(errors, []);
  await page.close();
});

test('Tab leaves the canvas with a focus ring; the decimal comma follows the browser language', async () => {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.evaluateOnNewDocument(() => {
    Object.defineProperty(navigator, 'language', { get: () => 'de-DE' });
  });
  await page.setViewport({ width: 360, height: 640 });
  await page.goto(origin + '/');
  await waitFor(page, () => window.brickfield && window.brickfield.ready(), null, 'the first frame');
  assert.equal((await state(page)).decimalSeparator, ',');
  // Something after the game to go to, as the browser's own bar is in a real window.
  await page.evaluate(() => {
    const next = document.createElement('button');
    next.id = 'after-the-game';
    document.body.appendChild(next);
  });
  await page.focus('#canvas');
  await page.keyboard.press('Tab');
  const active = await page.evaluate(() => document.activeElement && document.activeElement.id);
  assert.equal(active, 'after-the-game', 'Tab is trapped on the canvas');
  await page.keyboard.down('Shift');
  await page.keyboard.press('Tab');
  await page.keyboard.up('Shift');
  const ring = await page.evaluate(() => {
    const c = document.getElementById('canvas');
    return document.activeElement === c ? getComputedStyle(c).outlineStyle : 'not focused';
  });
  assert.equal(ring, 'solid');
  await page.close();
  await context.close();
  const english = await open(browser, origin + '/');
  assert.equal((await state(english.page)).decimalSeparator, '.');
  await english.page.close();
});

test('without WebAssembly, or with a file that does not arrive, a message stays and says what to do', async () => {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.evaluateOnNewDocument(() => { delete window.WebAssembly; });
  await page.goto(origin + '/');
  await page.waitForSelector('#loading.failed', { timeout: 10000 });
  assert.match(await page.$eval('#loading', (e) => e.textContent), /WebAssembly/);
  await page.close();

  const broken = await context.newPage();
  await broken.setRequestInterception(true);
  broken.on('request', (r) => (/\.wasm$/.test(r.url()) ? r.abort() : r.continue()));
  await broken.goto(origin + '/');
  await broken.waitForSelector('#loading.failed', { timeout: 15000 });
  const text = await broken.$eval('#loading', (e) => e.textContent);
  assert.match(text, /reload/i);
  // Still there well after a toast would have gone.
  await sleep(10000);
  assert.ok(await broken.$('#loading.failed'), 'the failure message went away');
  assert.ok(await broken.$('#loading.failed button'), 'no way to try again');
  await broken.close();
  await context.close();
});

test('after the first purchase the page asks to keep its storage, and the settings page says how it went', async () => {
  const context = await browser.createBrowserContext();
  cleanups.push(() => context.close().catch(() => {}));
  // One seed: how soon a fresh game earns a ball depends on its layout.
  const { page, errors } = await open(browser, origin + '/?seed=1', undefined, context);
  assert.equal((await state(page)).persisted, 0);
  // Enough collected for a ball (21.4 on a fresh game).
  await waitFor(page, () => window.brickfield.state().summary.uncollected > 25, null, 'money for a ball', 40000);
  await collectWith(page, 'tap');
  await tap(page, 'Tier1AddButton');
  await waitFor(page, () => window.brickfield.state().ballsBought > 0, null, 'the purchase', 5000);
  const asked = await waitFor(page, () => window.brickfield.state().persisted, null, 'the question', 10000);
  await openSettings(page);
  const note = (await state(page)).settings.storageNote;
  assert.equal(note, asked > 0 ? 'Save protected from clean-up.' : 'Save not protected: keep backups.');
  assert.deepEqual(errors, []);
  await page.close();
});

test('a second tab waits with a message that goes once it starts', async () => {
  const first = await open(browser, origin + '/');
  const second = await browser.newPage();
  openPages.push(second);
  await second.setViewport({ width: 360, height: 640 });
  await second.goto(origin + '/');
  await second.waitForFunction(() => /another tab/.test(document.getElementById('loading').textContent),
    { timeout: 10000 });
  assert.equal(await second.evaluate(() => window.brickfield.ready()), false);
  await first.page.close();
  await waitFor(second, () => window.brickfield.ready(), null, 'the second tab to start', 20000);
  assert.equal(await second.$('#loading'), null, 'the waiting message stays');
  assert.deepEqual((await state(second)).messages, []);
  await second.close();
});

test('a phone held sideways gets a card to turn it, which a tap can put away', async () => {
  const { page } = await open(browser, origin + '/', { width: 915, height: 412, isMobile: true, deviceScaleFactor: 2 });
  const shown = () => page.$eval('#turn', (e) => getComputedStyle(e).display !== 'none');
  assert.equal(await shown(), true, 'no card in landscape');
  await page.screenshot({ path: path.join(shotDir, 'page-landscape-915x412.png') });
  await page.tap('#turn-anyway');
  assert.equal(await shown(), false, 'the card stays');
  await page.setViewport({ width: 412, height: 915, isMobile: true, hasTouch: true, deviceScaleFactor: 2 });
  assert.equal(await shown(), false, 'a card in portrait');
  await page.close();
});

test('a still page stops asking for animation frames and input wakes it', async () => {
  const { page, errors } = await open(browser, origin + '/?mode=levels&seed=1');
  await sleep(4000);
  const a = await state(page);
  await sleep(2000);
  const b = await state(page);
  assert.ok(b.sleeps > a.sleeps, 'the page never rested without animation frames');
  // Game time goes on at its rate; the animation frames that find no work are few.
  assert.ok(b.frames - a.frames > 100, `${b.frames - a.frames} game frames in two seconds`);
  assert.ok(b.restingSteps - a.restingSteps < 30,
    `${b.restingSteps - a.restingSteps} idle animation frames in two seconds`);
  await page.mouse.move(100, 300);
  await page.mouse.move(120, 320);
  await sleep(150);
  const c = await state(page);
  assert.equal(c.asleep, false, 'input left the page resting');
  assert.ok(c.framesDrawn > b.framesDrawn, 'input drew nothing');
  assert.deepEqual(errors, []);
  await page.close();
});

test('the software canvas gets only the rectangles drawn again, and shows the whole frame', async () => {
  const { page, errors } = await open(browser, origin + '/?seed=1&renderer=software', { width: 720, height: 1280 });
  await page.evaluate(() => {
    window.__puts = { whole: 0, part: 0 };
    const ctx = Module.SDL2.ctx;
    const put = ctx.putImageData.bind(ctx);
    ctx.putImageData = (image, x, y, ...rect) => {
      ++window.__puts[rect.length ? 'part' : 'whole'];
      return put(image, x, y, ...rect);
    };
  });
  await sleep(3000);
  // What SDL's whole present would put on the canvas is the image both presents fill.
  const r = await page.evaluate(() => {
    const sdl = Module.SDL2;
    const shown = document.getElementById('canvas').getContext('2d').getImageData(0, 0, sdl.w, sdl.h).data;
    let differ = 0;
    for (let i = 0; i < shown.length; ++i) if (shown[i] !== sdl.image.data[i]) ++differ;
    return { differ, puts: window.__puts };
  });
  assert.ok(r.puts.part > 30, `only ${r.puts.part} partial presents`);
  assert.equal(r.differ, 0, 'the canvas differs from the frame drawn');
  assert.deepEqual(errors, []);
  await page.close();
});

test('the battery saver switch in the settings stays as set after a reload', async () => {
  const { page, errors } = await open(browser, origin + '/?seed=1');
  await sleep(1000);
  // The save the earlier tests left may have an offline reward waiting over the game.
  const offlineCard = async () => {
    const s = await state(page);
    if (s.offline && s.offline.shown) {
      await tap(page, 'OfflineCollectButton');
      await waitFor(page, () => !window.brickfield.state().offline.shown, null, 'the reward collected', 5000);
    }
  };
  await offlineCard();
  assert.equal((await state(page)).batterySaver, true, 'off by default');
  await openSettings(page);
  await tap(page, 'SettingsBatterySaverButton');
  await waitFor(page, () => window.brickfield.state().batterySaver === false, null, 'the switch', 5000);
  await closeSettings(page);
  await page.reload();
  await waitFor(page, () => window.brickfield.ready(), null, 'the reload', 20000);
  assert.equal((await state(page)).batterySaver, false, 'the switch came back on');
  await sleep(500);
  await offlineCard();
  // Left as the later tests expect it.
  await openSettings(page);
  await tap(page, 'SettingsBatterySaverButton');
  await waitFor(page, () => window.brickfield.state().batterySaver === true, null, 'the switch', 5000);
  await closeSettings(page);
  assert.deepEqual(errors, []);
  await page.close();
});

test('the level mode is reachable from the page', async () => {
  const { page, errors } = await open(browser, origin + '/?mode=levels&seed=1');
  await sleep(1500);
  const s = await state(page);
  assert.equal(s.mode, 'levels');
  assert.equal(s.failure, '');
  assert.ok(s.frames > 30);
  const img = await canvasPixels(page);
  const colours = new Set();
  for (let y = 0; y < img.height; y += 3)
    for (let x = 0; x < img.width; x += 3) colours.add(img.pixel(x, y).join(','));
  assert.ok(colours.size > 20, 'the level mode draws nothing');
  await page.screenshot({ path: path.join(shotDir, 'page-levels-360x640.png') });
  assert.deepEqual(errors, []);
  await page.close();
});

(async () => {
  fs.mkdirSync(shotDir, { recursive: true });
  const server = await serve();
  origin = server.origin;
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'brickfield-chromium-'));
  browser = await puppeteer.launch({
    executablePath: chromium,
    headless: true,
    userDataDir: profile,
    args: ['--no-sandbox', '--disable-dev-shm-usage', '--autoplay-policy=user-gesture-required'],
  });
  const only = process.env.BROWSER_TEST_ONLY;
  let failed = 0, run = 0;
  for (const t of tests) {
    if (only && !only.split('|').some((o) => t.name.includes(o))) continue;
    ++run;
    const started = Date.now();
    try {
      await t.fn();
      console.log(`ok    ${t.name} (${Date.now() - started} ms)`);
    } catch (e) {
      ++failed;
      console.log(`FAIL  ${t.name}\n      ${e.stack || e}`);
    }
    // A page left open would hold the save's lock and keep the next test's from starting.
    for (const page of openPages.splice(0)) if (!page.isClosed()) await page.close();
    for (const done of cleanups.splice(0)) done();
  }
  await browser.close();
  server.child.kill();
  fs.rmSync(profile, { recursive: true, force: true });
  console.log(failed ? `browser test: ${failed} of ${run} failed`
    : `browser test: ${run} passed; screenshots in ${shotDir}`);
  process.exit(failed ? 1 : 0);
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
