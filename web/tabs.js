// One tab of the site plays at a time. Every tab (and the installed app's window) shares one
// IndexedDB store of records, and each copies its whole data folder there: two tabs playing at
// once would each overwrite what the other saved. So the tab that plays holds the lock
// "gemwood" (the Web Locks API), and reads the records only once it holds it. Another tab says
// "Gemwood is open in another tab"; its PLAY HERE asks the playing tab to stop, save and hand
// the lock over, then reads the records as that tab left them. The tab that gave up the lock
// says the same, and its own PLAY HERE starts it afresh (a reload), from the records as the
// other tab left them: the game it ran still holds the records it read at its start.
// The browser frees the lock of a tab that closes or reloads. Without Web Locks, or without
// IndexedDB (nothing shared), every tab plays, as before.
(function () {
  'use strict';

  var LOCK = 'gemwood';
  var CHANNEL = 'gemwood-tabs';
  // How long PLAY HERE waits for the playing tab's answer before it takes the lock anyway: a
  // tab the browser has frozen, or one stuck in a save, never answers.
  var ANSWER_WAIT_MS = 3000;
  // Set for the page that a PLAY HERE reloads, so that it takes the game over at once.
  var TAKE_OVER_KEY = 'gemwood-play-here';
  // Set as a page that plays goes, for the page that may follow it in the same tab (a reload).
  var WAS_PLAYING_KEY = 'gemwood-was-playing';
  // How long that page waits for the lock: the browser frees it as the page before goes, which
  // may be a moment after the new one asks.
  var RELOAD_WAIT_MS = 1000;

  var hasPage = typeof window === 'object' && typeof document === 'object';
  var locks = hasPage && navigator.locks && typeof navigator.locks.request === 'function' ? navigator.locks : null;
  var me = Math.random().toString(36).slice(2) + Date.now().toString(36);

  // idle: nothing asked for the lock yet; free: there is no lock to hold, this tab plays;
  // asking: the first look; elsewhere: another tab plays; taking: PLAY HERE was pressed;
  // here: this tab holds the lock and plays; leaving: it saves before handing over; left: it
  // stopped for another tab.
  var state = 'idle';
  var holding = false;
  var started = false;
  var blocked = false;
  var waiting = [];
  var answerWhenLeft = [];
  var onReleased = null;
  var channel = null;

  function byId(id) {
    return document.getElementById(id);
  }

  // ---- The cover: the page's own card over the game. ----

  function showCover(busy) {
    var cover = byId('elsewhere');
    var button = byId('play-here');
    if (!cover || !button) {
      return;
    }
    button.disabled = !!busy;
    if (cover.hidden) {
      cover.hidden = false;
      // Off the game's text field, so that a phone puts its keyboard away.
      if (!busy) {
        button.focus({ preventScroll: true });
      }
    }
  }

  function hideCover() {
    var cover = byId('elsewhere');
    if (cover) {
      cover.hidden = true;
    }
  }

  function pressedPlayHere() {
    if (state === 'elsewhere') {
      takeOver();
    } else if (state === 'left') {
      try {
        sessionStorage.setItem(TAKE_OVER_KEY, '1');
      } catch (e) {
        // No session storage: the reloaded page asks once more.
      }
      location.reload();
    }
  }

  // Whether the page before this one in the tab left the mark `key`; the mark goes.
  function takeMark(key) {
    try {
      var marked = sessionStorage.getItem(key) === '1';
      sessionStorage.removeItem(key);
      return marked;
    } catch (e) {
      return false;
    }
  }

  // ---- The lock. ----

  // Asks for the lock with `options`. `granted` runs once this page holds it (and says false
  // if it is not wanted any more, which lets it go at once); `refused` when it was not free
  // (ifAvailable), was not needed after all (an aborted wait), or cannot be had here at all
  // (with the reason). Losing it later, to a tab that took it, ends in lost().
  function ask(options, granted, refused) {
    var held = false;
    var request;
    try {
      request = locks.request(LOCK, options, function (lock) {
        if (!lock) {
          refused(null);
          return undefined;
        }
        if (granted() === false) {
          return undefined;
        }
        held = true;
        holding = true;
        // Held for as long as the page lives, unless another tab takes it.
        return new Promise(function () {});
      });
    } catch (e) {
      refused(e);
      return;
    }
    request.catch(function (e) {
      if (held) {
        holding = false;
        lost();
      } else {
        refused(e);
      }
    });
  }

  function playHere() {
    state = 'here';
    hideCover();
    var work = waiting;
    waiting = [];
    work.forEach(function (fn) { fn(); });
  }

  function playWithoutLock(e) {
    console.warn('gemwood: playing without the tab lock: ' + (e && e.message ? e.message : e));
    playHere();
    state = 'free';
  }

  // A tab that cannot answer (frozen, stuck) is overtaken: whatever it saves later must not
  // land over the records this tab now reads.
  function takeOver() {
    state = 'taking';
    showCover(true);
    var done = false;
    var queued = typeof AbortController === 'function' ? new AbortController() : null;
    var timer = null;
    function finish() {
      done = true;
      onReleased = null;
      clearTimeout(timer);
    }
    function steal() {
      if (done) {
        return;
      }
      finish();
      if (queued) {
        queued.abort();
      }
      ask({ steal: true }, playHere, playWithoutLock);
    }
    // Should the playing tab close meanwhile, the lock comes by itself.
    if (queued) {
      ask({ signal: queued.signal }, function () {
        if (done) {
          return false;
        }
        finish();
        playHere();
        return true;
      }, function () {});
    }
    if (!channel) {
      steal();
      return;
    }
    onReleased = steal;
    timer = setTimeout(steal, ANSWER_WAIT_MS);
    channel.postMessage({ kind: 'release', from: me });
  }

  // Nothing more of this page reaches the records: the game stops where it stands (it never
  // goes on: PLAY HERE starts the page afresh), its sound and the screen's wake lock go.
  function stopTheGame() {
    if (started) {
      if (typeof Module['pauseMainLoop'] === 'function') {
        Module['pauseMainLoop']();
      }
      var audio = Module['SDL2'] && Module['SDL2'].audioContext;
      if (audio && typeof audio.suspend === 'function') {
        audio.suspend().catch(function () {});
      }
      if (typeof _gemwood_keep_awake === 'function') {
        _gemwood_keep_awake(0);
      }
    } else if (!blocked) {
      // Not started yet: it never will in this page.
      blocked = true;
      addRunDependency('gemwood-tab');
    }
    var field = byId('gemwood-field');
    if (field) {
      field.blur();
    }
  }

  function answer(requesters) {
    if (!holding || !channel) {
      return;
    }
    requesters.forEach(function (to) {
      channel.postMessage({ kind: 'released', to: to });
    });
  }

  // Asked by another tab's PLAY HERE: stop, save what the game wrote, then let it take the lock.
  function leave(requester) {
    if (state === 'left') {
      answer([requester]);
      return;
    }
    answerWhenLeft.push(requester);
    if (state === 'leaving') {
      return;
    }
    state = 'leaving';
    stopTheGame();
    showCover(false);
    var saved = function () {
      if (state === 'leaving') {
        state = 'left';
      }
      var requesters = answerWhenLeft;
      answerWhenLeft = [];
      answer(requesters);
    };
    if (typeof Module['gemwoodSaveRecords'] === 'function') {
      Module['gemwoodSaveRecords'](saved);
    } else {
      saved();
    }
  }

  // The lock was taken: as planned after a handover, or without an answer from this tab.
  function lost() {
    if (state === 'left') {
      return;
    }
    state = 'left';
    stopTheGame();
    showCover(false);
  }

  function listen() {
    if (typeof BroadcastChannel !== 'function') {
      return;
    }
    channel = new BroadcastChannel(CHANNEL);
    channel.onmessage = function (ev) {
      var m = ev.data || {};
      if (m.kind === 'release' && holding && typeof m.from === 'string') {
        leave(m.from);
      } else if (m.kind === 'released' && m.to === me && onReleased) {
        onReleased();
      }
    };
  }

  function begin() {
    if (!locks) {
      playHere();
      state = 'free';
      return;
    }
    state = 'asking';
    var button = byId('play-here');
    if (button) {
      button.addEventListener('click', pressedPlayHere);
    }
    var cover = byId('elsewhere');
    if (cover) {
      // The game's key handling must not see (and swallow) the keys that press the button,
      // nor the runtime's first-gesture handler wake the sound of a game that stopped.
      ['keydown', 'keyup', 'keypress', 'mousedown', 'touchstart'].forEach(function (type) {
        cover.addEventListener(type, function (e) { e.stopPropagation(); });
      });
    }
    listen();
    window.addEventListener('pagehide', function () {
      if (holding) {
        try {
          sessionStorage.setItem(WAS_PLAYING_KEY, '1');
        } catch (e) {
          // No session storage: a reload may find the lock not freed yet, and say so.
        }
      }
    });
    var wanted = takeMark(TAKE_OVER_KEY);
    var reloaded = takeMark(WAS_PLAYING_KEY);
    function waitElsewhere() {
      state = 'elsewhere';
      showCover(false);
    }
    ask({ ifAvailable: true }, playHere, function (e) {
      if (e) {
        playWithoutLock(e);
      } else if (wanted) {
        takeOver();
      } else if (reloaded && typeof AbortController === 'function') {
        // This tab played a moment ago: its lock is on its way.
        var queued = new AbortController();
        var timer = setTimeout(function () { queued.abort(); }, RELOAD_WAIT_MS);
        ask({ signal: queued.signal }, function () {
          clearTimeout(timer);
          playHere();
        }, waitElsewhere);
      } else {
        waitElsewhere();
      }
    });
  }

  // Runs `work` (the records' first read) once this tab plays: at once without the lock, else
  // once the lock is this page's. The first call starts the whole business.
  Module['gemwoodWhenTabPlays'] = function (work) {
    if (state === 'free' || state === 'here') {
      work();
      return;
    }
    waiting.push(work);
    if (state === 'idle') {
      begin();
    }
  };

  // Whether this page may write to the shared records.
  Module['gemwoodTabMayWrite'] = function () {
    return state === 'idle' || state === 'free' || state === 'here' || state === 'leaving';
  };

  var postRun = Module['postRun'] || [];
  Module['postRun'] = [].concat(postRun, function () { started = true; });
})();
