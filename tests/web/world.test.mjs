// The world's boards and the daily run as a phone plays them: the site served whole by a real
// gemwood-scores (the game's pages and its API on one origin, SQLite behind it), one phone
// from the first daily to a practice one. The tests run in order and share the page.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { KnownDevices } from 'puppeteer-core';
import { GamePage, gameUrl, launchBrowser, PLACES, startServer } from './support.mjs';

const PHONE = KnownDevices['Pixel 5 landscape'];
const G = 9.81;

// Logical places on the game's screen.
const { PLAY_NOW, DAILY, MENU, SCORES, OPTIONS, MENU: OPTIONS_MENU } = PLACES;
const CLOSE_BOARD = { x: 452, y: 26 };
const WORLD_TAB = { x: 355, y: 46 };
const DAILY_TAB = { x: 426, y: 46 };
const MORE = { x: 404, y: 250 };
const MORE_WORLD_PAGE = { x: 304, y: 34 };
const CHANGE_NAME = { x: 324, y: 64 };
const MORE_CLOSE = { x: 428, y: 34 };
// The on-screen keyboard: rows of ten keys 40 wide from x 40; the bottom row's OK.
const KEY_ROWS = ['1234567890', 'QWERTYUIOP', 'ASDFGHJKL-', 'ZXCVBNM_'];
const KEY_ROW_Y = [119, 154, 189, 224];
const KEY_OK = { x: 400, y: 265 };

let scores;
let chromium;
let game;
const played = {};

before(async () => {
  scores = await startServer();
  chromium = await launchBrowser();
  game = await GamePage.open(chromium.browser, { emulate: PHONE });
  const cdp = await game.page.createCDPSession();
  await cdp.send('Emulation.setSensorOverrideEnabled', { enabled: true, type: 'accelerometer' });
  await cdp.send('Emulation.setSensorOverrideReadings', { type: 'accelerometer', reading: { xyz: { x: 0, y: 0, z: G } } });
  await game.page.goto(gameUrl(scores.url, { trace: 1, ads: 'off', seed: 5, nosw: 1 }));
});

after(async () => {
  await chromium?.close();
  await scores?.stop();
});

const worldRank = (text) => (e) => e.ev === 'world_rank' && e.text === text;

// A run from its start to the results, nobody steering: the hazards end it.
async function runToResults(mark) {
  await game.waitFor((e) => e.ev === 'run' && e.op === 'start', { mark, timeout: 15_000 });
  const over = await game.waitFor('game_over', { mark, timeout: 120_000 });
  await game.waitFor('results', { mark, timeout: 10_000 });
  return over;
}

async function typeOnKeys(text) {
  for (const c of text) {
    const row = KEY_ROWS.findIndex((r) => r.includes(c.toUpperCase()));
    assert.ok(row >= 0, `no key for ${c}`);
    await game.tap(40 + 40 * KEY_ROWS[row].indexOf(c.toUpperCase()) + 20, KEY_ROW_Y[row]);
  }
}

// The first list the scores board shows on `tab` after `mark` with a row that `wanted` takes.
async function boardShown(tab, mark, wanted = () => true) {
  return game.waitFor((e) => e.ev === 'world_board' && e.tab === tab && e.rows.some(wanted), { mark, timeout: 15_000 });
}

