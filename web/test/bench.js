// The page's figures, printed (judging nothing): the files as served (plain, brotli, gzip),
// what a first and a repeat load transfer (counted by the server), whether a load with the
// server stopped works, load to first frame, the game's frame at a full field (8 tiers of 12
// balls) measured in the page with performance.now(), and what the page costs left alone: a
// still screen (the level mode's menu) and a fresh idle game, also with the CPU slowed 4x. Usage: node bench.js PAGE_DIR
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawn } = require('child_process');
const puppeteer = require('puppeteer-core');

const pageDir = path.resolve(process.argv[2] || 'out/web');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// Decimal megabytes, as the transfer figures of browsers' tools read.
const mb = (n) => (n / 1e6).toFixed(2) + ' MB';

// A server of its own with a count of what it sent.
function serve() {
  return new Promise((resolve, reject) => {
    const child = spawn(process.execPath, [path.join(__dirname, '..', 'serve.js'), pageDir, '0', '--log'],
      { stdio: ['ignore', 'pipe', 'inherit'] });
    const served = [];
    let origin = null;
    child.stdout.on('data', (d) => {
      for (const line of String(d).split('\n')) {
        const m = /^served (\d+) (\d+) (.*)$/.exec(line);
        if (m) served.push({ status: Number(m[1]), bytes: Number(m[2]), path: m[3] });
        const o = /(http:\/\/127\.0\.0\.1:\d+)\//.exec(line);
        if (o && !origin) {
          origin = o[1];
          resolve({ child, origin, served });
        }
      }
    });
    child.on('exit', (code) => { if (!origin) reject(new Error(`the server stopped (${code})`)); });
  });
}

function summary(list) {
  const bytes = list.reduce((n, r) => n + r.bytes, 0);
  const byStatus = {};
  for (const r of list) byStatus[r.status] = (byStatus[r.status] || 0) + 1;
  return `${mb(bytes)} in ${list.length} answers (${Object.entries(byStatus).map(([s, n]) => `${n} x ${s}`).join(', ')})`;
}

async function launch(profile) {
  return puppeteer.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true, userDataDir: profile, args: ['--no-sandbox', '--disable-dev-shm-usage'] });
}

const ready = (page) => page.waitForFunction(() => window.brickfield && window.brickfield.ready(),
  { timeout: 30000 });

async function main() {
  // BENCH_ONLY=rest measures the page left alone, and nothing else.
  if (process.env.BENCH_ONLY === 'rest') {
    const server = await serve();
    await stillScreen(server.origin);
    server.child.kill();
    return;
  }
  const names = fs.readdirSync(pageDir).filter((n) => !/\.(br|gz)$/.test(n)).sort();
  let plain = 0, br = 0, gz = 0;
  for (const n of names) {
    const size = (ext) => fs.statSync(path.join(pageDir, n + ext)).size;
    plain += size('');
    br += size('.br');
    gz += size('.gz');
    if (/\.(wasm|data|js)$/.test(n)) console.log(`${n}: ${mb(size(''))}, brotli ${mb(size('.br'))}, gzip ${mb(size('.gz'))}`);
  }
  console.log(`the page's ${names.length} files: ${mb(plain)}, brotli ${mb(br)}, gzip ${mb(gz)}`);

  // First load, repeat load, and a load with the server gone, on one fresh profile.
  {
    const server = await serve();
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'brickfield-bench-'));
    const browser = await launch(profile);
    const page = await browser.newPage();
    await page.setViewport({ width: 360, height: 640 });
    await page.goto(server.origin + '/');
    await ready(page);
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: 30000 });
    await sleep(1500);
    const first = server.served.splice(0);
    console.log(`first load (fresh profile, the offline copy made): ${summary(first)}; Chromium ` +
      'asks for brotli only over https, so a local load gets the gzip copies');
    await page.reload();
    await ready(page);
    await sleep(1500);
    console.log(`repeat load: ${summary(server.served.splice(0))}`);
    server.child.kill();
    await sleep(300);
    const started = Date.now();
    await page.reload();
    await ready(page);
    console.log(`load with the server stopped: first frame after ${Date.now() - started} ms`);
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }

  const server = await serve();
  const loads = [];
  for (let i = 0; i < 3; ++i) {
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'brickfield-bench-'));
    const browser = await launch(profile);
    const page = await browser.newPage();
    await page.setViewport({ width: 720, height: 1280 });
    await page.goto(server.origin + '/?seed=1');
    await ready(page);
    loads.push(await page.evaluate(() => window.brickfield.state().firstFrameMs));
    if (i === 2) {
      await page.evaluate(() => Module._bf_bench_full_field());
      await sleep(3000);
      // A fresh window of frames at the full field.
      await sleep(11000);
      const s = await page.evaluate(() => window.brickfield.state());
      const f = s.frameMs;
      console.log(`full field (${s.summary.ballsPerTier.join('/')} balls, ${s.renderer} renderer, ` +
        `${s.output.join(' x ')} px): engine frame + drawing mean ${f.mean.toFixed(2)} ms, ` +
        `p95 ${f.p95.toFixed(2)} ms; with the present mean ${f.meanWithPresent.toFixed(2)} ms, ` +
        `p95 ${f.p95WithPresent.toFixed(2)} ms (${f.samples} frames)`);
    }
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
  await stillScreen(server.origin);
  loads.sort((a, b) => a - b);
  console.log(`load to first frame (fresh profile, 720 x 1280): ${loads.map((t) => t.toFixed(0) + ' ms').join(', ')}`);
  server.child.kill();
}

