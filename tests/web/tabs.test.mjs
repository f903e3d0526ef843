// Two tabs of the site in one browser share one store of records. One tab plays; another says
// so and, when asked, takes the game over after the first has saved, so that neither tab's
// records overwrite the other's. The tests run in order and share the browser.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { GamePage, gameUrl, launchBrowser, startServer } from './support.mjs';

const MESSAGE = 'Gemwood is open in another tab';
const STATS_FILE = 'stats.data';
// The bot plays run after run at full speed (for days of game time), each ending in a game
// over that writes the stats.
const PLAYING = { fast: 1, frames: 100_000_000, autoplay: 1, trace: 1, ads: 'off', nosw: 1, seed: 3 };

let server;
let chromium;

before(async () => {
  server = await startServer();
  chromium = await launchBrowser();
});

after(async () => {
  await chromium?.close();
  await server?.stop();
});

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const shown = (e) => e.ev === 'scene' && e.name === 'maingame' && e.op === 'shown';
const statsWritten = (e) => e.ev === 'write' && e.file === STATS_FILE && e.ok;

async function openGame(params = PLAYING, setUp = null) {
  const game = await GamePage.open(chromium.browser);
  await game.page.setViewport({ width: 960, height: 640 });
  if (setUp) {
    await game.page.evaluateOnNewDocument(setUp);
  }
  await game.page.goto(gameUrl(server.url, params));
  return game;
}

// The page's card, or null while it is hidden.
function card(game) {
  return game.page.evaluate(() => {
    const cover = document.getElementById('elsewhere');
    if (!cover || cover.hidden) {
      return null;
    }
    const button = document.getElementById('play-here');
    const box = button.getBoundingClientRect();
    const onTop = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
    return { text: cover.innerText, button: button.textContent, enabled: !button.disabled, onTop: onTop === button };
  });
}

async function waitForCard(game) {
  await game.page.waitForFunction(() => document.getElementById('elsewhere')?.hidden === false,
    { polling: 100, timeout: 15_000 });
  return card(game);
}

// The stats as this page's game holds them in its data folder.
const statsHeld = (game) => game.page.evaluate((f) => window.Module.FS.readFile(`/data/${f}`, { encoding: 'utf8' }), STATS_FILE);
const statsRead = (game, mark) => game.since(mark).find((e) => e.ev === 'read' && e.file === STATS_FILE)?.text;

let first;
let second;

test('a second tab waits with its card, and PLAY HERE moves the game there with the first tab\'s records', async () => {
  first = await openGame();
  await first.waitFor(statsWritten, { timeout: 60_000 });

  second = await openGame();
  const waiting = await waitForCard(second);
  assert.ok(waiting, 'the second tab shows its card');
  assert.match(waiting.text, new RegExp(MESSAGE));
  assert.deepEqual([waiting.button, waiting.enabled, waiting.onTop], ['PLAY HERE', true, true],
    'its PLAY HERE lies on top, ready');
  // Long enough for the game to start here if it were going to.
  await sleep(1_500);
  assert.equal(second.traces.length, 0, 'the second tab\'s game does not start');
  await second.screenshot('tabs-waiting');

  await second.page.click('#play-here');
  await second.waitFor(shown);
  assert.equal(await card(second), null, 'the card goes');

  const given = await card(first);
  assert.ok(given && given.text.includes(MESSAGE) && given.enabled, 'the first tab shows the card in turn');
  const left = await statsHeld(first);
  assert.equal(statsRead(second), left, 'the second tab starts from the stats the first one left');
  assert.deepEqual([...first.errors, ...second.errors], [], 'no errors in either page');
});

test('the tab that gave the game up stays stopped, and its PLAY HERE takes it back with the other\'s records', async () => {
  const mark = second.mark();
  await second.waitFor(statsWritten, { mark, timeout: 60_000 });

  // In front again, its bot would play on and trace at once if its game still ran.
  await first.page.bringToFront();
  const before = first.traces.length;
  await sleep(1_500);
  assert.equal(first.traces.length, before, 'the first tab\'s game stays stopped');
  await first.screenshot('tabs-given-up');

  const back = first.mark();
  await first.page.click('#play-here');
  await first.waitFor(shown, { mark: back });
  assert.equal(await card(first), null, 'the first tab plays again');
  const given = await card(second);
  assert.ok(given && given.text.includes(MESSAGE), 'the second tab shows the card');
  const left = await statsHeld(second);
  assert.notEqual(left, statsRead(second), 'the second tab\'s runs changed the stats');
  assert.equal(statsRead(first, back), left, 'the first tab starts from the stats the second one left');
  await second.page.close();
});

test('the playing tab plays on after a reload, and once it closes a waiting tab plays', async () => {
  const mark = first.mark();
  await first.page.reload();
  await first.waitFor(shown, { mark });
  assert.equal(await card(first), null, 'a reload is no other tab');

  const third = await openGame();
  await waitForCard(third);
  await first.page.close();
  await third.page.click('#play-here');
  await third.waitFor(shown);
  assert.equal(await card(third), null);
  await third.page.close();
});

test('a reloaded tab waits for the lock its page before still holds, and plays without the card', async () => {
  // The page before in this tab played, and the browser has not freed its lock yet.
  const before = await chromium.browser.newPage();
  await before.goto(new URL('manifest.webmanifest', server.url).href);
  await before.evaluate(() => {
    navigator.locks.request('gemwood', () => new Promise((resolve) => {
      // Freed only once the new page asks for it.
      const poll = setInterval(async () => {
        if ((await navigator.locks.query()).pending.length > 0) {
          clearInterval(poll);
          resolve();
        }
      }, 20);
    }));
  });
  await before.waitForFunction(async () => (await navigator.locks.query()).held.length === 1, { polling: 100 });

  const game = await openGame(PLAYING, () => sessionStorage.setItem('gemwood-was-playing', '1'));
  await game.waitFor(shown);
  assert.equal(await card(game), null, 'no card for a tab of its own');
  await game.page.close();
  await before.close();
});

test('a tab that holds the lock and never answers is overtaken', async () => {
  // A page of the site that took the lock and is frozen, as far as anyone can tell.
  const frozen = await chromium.browser.newPage();
  await frozen.goto(new URL('manifest.webmanifest', server.url).href);
  const stolen = frozen.evaluate(() => new Promise((resolve) => {
    navigator.locks.request('gemwood', () => new Promise(() => {})).catch((e) => resolve(e.name));
  }));
  stolen.catch(() => {});  // awaited below; a failure before then must not go unhandled
  await frozen.waitForFunction(async () => (await navigator.locks.query()).held.length === 1, { polling: 100 });

  const game = await openGame();
  await waitForCard(game);
  await game.page.click('#play-here');
  await game.waitFor(shown);
  assert.equal(await stolen, 'AbortError', 'the lock was taken from the silent page');
  await game.page.close();
  await frozen.close();
});

test('without Web Locks every tab plays, as before', async () => {
  const noLocks = () => Object.defineProperty(Navigator.prototype, 'locks', { get: () => undefined });
  const one = await openGame(PLAYING, noLocks);
  await one.waitFor(shown);
  const two = await openGame(PLAYING, noLocks);
  await two.waitFor(shown);
  assert.equal(await card(two), null);
  await one.page.close();
  await two.page.close();
});
