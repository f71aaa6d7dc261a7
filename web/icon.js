// The app's icon, drawn here rather than kept as a binary: three rows of bricks over a
// dark field and a gold ball rising towards them with a short trail. Everything that
// matters sits inside the middle 80 %, so the same picture serves as a maskable icon.
'use strict';
const zlib = require('zlib');

const kBackground = [10, 10, 15];
const kBrickRows = [
  [[229, 84, 84], [236, 140, 60], [229, 84, 84], [236, 140, 60]],
  [[66, 170, 160], [90, 120, 220], [66, 170, 160]],
  [[160, 100, 220], [229, 84, 84], [160, 100, 220], [236, 140, 60]],
];
const kBall = [246, 200, 66];

// Shapes in unit coordinates (0..1 across the icon); later shapes lie over earlier ones.
function shapes() {
  const out = [];
  const left = 0.24, right = 0.76, top = 0.26, rowH = 0.08, gap = 0.02;
  kBrickRows.forEach((row, r) => {
    // Rows of three are offset by half a brick, as a wall is laid.
    const n = row.length;
    const w = (right - left - gap * (n - 1)) / n;
    row.forEach((colour, i) => {
      const x = left + i * (w + gap);
      const y = top + r * (rowH + gap);
      out.push({ kind: 'rect', x, y, w, h: rowH, r: 0.015, colour });
    });
  });
  // The trail: fading discs below and left of the ball.
  for (let i = 4; i >= 1; --i) {
    out.push({ kind: 'disc', cx: 0.5 - i * 0.045, cy: 0.66 + i * 0.03, rad: 0.075 - i * 0.01,
      colour: kBall, alpha: 0.14 * (5 - i) / 4 });
  }
  out.push({ kind: 'disc', cx: 0.5, cy: 0.66, rad: 0.085, colour: kBall, alpha: 1 });
  return out;
}

function inside(s, x, y) {
  if (s.kind === 'disc') return (x - s.cx) ** 2 + (y - s.cy) ** 2 <= s.rad * s.rad;
  if (x < s.x || x > s.x + s.w || y < s.y || y > s.y + s.h) return false;
  // Rounded corners.
  const cx = Math.min(Math.max(x, s.x + s.r), s.x + s.w - s.r);
  const cy = Math.min(Math.max(y, s.y + s.r), s.y + s.h - s.r);
  return (x - cx) ** 2 + (y - cy) ** 2 <= s.r * s.r;
}

/// RGBA pixels of the icon at `size` × `size`, four by four samples a pixel.
function draw(size) {
  const list = shapes();
  const px = Buffer.alloc(size * size * 4);
  const k = 4;
  for (let y = 0; y < size; ++y) {
    for (let x = 0; x < size; ++x) {
      let r = 0, g = 0, b = 0;
      for (let sy = 0; sy < k; ++sy) {
        for (let sx = 0; sx < k; ++sx) {
          const u = (x + (sx + 0.5) / k) / size, v = (y + (sy + 0.5) / k) / size;
          let c = kBackground.slice();
          for (const s of list) {
            if (!inside(s, u, v)) continue;
            const a = s.alpha === undefined ? 1 : s.alpha;
            c = c.map((ch, i) => ch * (1 - a) + s.colour[i] * a);
          }
          r += c[0]; g += c[1]; b += c[2];
        }
      }
      const o = (y * size + x) * 4;
      px[o] = Math.round(r / (k * k));
      px[o + 1] = Math.round(g / (k * k));
      px[o + 2] = Math.round(b / (k * k));
      px[o + 3] = 255;
    }
  }
  return px;
}

const crcTable = (() => {
  const t = new Uint32Array(256);
  for (let n = 0; n < 256; ++n) {
    let c = n;
    for (let i = 0; i < 8; ++i) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    t[n] = c >>> 0;
  }
  return t;
})();

function crc32(buf) {
  let c = 0xffffffff;
  for (const byte of buf) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const len = Buffer.alloc(4);
  len.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([len, body, crc]);
}

/// The icon as a PNG file's bytes.
function iconPng(size) {
  const px = draw(size);
  const raw = Buffer.alloc(size * (size * 4 + 1));
  for (let y = 0; y < size; ++y) {
    raw[y * (size * 4 + 1)] = 0;
    px.copy(raw, y * (size * 4 + 1) + 1, y * size * 4, (y + 1) * size * 4);
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header[8] = 8;   // bits per channel
  header[9] = 6;   // RGBA
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', zlib.deflateSync(raw, { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

module.exports = { iconPng };