// A page left alone: the game frames played a second, those drawn and shown, the animation
// frames that found no work, the times the page stopped asking for them, and the main
// thread's busy time (Chromium's TaskDuration) as a share of the wall time, over `seconds`
// after `settle` seconds. `slowdown` slows the CPU as DevTools does; `everyFrame` turns the
// battery saver off first, in the game's own settings.
async function leftAlone(origin, { query, what, settle, seconds, slowdown = 1, everyFrame = false }) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'brickfield-bench-'));
  const browser = await launch(profile);
  const page = await browser.newPage();
  await page.setViewport({ width: 720, height: 1280 });
  const cdp = await page.target().createCDPSession();
  if (slowdown > 1) await cdp.send('Emulation.setCPUThrottlingRate', { rate: slowdown });
  await page.goto(origin + '/' + query);
  await ready(page);
  if (everyFrame) {
    for (const name of ['SettingsButton', 'SettingsBatterySaverButton', 'SettingsCloseButton']) {
      const r = await page.waitForFunction((n) => {
        const b = window.brickfield.button(n);
        return b && b.active && b;
      }, { timeout: 5000 }, name).then((h) => h.jsonValue());
      await page.mouse.click(r.x + r.w / 2, r.y + r.h / 2);
      await sleep(300);
    }
  }
  await sleep(settle * 1000);
  // Both read on the page's own clocks: a slow call between them must not count as time.
  const sample = async () => ({
    s: await page.evaluate(() => ({ ...window.brickfield.state(), at: performance.now() })),
    m: await page.metrics(),
  });
  const a = await sample();
  await sleep(seconds * 1000);
  const b = await sample();
  const wall = (b.s.at - a.s.at) / 1000;
  const rate = (key) => (b.s[key] === undefined ? 'n/a' : ((b.s[key] - a.s[key]) / wall).toFixed(1));
  const busy = (b.m.TaskDuration - a.m.TaskDuration) / (b.m.Timestamp - a.m.Timestamp);
  const how = (everyFrame ? ', the battery saver off' : '') + (slowdown > 1 ? `, the CPU slowed ${slowdown}x` : '');
  console.log(`${what}${how} (${b.s.renderer} renderer, ` +
    `${wall.toFixed(1)} s from ${settle} s on): ${rate('frames')} game frames, ${rate('framesDrawn')} drawn, ` +
    `${rate('framesPresented')} shown, ${rate('restingSteps')} animation frames resting and ` +
    `${rate('sleeps')} rests without them a second; main thread busy ${(100 * busy).toFixed(2)} % of the time`);
  await browser.close();
  fs.rmSync(profile, { recursive: true, force: true });
}

async function stillScreen(origin) {
  await leftAlone(origin, { query: '?mode=levels', what: "still screen (the level mode's menu)",
    settle: 4, seconds: 10 });
  // A fresh game moves by itself; after ten seconds without input it is drawn at half rate.
  for (const slowdown of [1, 4]) {
    for (const everyFrame of [false, true]) {
      await leftAlone(origin, { query: '?seed=1', what: 'a fresh idle game without input', settle: 12,
        seconds: 10, slowdown, everyFrame });
    }
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
