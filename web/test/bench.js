// The page's figures, printed (judging nothing): load to first frame, the game's frame at
// a full field (8 tiers of 12 balls) measured in the page with performance.now(), what a
// still screen (the level mode's menu) costs the page, and the size of the .wasm
// compressed. Usage: node bench.js PAGE_DIR
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const { spawn } = require('child_process');
const puppeteer = require('puppeteer-core');

const pageDir = path.resolve(process.argv[2] || 'out/web');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function main() {
  const wasm = fs.readFileSync(path.join(pageDir, 'brickfield.wasm'));
  const gzip = zlib.gzipSync(wasm, { level: 9 }).length;
  const brotli = zlib.brotliCompressSync(wasm, {
    params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11 },
  }).length;
  const mb = (n) => (n / 1048576).toFixed(2) + ' MB';
  console.log(`wasm: ${mb(wasm.length)}, gzip -9 ${mb(gzip)}, brotli ${mb(brotli)}; ` +
    `data (content and font): ${mb(fs.statSync(path.join(pageDir, 'brickfield.data')).size)}`);

  const server = spawn(process.execPath, [path.join(__dirname, '..', 'serve.js'), pageDir, '0'],
    { stdio: ['ignore', 'pipe', 'inherit'] });
  const origin = await new Promise((resolve) => server.stdout.on('data', (d) => {
    const m = /(http:\/\/127\.0\.0\.1:\d+)\//.exec(String(d));
    if (m) resolve(m[1]);
  }));
  const loads = [];
  for (let i = 0; i < 3; ++i) {
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'brickfield-bench-'));
    const browser = await puppeteer.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
      headless: true, userDataDir: profile, args: ['--no-sandbox', '--disable-dev-shm-usage'] });
    const page = await browser.newPage();
    await page.setViewport({ width: 720, height: 1280 });
    await page.goto(origin + '/?seed=1');
    await page.waitForFunction(() => window.brickfield && window.brickfield.ready(), { timeout: 30000 });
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
  await stillScreen(origin);
  loads.sort((a, b) => a - b);
  console.log(`load to first frame (fresh profile, 720 x 1280): ${loads.map((t) => t.toFixed(0) + ' ms').join(', ')}`);
  server.kill();
}

// The level mode's menu standing still for eight seconds (after two to settle): the game
// frames played, those drawn and shown, and the main thread's busy time (Chromium's
// TaskDuration) as a share of the wall time.
async function stillScreen(origin) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'brickfield-bench-'));
  const browser = await puppeteer.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true, userDataDir: profile, args: ['--no-sandbox', '--disable-dev-shm-usage'] });
  const page = await browser.newPage();
  await page.setViewport({ width: 720, height: 1280 });
  await page.goto(origin + '/?mode=levels');
  await page.waitForFunction(() => window.brickfield && window.brickfield.ready(), { timeout: 30000 });
  await sleep(2000);
  // Both read on the page's own clocks: a slow call between them must not count as time.
  const sample = async () => ({
    s: await page.evaluate(() => ({ ...window.brickfield.state(), at: performance.now() })),
    m: await page.metrics(),
  });
  const a = await sample();
  await sleep(8000);
  const b = await sample();
  const wall = (b.s.at - a.s.at) / 1000;
  const rate = (key) => (b.s[key] === undefined ? 'n/a' : ((b.s[key] - a.s[key]) / wall).toFixed(1));
  const busy = (b.m.TaskDuration - a.m.TaskDuration) / (b.m.Timestamp - a.m.Timestamp);
  console.log(`still screen (the level mode's menu, ${b.s.renderer} renderer, ${wall.toFixed(1)} s): ` +
    `${rate('frames')} game frames, ${rate('framesDrawn')} drawn, ${rate('framesPresented')} shown ` +
    `and ${rate('restingSteps')} animation frames resting a second; main thread busy ` +
    `${(100 * busy).toFixed(1)} % of the time`);
  await browser.close();
  fs.rmSync(profile, { recursive: true, force: true });
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