test('the daily run is played from the DAILY button, ranked once the server has replayed it', async () => {
  const mark = await game.press(DAILY, 'dailyButton');
  const over = await runToResults(mark);
  const ranked = await game.waitFor((e) => e.ev === 'scores' && e.op === 'ranked', { mark, timeout: 20_000 });
  assert.equal(ranked.rank, 1);
  const line = await game.waitFor((e) => e.ev === 'world_rank' && /^Daily #\d+: #1 of 1$/.test(e.text), { mark });
  played.daily = line.text.slice(0, line.text.indexOf(':'));
  played.dailyScore = over.score;
  await game.screenshot('world-daily-results');
});

test("after the first run sent the name is asked once, and typed on the board's own keys", async () => {
  const mark = game.mark();
  await game.waitFor((e) => e.ev === 'text_entry' && e.op === 'open', { timeout: 15_000 });
  await game.screenshot('world-name-entry');
  // The generated name is chosen: the first key takes its place.
  await typeOnKeys('Bee');
  await game.tap(KEY_OK.x, KEY_OK.y);
  await game.waitFor((e) => e.ev === 'text_entry' && e.op === 'close', { mark, timeout: 15_000 });
});

test("the Daily tab shows the day's board with the player's row marked", async () => {
  const mark = await game.press(SCORES, 'openfeintButton');
  const shown = await boardShown('daily', mark);
  assert.deepEqual(shown.rows, [{ rank: 1, name: 'Bee', score: played.dailyScore, mine: true }]);
  await game.screenshot('world-daily-tab');
  await game.tap(CLOSE_BOARD.x, CLOSE_BOARD.y);
});

test('a run from the menu is ranked on the World tab of its difficulty', async () => {
  let mark = await game.press(MENU, 'menuButton');
  mark = await game.press(PLAY_NOW, 'playNowButton');
  const over = await runToResults(mark);
  await game.waitFor(worldRank('World: #1 of 1 today'), { mark, timeout: 20_000 });
  await game.screenshot('world-results');
  mark = await game.press(SCORES, 'openfeintButton');
  await game.tap(WORLD_TAB.x, WORLD_TAB.y);
  const shown = await boardShown('world', mark);
  assert.deepEqual(shown.rows, [{ rank: 1, name: 'Bee', score: over.score, mine: true }]);
  await game.screenshot('world-world-tab');
  await game.tap(DAILY_TAB.x, DAILY_TAB.y);
  await boardShown('daily', mark);
  await game.tap(CLOSE_BOARD.x, CLOSE_BOARD.y);
});

test("a second daily attempt the same day is practice: verified, and not ranked", async () => {
  let mark = await game.press(MENU, 'menuButton');
  mark = await game.press(DAILY, 'dailyButton');
  await runToResults(mark);
  await game.waitFor(worldRank(`${played.daily}: practice, not ranked`), { mark, timeout: 20_000 });
  assert.equal(game.since(mark).filter((e) => e.ev === 'text_entry').length, 0, 'the name is asked only once');
  await game.screenshot('world-practice');
});

test("MORE's World scores page renames the player through the browser's own text field", async () => {
  let mark = await game.press(MENU, 'menuButton');
  mark = await game.press(OPTIONS, 'themesButton');
  await game.press(MORE, 'moreButton');
  await game.tap(MORE_WORLD_PAGE.x, MORE_WORLD_PAGE.y);
  await game.press(CHANGE_NAME, 'changeNameButton');
  await game.page.waitForSelector('#gemwood-field');
  await game.screenshot('world-more-rename');
  // The page's own field holds the name, chosen: what is typed takes its place.
  await game.page.focus('#gemwood-field');
  await game.page.keyboard.type('Bumble Bee');
  await game.page.keyboard.press('Enter');
  await game.waitFor((e) => e.ev === 'text_entry' && e.op === 'close', { mark, timeout: 15_000 });
  assert.equal(await game.page.$('#gemwood-field'), null, 'the field goes with the entry');
  await game.screenshot('world-more-page');
  await game.press(MORE_CLOSE, 'moreOptionsClose');
  mark = await game.press(OPTIONS_MENU, 'menuButton');
  mark = await game.press(SCORES, 'openfeintButton');
  await game.tap(WORLD_TAB.x, WORLD_TAB.y);
  // Until the service answers, the board the game had shows; then the player's new name.
  const shown = await boardShown('world', mark, (row) => row.name === 'Bumble Bee');
  assert.equal(shown.rows[0].name, 'Bumble Bee');
  assert.deepEqual(game.errors, [], 'no errors in the page');
});
