// The records when the browser's storage runs out: a game over whose records cannot reach
// IndexedDB says so on the results, the page keeps trying, and once there is room again the
// records of that run and of every later one are kept. Chromium's DevTools protocol shrinks
// the origin's quota, as a phone short of room would.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { KnownDevices } from 'puppeteer-core';
import { GamePage, gameUrl, launchBrowser, PLACES, startServer, storedRecord } from './support.mjs';

const BEST_SCORE_FILE = 'TiMQGcpCZv.data';
const FULL_LINE = "Your best score could not be saved: the browser's storage is full";

let server;
let chromium;
let game;
let cdp;

const isScene = (name, op) => (e) => e.ev === 'scene' && e.name === name && e.op === op;
const unsaved = (text) => (e) => e.ev === 'records_unsaved' && e.text === text;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const G = 9.81;
// The player sweeps about a third of the path to and fro.
const WANDER = 1.0;
const WANDER_MS = 700;

before(async () => {
  server = await startServer();
  chromium = await launchBrowser();
  game = await GamePage.open(chromium.browser, { emulate: KnownDevices['Pixel 5 landscape'] });
  cdp = await game.page.createCDPSession();
  await cdp.send('Emulation.setSensorOverrideEnabled', { enabled: true, type: 'accelerometer' });
  await tilt(0);
  await game.page.goto(gameUrl(server.url, { trace: 1, ads: 'off', scores: 'off', seed: 5 }));
  await game.waitFor(isScene('maingame', 'shown'));
});

after(async () => {
  await chromium?.close();
  await server?.stop();
});

// Sets the quota of the game's origin in bytes, or gives it back the browser's own with none.
async function setQuota(quotaSize) {
  const origin = new URL(server.url).origin;
  await cdp.send('Storage.overrideQuotaForOrigin', { origin, ...(quotaSize === undefined ? {} : { quotaSize }) });
  // The browser weighs a write against the origin's usage as last measured: measure it now.
  const { usage, quota } = await cdp.send('Storage.getUsageAndQuota', { origin });
  assert.equal(usage > quota, quotaSize !== undefined, `usage ${usage}, quota ${quota}`);
}

// The phone lying screen up, its picture's right side lowered by `side` m/s² of pull.
function tilt(side) {
  return cdp.send('Emulation.setSensorOverrideReadings', {
    type: 'accelerometer',
    reading: { xyz: { x: 0, y: side, z: Math.sqrt(G * G - side * side) } },
  });
}

// Plays a run to its game over, the player sweeping to and fro for gems; returns the mark
// taken before it and the game over.
async function playToGameOver() {
  const mark = await game.press(PLACES.PLAY_NOW, ['playNowButton', 'tryAgainButton']);
  let ended = false;
  const over = game.waitFor('game_over', { mark, timeout: 90_000 }).finally(() => { ended = true; });
  for (let side = WANDER; !ended; side = -side) {
    await tilt(side);
    await sleep(WANDER_MS);
  }
  await tilt(0);
  return { mark, over: await over };
}

test('a game over the storage cannot hold says so, and its records are kept once there is room', async () => {
  await setQuota(1);
  const { mark, over } = await playToGameOver();
  assert.ok(over.score > 0, 'the run scored');
  await game.waitFor(unsaved(FULL_LINE), { mark, timeout: 15_000 }).catch((e) => {
    throw new Error(`${e.message}\n${game.logs.filter((l) => l.startsWith('gemwood:')).join('\n')}`);
  });
  assert.ok(game.logs.some((l) => l.startsWith('gemwood: could not save the records:')), game.logs.join('\n'));
  assert.equal(await storedRecord(game.page, BEST_SCORE_FILE), undefined, 'nothing reached IndexedDB');
  // The first new best asks the browser to keep the records for good, once.
  assert.equal(game.logs.filter((l) => l.startsWith('gemwood: records kept for good: ')).length, 1, game.logs.join('\n'));
  await game.screenshot('records-full');

  // Room again: the page's next try keeps the records, and the line goes.
  await setQuota();
  await game.waitFor(unsaved(''), { mark, timeout: 30_000, what: 'the line about the records hidden' });
  assert.equal(await storedRecord(game.page, BEST_SCORE_FILE), String(over.score));
  assert.ok(game.logs.includes('gemwood: the records are saved again'), game.logs.join('\n'));
});

test('after a refused copy, the next game overs are kept too', async () => {
  const oversBefore = game.traces.filter((e) => e.ev === 'game_over').length;
  const { mark } = await playToGameOver();
  const gems = (await game.page.evaluate(() => window.Module.FS.readFile('/data/SadzCtDWmK.data', { encoding: 'utf8' })));
  const deadline = Date.now() + 10_000;
  while ((await storedRecord(game.page, 'SadzCtDWmK.data')) !== gems && Date.now() < deadline) {
    await sleep(100);
  }
  assert.equal(await storedRecord(game.page, 'SadzCtDWmK.data'), gems, `IndexedDB holds the gems of both runs\n${game.logs.join('\n')}`);
  assert.equal(game.since(mark).filter((e) => e.ev === 'records_unsaved').length, 0);
  assert.equal(game.traces.filter((e) => e.ev === 'game_over').length, oversBefore + 1);
  assert.equal(game.logs.filter((l) => l.startsWith('gemwood: records kept for good: ')).length, 1, 'asked once a visit');
});
