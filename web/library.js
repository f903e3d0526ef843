// What the game asks of the page: storage, the help page, colours and the
// device's orientation.

mergeInto(LibraryManager.library, {
  // The help page sits over the canvas; the game gives its place in units
  // of its 480 x 320 screen.
  $gemwoodPopup: {
    frame: null,
    left: 0,
    top: 0,
    width: 0,
    height: 0,
    observer: null,
    onResize: null
  },

  $gemwoodPopupPlace__deps: ['$gemwoodPopup'],
  $gemwoodPopupPlace: function () {
    var p = gemwoodPopup;
    var canvas = Module['canvas'] || document.getElementById('canvas');
    if (!p.frame || !canvas) {
      return;
    }
    // The bounding box includes the centring transform: where it really is.
    var box = canvas.getBoundingClientRect();
    var scale = box.width / 480;
    var s = p.frame.style;
    s.left = (box.left + p.left * scale) + 'px';
    s.top = (box.top + p.top * scale) + 'px';
    s.width = p.width + 'px';
    s.height = p.height + 'px';
    s.transform = 'scale(' + scale + ')';
  },

  $gemwoodPopupClose__deps: ['$gemwoodPopup'],
  $gemwoodPopupClose: function () {
    var p = gemwoodPopup;
    if (p.observer) {
      p.observer.disconnect();
      p.observer = null;
    }
    if (p.onResize && typeof window === 'object') {
      window.removeEventListener('resize', p.onResize);
      window.removeEventListener('orientationchange', p.onResize);
      p.onResize = null;
    }
    if (p.frame && p.frame.parentNode) {
      p.frame.parentNode.removeChild(p.frame);
    }
    p.frame = null;
  },

  // Links open outside (the page has no way back); the page keeps its own
  // colours but lets the game show through.
  $gemwoodPopupDocument: function (html) {
    var inject = '<base target="_blank"><style>html,body{background:transparent}</style>';
    var head = /<head(?=[\s>/])[^>]*>/i.exec(html);
    if (head) {
      var at = head.index + head[0].length;
      return html.slice(0, at) + inject + html.slice(at);
    }
    var root = /<html(?=[\s>])[^>]*>/i.exec(html);
    if (root) {
      var after = root.index + root[0].length;
      return html.slice(0, after) + '<head>' + inject + '</head>' + html.slice(after);
    }
    // Keep a leading doctype first, or the page falls into quirks mode.
    var doctype = /^\s*<!doctype[^>]*>/i.exec(html);
    var start = doctype ? doctype[0].length : 0;
    return html.slice(0, start) + '<head>' + inject + '</head>' + html.slice(start);
  },

  gemwood_storage_sync__sig: 'v',
  gemwood_storage_sync: function () {
    if (typeof Module['gemwoodSyncStorage'] === 'function') {
      Module['gemwoodSyncStorage']();
    }
  },

  gemwood_storage_state__sig: 'i',
  gemwood_storage_state: function () {
    return typeof Module['gemwoodStorageState'] === 'function' ? Module['gemwoodStorageState']() : 0;
  },

  // Asks once in a visit, where the browser can be asked; its answer goes to the console.
  gemwood_storage_persist__sig: 'v',
  gemwood_storage_persist: function () {
    if (Module['gemwoodPersistAsked'] || typeof navigator !== 'object' || !navigator.storage ||
        typeof navigator.storage.persist !== 'function') {
      return;
    }
    Module['gemwoodPersistAsked'] = true;
    navigator.storage.persist().then(function (kept) {
      console.log('gemwood: records kept for good: ' + (kept ? 'yes' : 'no, the browser may clear them'));
    }, function (e) {
      console.warn('gemwood: could not ask to keep the records: ' + (e && e.message ? e.message : e));
    });
  },

  gemwood_popup_open__sig: 'vidddd',
  gemwood_popup_open__deps: ['$gemwoodPopup', '$gemwoodPopupPlace', '$gemwoodPopupClose',
                             '$gemwoodPopupDocument'],
  gemwood_popup_open: function (html, left, top, width, height) {
    if (typeof document !== 'object') {
      return;
    }
    gemwoodPopupClose();
    var p = gemwoodPopup;
    var frame = document.createElement('iframe');
    frame.id = 'gemwood-popup';
    // No scripts and an opaque origin: the page can show links, nothing more.
    frame.setAttribute('sandbox', 'allow-popups allow-popups-to-escape-sandbox');
    frame.setAttribute('allowtransparency', 'true');
    frame.setAttribute('title', 'Help');
    frame.setAttribute('referrerpolicy', 'no-referrer');
    var s = frame.style;
    s.position = 'fixed';
    s.margin = '0';
    s.padding = '0';
    s.border = '0';
    s.background = 'transparent';
    s.transformOrigin = '0 0';
    s.zIndex = '10';
    s.colorScheme = 'normal';
    frame.srcdoc = gemwoodPopupDocument(UTF8ToString(html));

    p.frame = frame;
    p.left = left;
    p.top = top;
    p.width = width;
    p.height = height;
    gemwoodPopupPlace();
    document.body.appendChild(frame);

    // The game resizes the canvas after the window changes; follow both.
    p.onResize = function () {
      gemwoodPopupPlace();
      requestAnimationFrame(gemwoodPopupPlace);
    };
    window.addEventListener('resize', p.onResize);
    window.addEventListener('orientationchange', p.onResize);
    var canvas = Module['canvas'] || document.getElementById('canvas');
    if (typeof ResizeObserver === 'function' && canvas) {
      p.observer = new ResizeObserver(function () { gemwoodPopupPlace(); });
      p.observer.observe(canvas);
    }
  },

  gemwood_popup_close__sig: 'v',
  gemwood_popup_close__deps: ['$gemwoodPopupClose'],
  gemwood_popup_close: function () {
    gemwoodPopupClose();
  },

  gemwood_popup_show__sig: 'vi',
  gemwood_popup_show__deps: ['$gemwoodPopup'],
  gemwood_popup_show: function (shown) {
    if (gemwoodPopup.frame) {
      gemwoodPopup.frame.style.visibility = shown ? 'visible' : 'hidden';
    }
  },

  gemwood_popup_hole__sig: 'vdddd',
  gemwood_popup_hole__deps: ['$gemwoodPopup'],
  gemwood_popup_hole: function (left, top, right, bottom) {
    var frame = gemwoodPopup.frame;
    if (!frame) {
      return;
    }
    if (right <= left || bottom <= top) {
      frame.style.clipPath = '';
      return;
    }
    // The frame's whole box with the rectangle taken out; a clipped part takes no touches.
    var w = gemwoodPopup.width, h = gemwoodPopup.height;
    function pt(x, y) { return x + 'px ' + y + 'px'; }
    frame.style.clipPath = 'polygon(evenodd, ' + [pt(0, 0), pt(w, 0), pt(w, h), pt(0, h), pt(0, 0),
      pt(left, top), pt(right, top), pt(right, bottom), pt(left, bottom), pt(left, top)].join(', ') + ')';
  },

  gemwood_set_backdrop__sig: 'viii',
  gemwood_set_backdrop: function (r, g, b) {
    if (typeof document !== 'object') {
      return;
    }
    function hex(v) {
      v = Math.max(0, Math.min(255, v | 0));
      return (v < 16 ? '0' : '') + v.toString(16);
    }
    var colour = '#' + hex(r) + hex(g) + hex(b);
    document.documentElement.style.backgroundColor = colour;
    document.body.style.backgroundColor = colour;
    var meta = document.querySelector('meta[name="theme-color"]');
    if (!meta) {
      meta = document.createElement('meta');
      meta.name = 'theme-color';
      document.head.appendChild(meta);
    }
    meta.content = colour;
  },

  gemwood_screen_angle__sig: 'i',
  gemwood_screen_angle: function () {
    var angle = 0;
    if (typeof screen === 'object' && screen.orientation && typeof screen.orientation.angle === 'number') {
      angle = screen.orientation.angle;
    } else if (typeof window === 'object' && typeof window.orientation === 'number') {
      // Older iOS: -90 for the other landscape.
      angle = window.orientation;
    }
    angle = (Math.round(angle / 90) * 90) % 360;
    return angle < 0 ? angle + 360 : angle;
  },

  // iOS reports acceleration with the opposite sign from everyone else.
  gemwood_motion_inverted__sig: 'i',
  gemwood_motion_inverted: function () {
    if (typeof navigator !== 'object') {
      return 0;
    }
    var ua = navigator.userAgent || '';
    if (/iPhone|iPad|iPod/.test(ua)) {
      return 1;
    }
    // iPadOS asks for the desktop site and says it is a Mac.
    return /Macintosh/.test(ua) && navigator.maxTouchPoints > 1 ? 1 : 0;
  },

  gemwood_portrait_card_shown__sig: 'i',
  gemwood_portrait_card_shown: function () {
    if (typeof window !== 'object' || typeof window.matchMedia !== 'function') {
      return 0;
    }
    return window.matchMedia('(orientation: portrait) and (pointer: coarse)').matches ? 1 : 0;
  },

  gemwood_frame_drawn__sig: 'vd',
  gemwood_frame_drawn: function (workMs) {
    var times = Module.gemwoodFrameMs || (Module.gemwoodFrameMs = []);
    if (times.length === 0) {
      performance.mark('gemwood-first-frame');
    }
    if (times.length < 1000000) {
      times.push(workMs);
    }
  },

  gemwood_exit__sig: 'vi',
  gemwood_exit: function (status) {
    console.log('gemwood-exit ' + status);
  },

  // Hands `blob` to the browser as a download named `name`.
  $gemwoodDownload: function (blob, name) {
    var url = URL.createObjectURL(blob);
    var a = document.createElement('a');
    a.href = url;
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(function () { URL.revokeObjectURL(url); }, 60000);
  },

  // A score card: the share sheet with the picture and its line where the browser can share
  // files (a phone), else a download of the picture and the line on the clipboard. What was
  // done is kept in Module.gemwoodShared for whoever watches the page.
  gemwood_share__deps: ['$FS', '$gemwoodDownload'],
  gemwood_share__sig: 'vii',
  gemwood_share: function (file, text) {
    var path = UTF8ToString(file);
    var line = UTF8ToString(text);
    var bytes;
    try {
      bytes = FS.readFile(path);
      FS.unlink(path);
    } catch (e) {
      return;
    }
    var name = path.split('/').pop();
    var blob = new Blob([bytes], { type: 'image/png' });
    var done = function (via) {
      Module['gemwoodShared'] = { name: name, bytes: bytes.length, text: line, via: via };
    };
    var download = function () {
      gemwoodDownload(blob, name);
      if (navigator.clipboard && navigator.clipboard.writeText) {
        navigator.clipboard.writeText(line).catch(function () {});
      }
      done('download');
    };
    if (typeof File === 'function' && navigator.canShare && navigator.share) {
      var picture = new File([blob], name, { type: 'image/png' });
      if (navigator.canShare({ files: [picture] })) {
        navigator.share({ files: [picture], text: line }).then(function () { done('share'); }, function (e) {
          // Closing the sheet is the player's answer; anything else falls back to a download.
          if (e && e.name === 'AbortError') done('cancelled');
          else download();
        });
        return;
      }
    }
    download();
  },

  // Backups of the records, which live only in the browser's storage: a download of one JSON
  // file, and the page's file picker to read one back. The game checks what was picked. What
  // was saved is kept in Module.gemwoodBackupSaved for whoever watches the page.
  gemwood_backup_save__deps: ['$gemwoodDownload'],
  gemwood_backup_save__sig: 'vi',
  gemwood_backup_save: function (text) {
    var json = UTF8ToString(text);
    var now = new Date();
    var two = function (n) { return (n < 10 ? '0' : '') + n; };
    var name = 'gemwood-records-' + now.getFullYear() + '-' + two(now.getMonth() + 1) + '-' +
      two(now.getDate()) + '.json';
    gemwoodDownload(new Blob([json], { type: 'application/json' }), name);
    Module['gemwoodBackupSaved'] = { name: name, bytes: json.length };
  },

  $gemwoodBackup: { input: null, picked: [] },
  gemwood_backup_pick__deps: ['$gemwoodBackup'],
  gemwood_backup_pick__sig: 'vd',
  gemwood_backup_pick: function (maxBytes) {
    var b = gemwoodBackup;
    if (!b.input) {
      var input = document.createElement('input');
      input.type = 'file';
      input.id = 'gemwood-backup-file';
      input.accept = '.json,application/json';
      input.style.display = 'none';
      input.addEventListener('change', function () {
        var file = input.files && input.files[0];
        input.value = '';
        // Only the tab that plays writes the records: another's pick is dropped.
        if (!file || (typeof Module['gemwoodTabMayWrite'] === 'function' && !Module['gemwoodTabMayWrite']())) {
          return;
        }
        file.slice(0, b.maxBytes + 1).arrayBuffer().then(function (buffer) {
          b.picked.push(new Uint8Array(buffer));
        }, function (e) {
          console.warn('gemwood: could not read the file picked: ' + (e && e.message ? e.message : e));
          b.picked.push(new Uint8Array(0));
        });
      });
      document.body.appendChild(input);
      b.input = input;
    }
    b.maxBytes = maxBytes;
    b.input.click();
  },

  gemwood_backup_take__deps: ['$gemwoodBackup', 'malloc'],
  gemwood_backup_take__sig: 'ii',
  gemwood_backup_take: function (lengthPtr) {
    var bytes = gemwoodBackup.picked.shift();
    if (!bytes) {
      return 0;
    }
    var out = _malloc(bytes.length + 1);
    HEAPU8.set(bytes, out);
    HEAP32[lengthPtr >> 2] = bytes.length;
    return out;
  },

  // Reloads once IndexedDB holds the restored records; if it cannot hold them now, the page
  // keeps trying as after any game over, and the reload waits for that.
  gemwood_records_restored__sig: 'v',
  gemwood_records_restored: function () {
    var save = Module['gemwoodSaveRecords'] || function (done) { done(); };
    var reloadWhenKept = function () {
      var state = typeof Module['gemwoodStorageState'] === 'function' ? Module['gemwoodStorageState']() : 0;
      if (state === 0) {
        location.reload();
      } else {
        setTimeout(function () { save(reloadWhenKept); }, 1000);
      }
    };
    save(reloadWhenKept);
  },

  // The screen stays on while a run plays, as a phone's idle timer would be off. The browser
  // drops the lock whenever the page is hidden, so it is asked for again on coming back.
  $gemwoodWakeLock: { wanted: false, lock: null, listening: false },
  gemwood_keep_awake__deps: ['$gemwoodWakeLock'],
  gemwood_keep_awake__sig: 'vi',
  gemwood_keep_awake: function (awake) {
    var w = gemwoodWakeLock;
    w.wanted = !!awake;
    if (typeof navigator !== 'object' || !navigator.wakeLock) {
      return;
    }
    var apply = function () {
      if (w.wanted && !w.lock && document.visibilityState === 'visible') {
        navigator.wakeLock.request('screen').then(function (lock) {
          w.lock = lock;
          lock.addEventListener('release', function () { w.lock = null; });
          if (!w.wanted) {
            lock.release();
          }
        }, function () {});
      } else if (!w.wanted && w.lock) {
        w.lock.release();
        w.lock = null;
      }
    };
    if (!w.listening) {
      w.listening = true;
      document.addEventListener('visibilitychange', apply);
    }
    apply();
  },

  // The scores service's requests: fetch, with a time limit and a cap on the answer's size;
  // each answer waits in the list until the game takes it at the start of a tick.
  $gemwoodNet: { answers: [] },
  gemwood_net_send__deps: ['$gemwoodNet'],
  gemwood_net_send__sig: 'viiiiiiii',
  gemwood_net_send: function (id, method, url, headers, body, bodyLength, timeoutMs, maxBytes) {
    var answers = gemwoodNet.answers;
    var done = function (status, text, retryAfter) {
      answers.push({ id: id, status: status, body: text, retryAfter: retryAfter });
    };
    var init = { method: UTF8ToString(method), headers: {}, cache: 'no-store', credentials: 'same-origin' };
    var pairs = UTF8ToString(headers).split('\n');
    for (var i = 0; i + 1 < pairs.length; i += 2) {
      init.headers[pairs[i]] = pairs[i + 1];
    }
    if (bodyLength > 0) {
      init.body = UTF8ToString(body, bodyLength);
    }
    var controller = typeof AbortController === 'function' ? new AbortController() : null;
    if (controller) {
      init.signal = controller.signal;
    }
    var timer = setTimeout(function () {
      if (controller) {
        controller.abort();
      }
    }, timeoutMs);
    fetch(UTF8ToString(url), init).then(function (response) {
      var retry = parseInt(response.headers.get('Retry-After') || '0', 10);
      return response.text().then(function (text) {
        clearTimeout(timer);
        if (text.length > maxBytes) {
          done(0, '', 0);
        } else {
          done(response.status, text, isNaN(retry) ? 0 : retry);
        }
      });
    }).catch(function () {
      clearTimeout(timer);
      done(0, '', 0);
    });
  },

  gemwood_net_take__deps: ['$gemwoodNet', 'malloc'],
  gemwood_net_take__sig: 'iiiii',
  gemwood_net_take: function (idPtr, statusPtr, retryPtr, lengthPtr) {
    var a = gemwoodNet.answers.shift();
    if (!a) {
      return 0;
    }
    var length = lengthBytesUTF8(a.body);
    var text = _malloc(length + 1);
    stringToUTF8(a.body, text, length + 1);
    HEAP32[idPtr >> 2] = a.id;
    HEAP32[statusPtr >> 2] = a.status;
    HEAP32[retryPtr >> 2] = a.retryAfter;
    HEAP32[lengthPtr >> 2] = length;
    return text;
  },

  // The page's own text field, laid over the game's where a name or a code is typed: a phone
  // shows its keyboard for it. What is typed is handed to the game as text and editing keys;
  // the field's keys never reach the game's own key handling.
  $gemwoodField: { input: null, last: '', typed: [] },
  $gemwoodFieldPlace__deps: ['$gemwoodField'],
  $gemwoodFieldPlace: function (left, top, width, height) {
    var input = gemwoodField.input;
    var canvas = Module['canvas'] || document.getElementById('canvas');
    if (!input || !canvas) {
      return;
    }
    var box = canvas.getBoundingClientRect();
    var scale = box.width / 480;
    var s = input.style;
    s.left = (window.scrollX + box.left + left * scale) + 'px';
    s.top = (window.scrollY + box.top + top * scale) + 'px';
    s.width = (width * scale) + 'px';
    s.height = (height * scale) + 'px';
    s.fontSize = Math.max(12, Math.round(height * scale * 0.55)) + 'px';
  },
  gemwood_field_open__deps: ['$gemwoodField', '$gemwoodFieldPlace'],
  gemwood_field_open__sig: 'vddddi',
  gemwood_field_open: function (left, top, width, height, text) {
    var f = gemwoodField;
    var value = UTF8ToString(text);
    if (!f.input) {
      var input = document.createElement('input');
      input.type = 'text';
      input.id = 'gemwood-field';
      input.setAttribute('autocomplete', 'off');
      input.setAttribute('autocapitalize', 'off');
      input.setAttribute('spellcheck', 'false');
      input.setAttribute('aria-label', 'Text');
      Object.assign(input.style, {
        position: 'absolute', zIndex: '20', boxSizing: 'border-box', border: '2px solid #2E2118',
        borderRadius: '6px', padding: '0 0.4em', background: '#FFF8E4', color: '#2E2118',
        font: 'bold 16px "Gemwood Labels", sans-serif'
      });
      var typed = function (piece) { f.typed.push(piece); };
      // The field is the player's to edit as the browser lets them: the game is told what it
      // holds after each edit.
      input.addEventListener('input', function () {
        f.last = input.value;
        typed({ text: input.value });
      });
      ['keydown', 'keyup', 'keypress'].forEach(function (type) {
        input.addEventListener(type, function (e) {
          e.stopPropagation();
          if (type === 'keydown' && (e.key === 'Enter' || e.key === 'Escape')) {
            e.preventDefault();
            typed({ key: e.key === 'Enter' ? 'return' : 'escape' });
          }
        });
      });
      document.body.appendChild(input);
      f.input = input;
      f.onResize = function () { gemwoodFieldPlace(f.left, f.top, f.width, f.height); };
      window.addEventListener('resize', f.onResize);
    }
    f.left = left;
    f.top = top;
    f.width = width;
    f.height = height;
    var opening = document.activeElement !== f.input;
    if (f.input.value !== value) {
      f.input.value = value;
    }
    f.last = value;
    gemwoodFieldPlace(left, top, width, height);
    f.input.focus({ preventScroll: true });
    // As the game's own field: the text it opens with is chosen, and typing replaces it.
    if (opening) {
      f.input.select();
    }
  },
  gemwood_field_close__deps: ['$gemwoodField'],
  gemwood_field_close__sig: 'v',
  gemwood_field_close: function () {
    var f = gemwoodField;
    if (f.input) {
      window.removeEventListener('resize', f.onResize);
      f.input.parentNode.removeChild(f.input);
      f.input = null;
    }
    f.typed = [];
    f.last = '';
  },
  gemwood_field_take__deps: ['$gemwoodField', 'malloc'],
  gemwood_field_take__sig: 'ii',
  gemwood_field_take: function (isKeyPtr) {
    var piece = gemwoodField.typed.shift();
    if (!piece) {
      return 0;
    }
    var text = piece.key || piece.text;
    var length = lengthBytesUTF8(text);
    var out = _malloc(length + 1);
    stringToUTF8(text, out, length + 1);
    HEAP32[isKeyPtr >> 2] = piece.key ? 1 : 0;
    return out;
  }
});
