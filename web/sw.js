// The page offline: every file of one build in a cache named after it, answered from there
// first. A new build installs beside the old one and waits; the page hands over to it at its
// next start (see page.js), so a running game never gets files of two builds.
'use strict';
const BUILD = '__BUILD__';
const FILES = '__FILES__';
const CACHE = 'brickfield-' + BUILD;

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    // The server may already hold a newer build than this worker: its index.html would
    // name files this cache does not have, so the install fails and runs again later.
    // Hashed files come from the browser's cache, where the page's first load left them;
    // the entry points are checked with the server.
    const requests = FILES.map((f) => new Request(f, {
      cache: /\.[0-9a-f]{12}\.[a-z]+$/.test(f) ? 'default' : 'no-cache',
    }));
    const responses = await Promise.all(requests.map((r) => fetch(r)));
    responses.forEach((res, i) => {
      if (!res.ok) throw new Error(`${FILES[i]}: ${res.status}`);
    });
    const index = await responses[0].clone().text();
    if (index.indexOf(BUILD) < 0) throw new Error('index.html is of another build');
    await Promise.all(requests.map((r, i) => cache.put(r, responses[i])));
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys())
      if (name.startsWith('brickfield-') && name !== CACHE) await caches.delete(name);
    // The first install takes the page that registered it; later ones start with the page.
    await self.clients.claim();
  })());
});

self.addEventListener('message', (event) => {
  if (event.data === 'take-over') self.skipWaiting();
});

self.addEventListener('fetch', (event) => {
  const req = event.request;
  if (req.method !== 'GET' || new URL(req.url).origin !== self.location.origin) return;
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    // The page under any query (?mode=levels) is the one index.html.
    const hit = req.mode === 'navigate' ? await cache.match('./')
      : await cache.match(req, { ignoreSearch: true });
    return hit || fetch(req);
  })());
});
