// The browser build must play exactly the game the desktop build plays: the same seeded
// autoplay session, run headless on both, has to leave the same trace.

import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { promisify } from 'node:util';
import { GamePage, gameUrl, launchBrowser, repoRoot, startServer } from './support.mjs';

const run = promisify(execFile);

const SEED = 12;
// 300 s of game time: the bot's runs, with gems, hits and a game over (a good player's runs
// last minutes).
const FRAMES = 9000;
const NATIVE = path.join(repoRoot, 'build', 'gemwood');
// Whole-state snapshots, to catch drift (positions, timers) that no event shows yet.
const DUMP_AT = [20_000, 150_000, 299_000];

// Events allowed to differ between the two builds, each with the reason; nothing else may.
// None needs to: both run headless on the virtual clock with sound and music off, so the
// trace holds no window or wall-clock facts, and with advertising off the platform's name
// ("Linux" or "Web", which picks ad placements) reaches no event. Both open their audio
// output (the dummy driver, the page's), so each decoded effect's length is traced: the
// desktop's WAV and the browser package's Ogg Vorbis must give the same.
const PLATFORM_EVENTS = new Map([
  // ['name', 'why it may differ'],
]);

const comparable = (events) => events.filter((e) => !PLATFORM_EVENTS.has(e.ev));

let server;
let chromium;
let dataDir;

before(async () => {
  assert.ok(existsSync(NATIVE), `${NATIVE} is missing: build the desktop tree first`);
  dataDir = mkdtempSync(path.join(tmpdir(), 'gemwood-native-'));
  server = await startServer();
  chromium = await launchBrowser();
});

after(async () => {
  await chromium?.close();
  await server?.stop();
  if (dataDir) {
    rmSync(dataDir, { recursive: true, force: true });
  }
});

async function native(args) {
  const { stdout } = await run(NATIVE, ['--headless', '--no-ads', '--seed', String(SEED), '--data-dir', dataDir, ...args],
    { env: { ...process.env, SDL_AUDIODRIVER: 'dummy' }, maxBuffer: 64 * 1024 * 1024 });
  return stdout;
}

// A first launch leaves the default value files; sound and music are then switched off
// so neither build's session depends on an audio device.
async function prepareNative() {
  await native(['--frames', '1']);
  for (const file of ['sound.data', 'music.data']) {
    writeFileSync(path.join(dataDir, file), 'no');
  }
  return Object.fromEntries(readdirSync(dataDir).sort().map((f) => [f, readFileSync(path.join(dataDir, f), 'utf8')]));
}

