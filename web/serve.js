// Serves the built page (out/web) on 127.0.0.1 as a static host should: the precompressed
// copy (.br, .gz) the browser accepts, validators (ETag) answered with 304, and a year's
// cache for files whose names carry their content hash. Usage: node serve.js DIR [PORT];
// port 0 takes a free one. Prints one line with the address once it listens.
'use strict';
const http = require('http');
const fs = require('fs');
const path = require('path');

const root = path.resolve(process.argv[2] || '.');
const port = Number(process.argv[3] || 8080);
// --log: one line per answer ("served STATUS BYTES PATH"), for the load figures.
const logging = process.argv.includes('--log');
const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.json': 'application/json',
  '.webmanifest': 'application/manifest+json',
  '.png': 'image/png',
};
// brickfield.0123456789ab.wasm and the like never change under their name.
const hashedName = /\.[0-9a-f]{12}\.[a-z]+$/;

function accepts(header, coding) {
  return String(header || '').split(',').some((part) => {
    const [name, ...rest] = part.trim().split(';');
    const q = rest.map((r) => /^\s*q=([\d.]+)/.exec(r)).find(Boolean);
    return name.trim() === coding && (!q || Number(q[1]) > 0);
  });
}

function statFile(file) {
  try {
    const st = fs.statSync(file);
    return st.isFile() ? st : null;
  } catch (e) {
    return null;
  }
}

const server = http.createServer((req, res) => {
  let name;
  try {
    name = decodeURIComponent(new URL(req.url, 'http://localhost').pathname);
  } catch (e) {
    res.writeHead(400).end();
    return;
  }
  if (req.method !== 'GET' && req.method !== 'HEAD') {
    res.writeHead(405, { Allow: 'GET, HEAD' }).end();
    return;
  }
  if (name.endsWith('/')) name += 'index.html';
  // Only files inside the page's folder, whatever the request says.
  const file = path.resolve(root, '.' + path.posix.normalize(name));
  if (file !== root && !file.startsWith(root + path.sep)) {
    res.writeHead(403).end();
    return;
  }
  const plain = statFile(file);
  if (!plain) {
    res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found\n');
    return;
  }
  let served = file, st = plain, coding = null;
  for (const [c, ext] of [['br', '.br'], ['gzip', '.gz']]) {
    const variant = accepts(req.headers['accept-encoding'], c) && statFile(file + ext);
    // A copy older than its file is of an earlier build.
    if (variant && variant.mtimeMs >= plain.mtimeMs) {
      served = file + ext;
      st = variant;
      coding = c;
      break;
    }
  }
  const etag = `"${plain.size.toString(16)}-${Math.floor(plain.mtimeMs).toString(16)}${coding ? '-' + coding : ''}"`;
  const headers = {
    'Content-Type': types[path.extname(file)] || 'application/octet-stream',
    'Cache-Control': hashedName.test(file) ? 'public, max-age=31536000, immutable' : 'no-cache',
    ETag: etag,
    Vary: 'Accept-Encoding',
  };
  const match = String(req.headers['if-none-match'] || '').split(',').map((t) => t.trim());
  if (logging) res.on('finish', () => console.log(`served ${res.statusCode} ${res.statusCode === 200 && req.method === 'GET' ? st.size : 0} ${name}`));
  if (match.includes(etag) || match.includes('*')) {
    res.writeHead(304, headers).end();
    return;
  }
  if (coding) headers['Content-Encoding'] = coding;
  headers['Content-Length'] = st.size;
  res.writeHead(200, headers);
  if (req.method === 'HEAD') return res.end();
  fs.createReadStream(served).pipe(res);
});
server.listen(port, '127.0.0.1', () => {
  console.log(`open http://127.0.0.1:${server.address().port}/`);
});
