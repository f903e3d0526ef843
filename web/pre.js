// Page-side set-up of the runtime, run before it starts. It relies only on
// the page and on the runtime's JS (FS, IDBFS, run dependencies), never on a
// compiled C function, and stays quiet when there is no page (Node).
(function () {
  'use strict';

  var hasWindow = typeof window === 'object' && typeof document === 'object';

  Module['print'] = function (text) { console.log(text); };
  Module['printErr'] = function (text) { console.warn(text); };

  function appendHook(name, fn) {
    var hooks = Module[name] || [];
    if (typeof hooks === 'function') {
      hooks = [hooks];
    }
    hooks.push(fn);
    Module[name] = hooks;
  }

  function chainCallback(name, fn) {
    var previous = Module[name];
    Module[name] = function () {
      fn.apply(this, arguments);
      if (typeof previous === 'function') {
        return previous.apply(this, arguments);
      }
    };
  }

  // ---- Command line: only whitelisted query parameters become arguments. ----

  // Checked in this order, so the command line does not depend on how the
  // URL happens to be written.
  var QUERY_FLAGS = [
    { key: 'ads', ok: /^off$/, args: function () { return ['--no-ads']; } },
    { key: 'seed', ok: /^[0-9]{1,19}$/, args: function (v) { return ['--seed', v]; } },
    { key: 'autoplay', ok: /^1$/, args: function () { return ['--autoplay']; } },
    { key: 'trace', ok: /^1$/, args: function () { return ['--trace', '-']; } },
    { key: 'verbose', ok: /^1$/, args: function () { return ['--verbose']; } },
    {
      key: 'dump',
      ok: function (v) { return /^[0-9]+(,[0-9]+)*$/.test(v) && v.split(',').length <= 64; },
      args: function (v) { return ['--dump-at', v]; }
    },
    { key: 'fast', ok: /^1$/, args: function () { return ['--headless']; } },
    // The scores service is the page's own site; "off" keeps the game from the network, "on"
    // asks for it in a headless page too.
    {
      key: 'scores',
      ok: /^(on|off)$/,
      args: function (v) { return v === 'off' ? ['--no-network'] : ['--scores-url', location.origin]; }
    },
    // Capped like the seed so the game never sees a number it cannot hold.
    { key: 'frames', ok: /^[0-9]{1,19}$/, args: function (v) { return ['--frames', v]; } }
  ];
  // Read by this page, never passed to the game.
  var PAGE_FLAGS = { nosw: /^1$/ };

  function isValid(rule, value) {
    return typeof rule === 'function' ? rule(value) : rule.test(value);
  }

  function argumentsFromQuery(search) {
    var params = new URLSearchParams(search);
    var seen = {};
    var values = {};
    var ignored = [];
    params.forEach(function (value, key) {
      var flag = null;
      for (var i = 0; i < QUERY_FLAGS.length; i++) {
        if (QUERY_FLAGS[i].key === key) {
          flag = QUERY_FLAGS[i];
        }
      }
      var pageRule = Object.prototype.hasOwnProperty.call(PAGE_FLAGS, key) ? PAGE_FLAGS[key] : null;
      var rule = flag ? flag.ok : pageRule;
      if (!rule || seen[key] || !isValid(rule, value)) {
        ignored.push(key + '=' + value);
        return;
      }
      seen[key] = true;
      if (flag) {
        values[key] = value;
      }
    });
    if (ignored.length) {
      console.warn('gemwood: ignoring query parameters: ' + ignored.join(', '));
    }
    var args = [];
    QUERY_FLAGS.forEach(function (flag) {
      if (Object.prototype.hasOwnProperty.call(values, flag.key)) {
        args = args.concat(flag.args(values[flag.key]));
      }
    });
    return args;
  }

  var query = hasWindow ? location.search : '';
  if (hasWindow) {
    // Always set in a browser, so nothing but this list reaches main().
    Module['arguments'] = argumentsFromQuery(query);
    Module['canvas'] = document.getElementById('canvas');
  }

  // ---- Loading screen. ----

  var started = false;

  function byId(id) {
    return hasWindow ? document.getElementById(id) : null;
  }

  function showProgress(fraction, text) {
    var box = byId('loading');
    if (!box || box.classList.contains('gw-failed')) {
      // Gone, or showing why loading stopped: keep that message.
      return;
    }
    var bar = byId('loading-bar');
    var fill = byId('loading-fill');
    var status = byId('loading-status');
    if (bar && fill && fraction !== null) {
      bar.classList.remove('gw-busy');
      fill.style.width = (Math.max(0, Math.min(1, fraction)) * 100).toFixed(1) + '%';
    }
    if (status && text) {
      status.textContent = text;
    }
  }

  function failLoading(detail) {
    if (hasWindow && typeof window.gemwoodLoadFailed === 'function') {
      window.gemwoodLoadFailed(detail);
    }
  }

  var sawBytes = false;
  Module['setStatus'] = function (text) {
    if (started || !text) {
      return;
    }
    var m = /^Downloading data\.\.\. \((\d+)\/(\d+)\)/.exec(text);
    if (m) {
      sawBytes = true;
      var total = Number(m[2]);
      showProgress(total > 0 ? Number(m[1]) / total : null, 'Loading the forest\u2026');
    } else if (/^Running/.test(text)) {
      showProgress(1, 'Starting\u2026');
    }
  };

  var mostDependencies = 0;
  Module['monitorRunDependencies'] = function (left) {
    mostDependencies = Math.max(mostDependencies, left);
    // Byte counts are finer; this only moves the bar when there are none.
    if (!started && !sawBytes && mostDependencies > 0) {
      showProgress((mostDependencies - left) / mostDependencies, null);
    }
  };

  chainCallback('onRuntimeInitialized', function () {
    started = true;
    var box = byId('loading');
    if (box && box.parentNode) {
      box.parentNode.removeChild(box);
    }
  });

  chainCallback('onAbort', function (what) {
    failLoading(what);
  });

  if (hasWindow) {
    // The asset package reports a failed download by throwing from its XHR
    // handlers; before the game runs, any such error means it cannot start.
    window.addEventListener('error', function (ev) {
      if (!started) {
        failLoading(ev.message || (ev.error && ev.error.message) || 'error');
      }
    });
  }

  // ---- Records: /data lives in IndexedDB. ----

  var storageLoaded = false;
  var syncBusy = false;
  var syncAgain = false;
  var warnedUnsaved = false;
  // How the last copy to IndexedDB went, as the game asks (gemwood_storage_state).
  var SYNC_KEPT = 0;
  var SYNC_UNDER_WAY = 1;
  var SYNC_FULL = 2;
  var SYNC_REFUSED = 3;
  var syncState = SYNC_KEPT;
  // A refused copy is tried again this long after, off the game's frames, until one is kept.
  var SYNC_RETRY_MS = 10000;
  var syncRetry = null;

  function hasIndexedDB() {
    try {
      return typeof indexedDB !== 'undefined' && !!indexedDB;
    } catch (e) {
      // Refused outright, as in some private modes.
      return false;
    }
  }

  appendHook('preRun', function mountData() {
    if (typeof FS === 'undefined') {
      console.warn('gemwood: no file system; records are not kept');
      return;
    }
    try {
      FS.mkdir('/data');
    } catch (e) {
      // Already there.
    }
    if (typeof IDBFS === 'undefined' || !hasIndexedDB()) {
      console.warn('gemwood: no IndexedDB; records last only for this visit');
      return;
    }
    var done = false;
    function loaded(err) {
      if (done) {
        return;
      }
      done = true;
      if (err) {
        console.warn('gemwood: could not load the records: ' + err);
      } else {
        storageLoaded = true;
      }
      removeRunDependency('gemwood-data');
    }
    addRunDependency('gemwood-data');
    // Read only once this tab plays (web/tabs.js): after the other tab's last save.
    Module['gemwoodWhenTabPlays'](function () {
      try {
        settleEverySync();
        FS.mount(IDBFS, {}, '/data');
        FS.syncfs(true, loaded);
      } catch (e) {
        loaded(e);
      }
    });
  });

  var syncDone = [];

  // The runtime's copy answers a completed transaction only: one that aborts (a quota
  // refused at commit) would never answer, and a refused write would pass for kept. Each
  // copy's transaction is watched for every way it can end, and answers exactly once.
  function settleEverySync() {
    var reconcile = IDBFS.reconcile;
    IDBFS.reconcile = function (src, dst, callback) {
      var settled = false;
      function settle(err) {
        if (!settled) {
          settled = true;
          callback(err || null);
        }
      }
      var db = src.type === 'remote' ? src.db : dst.db;
      var transaction = db && db.transaction;
      if (typeof transaction === 'function') {
        db.transaction = function () {
          var t = transaction.apply(db, arguments);
          t.addEventListener('error', function (ev) {
            settle((ev.target && ev.target.error) || t.error || new Error('a write failed'));
          });
          t.addEventListener('abort', function () {
            settle(t.error || new Error('the transaction was aborted'));
          });
          return t;
        };
      }
      try {
        reconcile.call(IDBFS, src, dst, settle);
      } finally {
        if (typeof transaction === 'function') {
          delete db.transaction;
        }
      }
    };
  }

  // A refused copy's reason, for the game and the console.
  function syncFailure(err) {
    return err && err.name === 'QuotaExceededError' ? SYNC_FULL : SYNC_REFUSED;
  }

  // After a refused copy, another one in a while: the room may be back by then.
  function retrySyncLater() {
    if (syncRetry === null) {
      syncRetry = setTimeout(function () {
        syncRetry = null;
        syncStorage();
      }, SYNC_RETRY_MS);
    }
  }

  // One sync in flight at a time; calls during it fold into a single
  // follow-up, which picks up every write made until it starts.
  function syncStorage() {
    if (!Module['gemwoodTabMayWrite']()) {
      // Another tab plays now: its records are the ones kept.
      return;
    }
    if (!storageLoaded) {
      // Never write before the stored records were read in: that would
      // replace them with an empty folder.
      if (!warnedUnsaved) {
        warnedUnsaved = true;
        console.warn('gemwood: records are not saved in this visit');
      }
      return;
    }
    if (syncBusy) {
      syncAgain = true;
      return;
    }
    syncBusy = true;
    var refusedBefore = syncState === SYNC_FULL || syncState === SYNC_REFUSED;
    syncState = SYNC_UNDER_WAY;
    function finished(err) {
      if (err) {
        syncState = syncFailure(err);
        // Once for each run of refusals, not once for each try.
        if (!refusedBefore) {
          console.warn('gemwood: could not save the records: ' + (err.message || err) + '; trying again');
        }
        retrySyncLater();
      } else {
        if (refusedBefore) {
          console.log('gemwood: the records are saved again');
        }
        syncState = SYNC_KEPT;
      }
      syncBusy = false;
      if (syncAgain) {
        syncAgain = false;
        syncStorage();
      }
      if (!syncBusy) {
        var done = syncDone;
        syncDone = [];
        done.forEach(function (fn) { fn(); });
      }
    }
    try {
      FS.syncfs(false, finished);
    } catch (e) {
      finished(e);
    }
  }
  Module['gemwoodSyncStorage'] = syncStorage;
  Module['gemwoodStorageState'] = function () {
    return syncState;
  };

  // Saves what the game wrote, then calls `done`: once no sync is under way or waiting.
  Module['gemwoodSaveRecords'] = function (done) {
    if (storageLoaded) {
      syncStorage();
    }
    if (syncBusy) {
      syncDone.push(done);
    } else {
      // Nothing to save, or nowhere to save it.
      done();
    }
  };

  if (!hasWindow) {
    return;
  }

  // Losing the tab must not lose what the game wrote but did not sync yet.
  document.addEventListener('visibilitychange', function () {
    if (document.visibilityState === 'hidden' && storageLoaded) {
      syncStorage();
    }
  });
  window.addEventListener('pagehide', function () {
    if (storageLoaded) {
      syncStorage();
    }
  });

  // ---- First touch: what a browser grants only inside a user gesture. ----

  function quietly(promise, what) {
    if (promise && typeof promise.then === 'function') {
      promise.then(function (answer) {
        if (what) {
          console.log('gemwood: ' + what + ': ' + answer);
        }
      }, function (e) {
        console.warn('gemwood: ' + (what || 'request') + ' refused: ' + (e && e.message ? e.message : e));
      });
    }
    return promise;
  }

  function lockLandscape() {
    var o = screen.orientation;
    if (o && typeof o.lock === 'function') {
      try {
        quietly(o.lock('landscape'), null);
      } catch (e) {
        // Not allowed here.
      }
    }
  }

  function onFirstTouch(ev) {
    if (ev.pointerType !== 'touch') {
      return;
    }
    window.removeEventListener('pointerdown', onFirstTouch, true);

    // iOS: the tilt sensor stays silent until this is granted.
    var motion = window.DeviceMotionEvent;
    if (motion && typeof motion.requestPermission === 'function') {
      try {
        quietly(motion.requestPermission(), 'motion permission');
      } catch (e) {
        console.warn('gemwood: motion permission refused: ' + e);
      }
    }

    var root = document.documentElement;
    var request = root.requestFullscreen || root.webkitRequestFullscreen;
    var current = document.fullscreenElement || document.webkitFullscreenElement;
    var allowed = document.fullscreenEnabled || document.webkitFullscreenEnabled;
    if (request && allowed && !current) {
      var p;
      try {
        p = request.call(root, { navigationUI: 'hide' });
      } catch (e) {
        p = null;
      }
      // Browsers lock the orientation only once in full screen.
      if (p && typeof p.then === 'function') {
        p.then(lockLandscape, function () {});
      } else {
        lockLandscape();
      }
    } else {
      lockLandscape();
    }
  }
  // Capture and passive: the game must still see this touch.
  window.addEventListener('pointerdown', onFirstTouch, { capture: true, passive: true });

  // ---- Offline play. ----

  // The worker is registered once the game's files have arrived: its copy then revalidates
  // what the browser's cache holds (the server answers "not modified") instead of fetching
  // the files a second time while the page is still loading them.
  if (navigator.serviceWorker && !/^1$/.test(new URLSearchParams(query).get('nosw') || '')) {
    chainCallback('onRuntimeInitialized', function () {
      navigator.serviceWorker.register('sw.js').catch(function (e) {
        console.warn('gemwood: no offline copy: ' + e);
      });
    });
  }
})();