// What IndexedDB holds for /data, read directly: the copy the next visit starts from.
function storedRecords(page) {
  return page.evaluate(() => new Promise((resolve, reject) => {
    const open = indexedDB.open('/data');
    open.onerror = () => reject(open.error);
    open.onsuccess = () => {
      const db = open.result;
      const files = {};
      const tx = db.transaction('FILE_DATA', 'readonly');
      const cursor = tx.objectStore('FILE_DATA').openCursor();
      cursor.onsuccess = () => {
        const c = cursor.result;
        if (!c) {
          return;
        }
        if (c.value.contents) {
          files[String(c.key).replace(/^\/data\//, '')] = new TextDecoder().decode(c.value.contents);
        }
        c.continue();
      };
      tx.oncomplete = () => {
        db.close();
        resolve(Object.fromEntries(Object.entries(files).sort()));
      };
      tx.onerror = () => reject(tx.error);
    };
  }));
}

async function prepareBrowser(game) {
  await game.page.goto(gameUrl(server.url, { fast: 1, frames: 1, ads: 'off', seed: SEED, nosw: 1 }));
  await game.waitForExit();
  await game.page.evaluate(() => {
    for (const file of ['sound.data', 'music.data']) {
      window.Module.FS.writeFile(`/data/${file}`, 'no');
    }
    window.Module.gemwoodSyncStorage();
  });
  // The sync runs in the background; the reload must not start before it is done.
  const deadline = Date.now() + 10_000;
  let records = await storedRecords(game.page);
  while ((records['sound.data'] !== 'no' || records['music.data'] !== 'no') && Date.now() < deadline) {
    await new Promise((r) => setTimeout(r, 100));
    records = await storedRecords(game.page);
  }
  return records;
}

// The first place where two parsed JSON values differ, as a path, or null.
function firstDifferentPath(a, b, at = '') {
  if (Object.is(a, b)) {
    return null;
  }
  if (a && b && typeof a === 'object' && typeof b === 'object' && Array.isArray(a) === Array.isArray(b)) {
    const keys = [...new Set([...Object.keys(a), ...Object.keys(b)])];
    for (const k of keys) {
      const found = firstDifferentPath(a[k], b[k], Array.isArray(a) ? `${at}[${k}]` : `${at}.${k}`);
      if (found) {
        return found;
      }
    }
    return null;
  }
  return `${at || '(top)'}: native ${JSON.stringify(a)}, browser ${JSON.stringify(b)}`;
}

function firstDifference(a, b) {
  const n = Math.max(a.length, b.length);
  for (let i = 0; i < n; i++) {
    const x = a[i] === undefined ? '(end of trace)' : JSON.stringify(a[i]);
    const y = b[i] === undefined ? '(end of trace)' : JSON.stringify(b[i]);
    if (x !== y) {
      return { index: i, native: x, browser: y };
    }
  }
  return null;
}

test('a seeded autoplay session leaves the same trace natively and in the browser', async (t) => {
  const nativeRecords = await prepareNative();
  const stdout = await native(['--autoplay', '--frames', String(FRAMES), '--trace', '-', '--dump-at', DUMP_AT.join(',')]);
  const lines = stdout.split('\n');
  const nativeTrace = lines.filter((l) => l.startsWith('{')).map((l) => JSON.parse(l));
  const nativeDumps = lines.filter((l) => l.startsWith('gemwood-dump ')).map((l) => JSON.parse(l.slice(13)));

  const game = await GamePage.open(chromium.browser);
  const browserRecords = await prepareBrowser(game);
  assert.deepEqual(browserRecords, nativeRecords, 'both builds start the compared session from the same records');

  const mark = game.mark();
  await game.page.goto(gameUrl(server.url, {
    fast: 1, autoplay: 1, seed: SEED, frames: FRAMES, ads: 'off', trace: 1, nosw: 1, dump: DUMP_AT.join(','),
  }));
  const status = await game.waitForExit({ mark, timeout: 120_000 });
  assert.equal(status, 0, 'the browser session exits cleanly');
  const browserTrace = game.since(mark);
  assert.deepEqual(game.errors, [], 'no errors in the page');

  // The session must have covered the game, or matching would prove little.
  const count = (ev) => nativeTrace.filter((e) => e.ev === ev).length;
  assert.ok(count('collect') >= 3 && count('hit') >= 3 && count('game_over') >= 1,
    `the session is too short: ${count('collect')} collects, ${count('hit')} hits, ${count('game_over')} game overs`);

  const a = comparable(nativeTrace);
  const b = comparable(browserTrace);
  t.diagnostic(`${a.length} native and ${b.length} browser events compared, ${nativeTrace.length - a.length} left out`);
  const diff = firstDifference(a, b);
  if (diff) {
    assert.fail(`the traces differ at comparable event ${diff.index} (native ${a.length} events, browser ${b.length}):\n` +
      `  native:  ${diff.native}\n  browser: ${diff.browser}`);
  }

  const browserDumps = game.since(mark, 'dumps');
  assert.equal(nativeDumps.length, DUMP_AT.length, 'the native build printed every dump');
  assert.equal(browserDumps.length, DUMP_AT.length, 'the browser build printed every dump');
  DUMP_AT.forEach((ms, i) => {
    const where = firstDifferentPath(nativeDumps[i], browserDumps[i]);
    if (where) {
      assert.fail(`the state at ${ms} ms differs at ${where}`);
    }
  });
});
