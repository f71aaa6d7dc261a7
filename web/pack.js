// Lays out the page's folder from the linker's output: every file but the entry points
// (index.html, sw.js, the manifest) carries its content hash in its name, so a browser may
// keep it for a year and two builds never mix; the service worker's cache is named after
// the build. Each file gets a brotli (.br) and a gzip (.gz) copy beside it for the server.
// Usage: node pack.js LINKED_DIR WEB_SOURCE_DIR OUT_DIR
'use strict';
const crypto = require('crypto');
const fs = require('fs');
const path = require('path');
const { execFileSync } = require('child_process');
const { iconPng } = require('./icon');

const [linked, source, out] = process.argv.slice(2).map((p) => path.resolve(p));
if (!linked || !source || !out) {
  console.error('usage: node pack.js LINKED_DIR WEB_SOURCE_DIR OUT_DIR');
  process.exit(2);
}

const hashOf = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex').slice(0, 12);
const hashed = (base, ext, bytes) => `${base}.${hashOf(bytes)}${ext}`;
// What this build writes, by name.
const files = new Map();
const put = (name, bytes) => files.set(name, Buffer.from(bytes));
const read = (dir, name) => fs.readFileSync(path.join(dir, name));

const names = {};
for (const [key, ext] of [['js', '.js'], ['wasm', '.wasm'], ['data', '.data']]) {
  const bytes = read(linked, 'brickfield' + ext);
  names[key] = hashed('brickfield', ext, bytes);
  put(names[key], bytes);
}
for (const size of [192, 512]) {
  const png = iconPng(size);
  names['icon' + size] = hashed(`icon-${size}`, '.png', png);
  put(names['icon' + size], png);
}
const touchIcon = iconPng(180);
names.touchIcon = hashed('apple-touch-icon', '.png', touchIcon);
put(names.touchIcon, touchIcon);

// The page's script learns the loader's files from here (emscripten asks locateFile).
const pageJs = read(source, 'page.js').toString('utf8')
  .replace("'__BRICKFIELD_FILES__'", JSON.stringify({ js: names.js, wasm: names.wasm, data: names.data }));
names.page = hashed('page', '.js', pageJs);
put(names.page, pageJs);

// The entry points' own texts count too: a change to the page's markup is a new build.
const build = hashOf(Buffer.concat([Buffer.from([...files.keys()].sort().join('\n')),
  read(source, 'index.html'), read(source, 'sw.js')]));

const manifest = {
  name: 'Brickfield',
  short_name: 'Brickfield',
  description: 'An idle brick-breaker: balls break blocks, blocks pay for more balls.',
  id: './',
  start_url: './',
  scope: './',
  display: 'standalone',
  orientation: 'portrait',
  theme_color: '#0a0a0f',
  background_color: '#0a0a0f',
  icons: [192, 512].flatMap((size) => ['any', 'maskable'].map((purpose) => ({
    src: names['icon' + size], sizes: `${size}x${size}`, type: 'image/png', purpose,
  }))),
};
put('manifest.webmanifest', JSON.stringify(manifest, null, 2) + '\n');

const fill = (text) => text.replace(/__BUILD__/g, build)
  .replace(/__PAGE_JS__/g, names.page)
  .replace(/__ICON_192__/g, names.icon192)
  .replace(/__TOUCH_ICON__/g, names.touchIcon);
put('index.html', fill(read(source, 'index.html').toString('utf8')));

// Everything the page needs offline; index.html is cached as the folder's own address.
const cached = ['./', 'manifest.webmanifest', ...[...files.keys()].filter((n) => n !== 'index.html' &&
  n !== 'manifest.webmanifest')];
put('sw.js', fill(read(source, 'sw.js').toString('utf8'))
  .replace("'__FILES__'", JSON.stringify(cached)));

// Files of earlier builds go, and only those: names this script makes.
fs.mkdirSync(out, { recursive: true });
const ours = /^(brickfield|page|icon-\d+|apple-touch-icon)(\.[0-9a-f]{12})?\.(js|wasm|data|png)(\.br|\.gz)?$|^(index\.html|sw\.js|manifest\.webmanifest)(\.br|\.gz)?$/;
for (const name of fs.readdirSync(out)) {
  const base = name.replace(/\.(br|gz)$/, '');
  if (ours.test(name) && !files.has(base)) fs.rmSync(path.join(out, name));
}

for (const [name, bytes] of files) {
  const file = path.join(out, name);
  // Unchanged files keep their time, so the server's validators stay the same.
  if (fs.existsSync(file) && fs.readFileSync(file).equals(bytes) && fs.existsSync(file + '.br') &&
      fs.existsSync(file + '.gz')) continue;
  fs.writeFileSync(file, bytes);
  execFileSync('brotli', ['-f', '-q', '11', '-o', file + '.br', file]);
  execFileSync('gzip', ['-f', '-k', '-n', '-9', file]);
}
const total = (ext) => [...files.keys()].reduce((n, name) => n + fs.statSync(path.join(out, name + ext)).size, 0);
console.log(`page ${build}: ${files.size} files, ${(total('') / 1e6).toFixed(2)} MB, ` +
  `${(total('.br') / 1e6).toFixed(2)} MB as brotli, ${(total('.gz') / 1e6).toFixed(2)} MB as gzip`);
