// Runs inside the generated loader, before main: the save folder is IndexedDB's, read in
// before the game opens its stores, and written back whenever the game asks.
Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  FS.mkdir('/save');
  FS.mount(IDBFS, {}, '/save');
  addRunDependency('brickfield-save');
  Promise.resolve(Module.bfReady).then(function () {
    FS.syncfs(true, function (err) {
      if (err) Module.bfMessage('error: the save in this browser could not be read: ' + err);
      restoreSnapshot();
      removeRunDependency('brickfield-save');
    });
  });
});

var bfSync = { running: false, again: false, done: 0, failed: 0, lastMs: 0, waiters: [],
  flushed: 0, started: 0, snapshotAt: -1 };

// One write at a time; requests that arrive meanwhile become one more write after it.
Module.bfSyncSave = function () {
  if (bfSync.running) {
    bfSync.again = true;
    return;
  }
  bfSync.running = true;
  var started = performance.now();
  var number = ++bfSync.started;
  FS.syncfs(false, function (err) {
    bfSync.running = false;
    bfSync.lastMs = performance.now() - started;
    if (err) {
      bfSync.failed++;
      Module.bfMessage('error: the save could not be written to this browser: ' + err);
    } else {
      bfSync.done++;
      // IndexedDB now holds what the copy held, or newer.
      if (bfSync.snapshotAt >= 0 && number > bfSync.snapshotAt) {
        bfSync.snapshotAt = -1;
        localStorage.removeItem(kSnapshot);
      }
    }
    if (bfSync.again) {
      bfSync.again = false;
      Module.bfSyncSave();
    } else {
      var waiters = bfSync.waiters;
      bfSync.waiters = [];
      waiters.forEach(function (w) { w(); });
    }
  });
};

// The page is hidden or closing: a write that waits for IndexedDB's answers would not run
// once the page is gone, so the changed files are put in one transaction started now, in
// the same format as the file system's own writes.
Module.bfFlushNow = function () {
  var db = IDBFS.dbs && IDBFS.dbs['/save'];
  if (!db) {
    Module.bfSyncSave();
    return;
  }
  try {
    var tx = db.transaction([IDBFS.DB_STORE_NAME], 'readwrite');
    var store = tx.objectStore(IDBFS.DB_STORE_NAME);
    FS.readdir('/save').forEach(function (name) {
      if (name === '.' || name === '..') return;
      var path = '/save/' + name;
      var stat = FS.stat(path);
      if (!FS.isFile(stat.mode)) return;
      store.put({ timestamp: stat.mtime, mode: stat.mode, contents: FS.readFile(path) }, path);
    });
    if (tx.commit) tx.commit();
    bfSync.flushed++;
  } catch (e) {
    Module.bfMessage('error: the save could not be written to this browser: ' + e);
  }
};

// A page going away cannot finish an IndexedDB write (the browser aborts it), but
// localStorage is written at once: the last commit of the stores waits there until a
// later write to IndexedDB holds it, so a copy found at the start is the newest save. The
// file is whole between frames (the stores commit within a frame, in rollback-journal
// mode), so the copy is a sound database.
var kSnapshot = 'brickfield-save-snapshot';
Module.bfSnapshotNow = function () {
  try {
    var stat = FS.stat('/save/save.db');
    var bytes = FS.readFile('/save/save.db');
    var text = '';
    for (var i = 0; i < bytes.length; i += 0x8000)
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    localStorage.setItem(kSnapshot, JSON.stringify({ mtime: stat.mtime.getTime(), data: btoa(text) }));
    bfSync.snapshotAt = bfSync.started;
  } catch (e) {
    // Too big for localStorage, or none: the writes after each commit are what is kept.
  }
};
function restoreSnapshot() {
  var saved;
  try {
    saved = JSON.parse(localStorage.getItem(kSnapshot) || 'null');
  } catch (e) {
    saved = null;
  }
  if (!saved || typeof saved.data !== 'string') return;
  var text = atob(saved.data);
  var bytes = new Uint8Array(text.length);
  for (var i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
  FS.writeFile('/save/save.db', bytes);
  // Dropped once the start's first write has put it in IndexedDB.
  bfSync.snapshotAt = 0;
}

// Resolves once every write asked for so far has reached IndexedDB.
Module.bfSaved = function () {
  if (!bfSync.running) return Promise.resolve();
  return new Promise(function (resolve) { bfSync.waiters.push(resolve); });
};

Module.bfSyncState = function () {
  return { running: bfSync.running, done: bfSync.done, failed: bfSync.failed, lastMs: bfSync.lastMs,
    flushed: bfSync.flushed };
};

