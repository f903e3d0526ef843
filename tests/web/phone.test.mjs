// One visit to the site played as a phone would: a landscape phone with a touch screen
// and a motion sensor, one browser from the first load to the offline reload. The tests
// run in order and share the page; each says what it needs from the ones before.

import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { KnownDevices } from 'puppeteer-core';
import { GamePage, gameUrl, launchBrowser, LOGICAL_WIDTH, PLACES, repoRoot, startServer, storedRecord as storedRecordOf } from './support.mjs';

const SEED = 7;
const PHONE = KnownDevices['Pixel 5 landscape'];
const PHONE_UPRIGHT = KnownDevices['Pixel 5'];

const { PLAY_NOW, HELP, MENU: HELP_MENU, PAUSE_AREA, SCORES, SHARE } = PLACES;

// State dumps every half second of game time, as many as the page takes: the player's
// x is read from them while steering.
const DUMP_MS = Array.from({ length: 64 }, (_, i) => 1000 + 500 * i);

const G = 9.81;
// Sideways pull of the steering tests (m/s²): a clear reading, yet slow enough that the
// player, who wraps round the screen's edges, moves well under half a screen between dumps.
const STEER = 0.6;
// For playing: the player sweeps about a third of the path to and fro.
const WANDER = 1.0;
const WANDER_MS = 700;

let server;
let chromium;
let game;
let cdp;
const session = { bestScore: null, lifeGems: null };

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const isScene = (name, op) => (e) => e.ev === 'scene' && e.name === name && e.op === op;
const isRun = (op) => (e) => e.ev === 'run' && e.op === op;

before(async () => {
  server = await startServer();
  chromium = await launchBrowser();
  game = await GamePage.open(chromium.browser, { emulate: PHONE });
  cdp = await game.page.createCDPSession();
  await cdp.send('Emulation.setSensorOverrideEnabled', { enabled: true, type: 'accelerometer' });
  await tilt(0);
  await game.page.goto(gameUrl(server.url, { trace: 1, ads: 'off', seed: SEED, dump: DUMP_MS.join(',') }));
});

after(async () => {
  await chromium?.close();
  await server?.stop();
});

// The phone lying screen up, its picture's right side lowered by `side` m/s² of pull
// (negative: the left side). Landscape with the top to the left, that pull is the
// device's +y.
function tilt(side) {
  return cdp.send('Emulation.setSensorOverrideReadings', {
    type: 'accelerometer',
    reading: { xyz: { x: 0, y: side, z: Math.sqrt(G * G - side * side) } },
  });
}

const playerX = (dump) => dump.objects.find((o) => o.name === 'player')?.x;
const playing = (dump) => dump.state.isPlaying && !dump.state.runEnded;

const press = (point, ids) => game.press(point, ids);

// PLAY NOW on the menu, TRY AGAIN on the results panel: both start a run.
async function startRun() {
  const mark = await press(PLAY_NOW, ['playNowButton', 'tryAgainButton']);
  await game.waitFor(isRun('start'), { mark, timeout: 5_000 });
  return mark;
}

// The runs so far, each from its start to the next reset: its events, whether it ended
// in a game over, and whether it is still going.
function runs() {
  const list = [];
  let current = null;
  for (const e of game.traces) {
    if (isRun('start')(e)) {
      current = { events: [e], over: false, live: true };
      list.push(current);
    } else if (current && (isRun('reset')(e) || (e.ev === 'scene' && e.op === 'new'))) {
      current.live = false;
      current = null;
    } else if (current) {
      current.events.push(e);
      current.over ||= e.ev === 'game_over';
    }
  }
  return list;
}

// Makes sure a run is going and not paused: a new one after a game over or a reload.
async function ensureRun() {
  const run = runs().at(-1);
  if (!run || run.over || !run.live) {
    await startRun();
    return;
  }
  const pause = run.events.findLastIndex((e) => e.ev === 'pause');
  if (pause >= 0 && pause > run.events.findLastIndex((e) => e.ev === 'resume')) {
    const mark = game.mark();
    await game.tap(PAUSE_AREA.x, PAUSE_AREA.y);
    await game.waitFor('resume', { mark });
  }
}

// Holds a tilt for two seconds of a run and returns the player's moves between dumps,
// unwrapped across the screen's edges. A run that ends meanwhile is replaced.
async function steer(side) {
  for (let attempt = 0; attempt < 3; attempt++) {
    await ensureRun();
    await tilt(side);
    const mark = game.mark();
    // The first dump after the change may have been printed before it.
    const first = await game.waitFor(() => true, { list: 'dumps', mark, what: 'state dump' });
    await game.waitFor((d) => d.t >= first.t + 2_000, { list: 'dumps', mark, what: 'dump two seconds on' });
    const samples = game.since(mark, 'dumps').filter((d) => d.t >= first.t && d.t <= first.t + 2_000);
    if (!samples.every(playing)) {
      continue;
    }
    const moves = [];
    for (let i = 1; i < samples.length; i++) {
      let dx = playerX(samples[i]) - playerX(samples[i - 1]);
      if (dx > LOGICAL_WIDTH / 2) dx -= LOGICAL_WIDTH;
      if (dx < -LOGICAL_WIDTH / 2) dx += LOGICAL_WIDTH;
      moves.push(dx);
    }
    return { moves, xs: samples.map((d) => `${d.t}: ${playerX(d)}`) };
  }
  throw new Error('every run ended before two seconds of steering');
}

// Rough figures of a screenshot of the canvas, decoded by the page itself.
async function pictureStats() {
  const canvas = await game.page.$('#canvas');
  const png = await canvas.screenshot({ encoding: 'base64' });
  return game.page.evaluate(async (data) => {
    const img = new Image();
    img.src = `data:image/png;base64,${data}`;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.width;
    c.height = img.height;
    const ctx = c.getContext('2d');
    ctx.drawImage(img, 0, 0);
    const px = ctx.getImageData(0, 0, c.width, c.height).data;
    const colours = new Set();
    let sum = 0;
    let sumSq = 0;
    const n = px.length / 4;
    for (let i = 0; i < px.length; i += 4) {
      colours.add(((px[i] >> 4) << 8) | ((px[i + 1] >> 4) << 4) | (px[i + 2] >> 4));
      const luma = 0.299 * px[i] + 0.587 * px[i + 1] + 0.114 * px[i + 2];
      sum += luma;
      sumSq += luma * luma;
    }
    const mean = sum / n;
    return { colours: colours.size, spread: Math.sqrt(Math.max(0, sumSq / n - mean * mean)) };
  }, png);
}

const storedRecord = (file) => storedRecordOf(game.page, file);

const BEST_SCORE_FILE = 'TiMQGcpCZv.data';
const LIFE_GEMS_FILE = 'SadzCtDWmK.data';
const RATING_FILE = 'rating.data';

test('the page loads and draws the title screen', async () => {
  await game.waitFor(isScene('maingame', 'shown'));
  // The menu slides in over its first two seconds.
  await game.waitFor((d) => d.t >= 2_000, { list: 'dumps', what: 'the dump at 2 s' });
  assert.equal(await game.page.$('#loading'), null, 'the loading cover is gone');

  const fit = await game.page.evaluate(() => {
    const r = document.getElementById('canvas').getBoundingClientRect();
    return { left: r.left, top: r.top, width: r.width, height: r.height, w: innerWidth, h: innerHeight };
  });
  const width = Math.floor(Math.min(fit.w, fit.h * 1.5));
  assert.ok(Math.abs(fit.width - width) <= 1 && Math.abs(fit.height - width / 1.5) <= 1,
    `the canvas is the window's largest 3:2 rectangle: ${JSON.stringify(fit)}`);
  assert.ok(Math.abs(fit.left - (fit.w - fit.width) / 2) <= 1 && Math.abs(fit.top - (fit.h - fit.height) / 2) <= 1,
    `the canvas is centred: ${JSON.stringify(fit)}`);

  const stats = await pictureStats();
  assert.ok(stats.colours >= 64 && stats.spread >= 10, `the canvas shows a picture: ${JSON.stringify(stats)}`);
  assert.deepEqual(game.errors, [], 'no errors in the page');
  await game.screenshot('title');
});

test('a finger tap on PLAY NOW starts a run', async () => {
  const mark = await press(PLAY_NOW, 'playNowButton');
  await game.waitFor(isRun('start'), { mark, timeout: 5_000 });
  assert.equal(game.since(mark).find((e) => e.ev === 'hearts')?.value, 2, 'a run starts with two hearts');
});

test('tilting the phone steers the player right, then left', async () => {
  // What the page itself gets, so that a failure below is the game's and not the emulation's.
  assert.equal(await game.page.evaluate(() => screen.orientation.angle), 90, 'landscape, the top to the left');
  await tilt(STEER);
  const motion = await game.page.evaluate(() => new Promise((resolve) => {
    const timer = setTimeout(() => resolve(null), 5_000);
    addEventListener('devicemotion', (e) => {
      clearTimeout(timer);
      resolve(e.accelerationIncludingGravity?.y ?? null);
    }, { once: true });
  }));
  assert.ok(Math.abs(motion - STEER) < 0.01, `the page gets devicemotion with y ${STEER}, not ${motion}`);

  const right = await steer(STEER);
  await game.screenshot('run');
  const left = await steer(-STEER);
  await tilt(0);
  for (const [name, { moves, xs }, sign] of [['right', right, 1], ['left', left, -1]]) {
    const total = moves.reduce((a, b) => a + b, 0);
    assert.ok(moves.every((dx) => dx * sign >= 0) && total * sign >= 20,
      `tilted ${name}, the player moved the wrong way or not at all: x at ${xs.join(', ')}`);
  }
});

test('steered to and fro, runs collect gems, lose hearts to hits and end in one game over each', async (t) => {
  // The world is seeded but the steering follows the wall clock, and about half the runs
  // meet no gem before both hearts are gone: play on until one does, and until a run ends
  // with points, which the records test below needs (the big beast can take a run's points
  // back to 0).
  const all = () => runs().map((r) => r.events).flat();
  const gem = () => all().some((e) => e.ev === 'collect' && e.what === 'gem');
  const lostOne = () => runs().some(({ events }) => events.some((e, i) => e.ev === 'hit' && e.effect === 'heart' &&
    events.slice(i).find((h) => h.ev === 'hearts')?.value === 1));
  const scored = () => all().some((e) => e.ev === 'game_over' && e.score > 0);
  for (let attempt = 0; attempt < 10 && !(gem() && lostOne() && scored() && runs().at(-1).over); attempt++) {
    await ensureRun();
    const mark = { traces: game.traces.lastIndexOf(runs().at(-1).events[0]) };
    const over = game.waitFor('game_over', { mark, timeout: 120_000 });
    let ended = false;
    over.then(() => { ended = true; }, () => { ended = true; });
    for (let side = WANDER; !ended; side = -side) {
      await tilt(side);
      await sleep(WANDER_MS);
    }
    await over;
    await tilt(0);
    await game.waitFor('results', { mark });
  }
  // Long enough for a second game over to show up if there were one.
  await sleep(1_500);
  const played = runs();
  const summary = played.map(({ events }) => events.filter((e) => ['collect', 'hit', 'hearts', 'game_over'].includes(e.ev))
    .map((e) => JSON.stringify(e)).join('\n')).join('\n--\n');
  assert.ok(gem(), `no gem collected in ${played.length} runs:\n${summary}`);
  assert.ok(lostOne(), `no hit cost a single heart in ${played.length} runs:\n${summary}`);
  t.diagnostic(`${played.length} runs played`);
  await game.screenshot('results');

  for (const { events: run } of played) {
    const at = `in the run from ${run[0].t} ms`;
    assert.equal(run.filter((e) => e.ev === 'game_over').length, 1, `exactly one game over ${at}`);
    assert.equal(run.filter((e) => e.ev === 'results').length, 1, `exactly one results panel ${at}`);
    const gameOver = run.find((e) => e.ev === 'game_over');
    const gems = run.filter((e) => e.ev === 'collect' && e.what === 'gem').length;
    assert.equal(gameOver.gems, gems, `the game over counts the gems collected ${at}`);
    assert.equal(run.find((e) => e.ev === 'results').score, gameOver.score, `the results show the score ${at}`);
    // The reset shows 0 before the start; a run that scores nothing shows no other.
    assert.equal(run.filter((e) => e.ev === 'score').at(-1)?.value ?? 0, gameOver.score, `the last score shown is the run's ${at}`);
    assert.equal(run.filter((e) => e.ev === 'hearts').at(-1)?.value, 0, `no hearts are left ${at}`);
  }
});

test('on the results, SCORES opens the scores board and SHARE downloads the score card', async () => {
  assert.ok(runs().at(-1)?.over, 'needs the results of the test before');
  let mark = await press(SCORES, 'openfeintButton');
  await game.waitFor((e) => e.ev === 'scores_board' && e.op === 'open', { mark });
  await game.screenshot('scores-board');
  mark = await press(SCORES, 'openfeintButton');
  await game.waitFor((e) => e.ev === 'scores_board' && e.op === 'close', { mark });

  // Headless Chromium on Linux has no share sheet for files: the card is downloaded.
  const downloads = mkdtempSync(path.join(os.tmpdir(), 'gemwood-card-'));
  try {
    await cdp.send('Page.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
    mark = await press(SHARE, 'facebookButton');
    const share = await game.waitFor('share', { mark });
    assert.equal(share.ok, true, 'the card is drawn');
    const shared = await game.page.waitForFunction(() => window.Module.gemwoodShared, { timeout: 10_000 });
    const done = await shared.jsonValue();
    assert.equal(done.via, 'download');
    assert.equal(done.name, path.basename(share.file));
    assert.match(done.text, /^I scored /);
    const file = path.join(downloads, done.name);
    const deadline = Date.now() + 10_000;
    while (!existsSync(file) && Date.now() < deadline) await sleep(100);
    const png = readFileSync(file);
    assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [1200, 630], 'a 1200 x 630 picture');
    const left = await game.page.evaluate((f) => window.Module.FS.analyzePath(f).exists, share.file);
    assert.equal(left, false, 'the page keeps no copy in memory');
  } finally {
    rmSync(downloads, { recursive: true, force: true });
  }
});

test('the records outlive a reload', async () => {
  const overs = game.traces.filter((e) => e.ev === 'game_over');
  assert.ok(overs.some((e) => e.score > 0), 'needs a scored run from the tests before');
  session.bestScore = Math.max(...overs.map((e) => e.score));
  session.lifeGems = overs.reduce((sum, e) => sum + e.gems, 0);
  // Each tick's writes go to IndexedDB in the background: wait for them to land.
  const deadline = Date.now() + 10_000;
  while ((await storedRecord(BEST_SCORE_FILE)) !== String(session.bestScore) && Date.now() < deadline) {
    await sleep(100);
  }
  assert.equal(await storedRecord(BEST_SCORE_FILE), String(session.bestScore), 'IndexedDB holds the best score');
  assert.equal(await storedRecord(LIFE_GEMS_FILE), String(session.lifeGems), 'IndexedDB holds the gems of every run');

  const mark = game.mark();
  await game.page.reload();
  await game.waitFor(isScene('maingame', 'shown'), { mark });
  const read = (file) => game.since(mark).find((e) => e.ev === 'read' && e.file === file);
  assert.deepEqual([read(BEST_SCORE_FILE)?.text, read(BEST_SCORE_FILE)?.created], [String(session.bestScore), false],
    'the game reads back the best score');
  assert.equal(read(LIFE_GEMS_FILE)?.text, String(session.lifeGems), 'the game reads back the lifetime gems');
  const onDisk = await game.page.evaluate((f) => window.Module.FS.readFile(`/data/${f}`, { encoding: 'utf8' }), BEST_SCORE_FILE);
  assert.equal(onDisk, String(session.bestScore), 'the page\'s /data holds the best score');
});

test('the help page shows over the canvas and goes with its menu button', async () => {
  let mark = await press(HELP, 'helpButton');
  const open = await game.waitFor((e) => e.ev === 'webview' && e.op === 'open', { mark });
  await game.waitFor(isScene('helpScreen', 'shown'), { mark });
  const frameHandle = await game.page.waitForSelector('#gemwood-popup', { timeout: 5_000 });

  // Where the game asked for it, in logical units [left, top, right, bottom].
  const [left, top, right, bottom] = open.rect;
  const a = await game.toPage(left, top);
  const b = await game.toPage(right, bottom);
  const box = await frameHandle.boundingBox();
  for (const [what, got, want] of [['left', box.x, a.x], ['top', box.y, a.y],
    ['width', box.width, b.x - a.x], ['height', box.height, b.y - a.y]]) {
    assert.ok(Math.abs(got - want) <= 1, `the help page's ${what} is ${got}, not ${want}`);
  }
  const onTop = await game.page.evaluate(({ x, y }) => document.elementFromPoint(x, y)?.id,
    { x: box.x + box.width / 2, y: box.y + box.height / 2 });
  assert.equal(onTop, 'gemwood-popup', 'the help page lies over the canvas');
  // The menu button, once slid in, lies over the page's lower left corner: there the frame is
  // cut away, so the button shows and takes the touch, as on the desktop.
  const corner = await game.toPage(100, 290);
  await game.page.waitForFunction(({ x, y }) => document.elementFromPoint(x, y)?.id === 'canvas', { timeout: 5_000 },
    corner);

  const heading = /<h1[^>]*>([\s\S]*?)<\/h1>/i.exec(readFileSync(path.join(repoRoot, 'assets/help.html'), 'utf8'));
  const text = await (await frameHandle.contentFrame()).evaluate(() => document.body.innerText);
  assert.ok(heading && text.includes(heading[1].replace(/<[^>]*>/g, '').trim()),
    `the help page holds the help text, not: ${text.slice(0, 120)}`);
  await game.screenshot('help');

  mark = await press(HELP_MENU, 'menuButton');
  await game.waitFor((e) => e.ev === 'webview' && e.op === 'close', { mark });
  await game.waitFor(isScene('maingame', 'shown'), { mark });
  assert.equal(await game.page.$('#gemwood-popup'), null, 'the help page is gone');
});

test('hiding the page during a run pauses it, and a touch resumes it', async () => {
  await startRun();
  const mark = game.mark();
  // Another tab in front hides this one, as switching apps does on a phone.
  const other = await chromium.browser.newPage();
  try {
    await other.bringToFront();
    // Polled on a timer: a hidden page gets no animation frames.
    await game.page.waitForFunction(() => document.visibilityState === 'hidden', { polling: 50, timeout: 5_000 });
  } finally {
    await game.page.bringToFront();
    await other.close();
  }
  // Without animation frames the game ticks no more, so it sees the hiding on coming back.
  await game.waitFor('pause', { mark });
  await sleep(1_000);
  assert.ok(!game.since(mark).some((e) => e.ev === 'resume'), 'the run stays paused until the player touches');
  const touched = game.mark();
  await game.tap(PAUSE_AREA.x, PAUSE_AREA.y);
  await game.waitFor('resume', { mark: touched });
});

test('turned upright, the phone shows the turn card and the run pauses', async () => {
  await ensureRun();
  const mark = game.mark();
  await game.page.emulate(PHONE_UPRIGHT);
  try {
    await game.waitFor('pause', { mark });
    const card = await game.page.evaluate(() => {
      const r = document.getElementById('turn').getBoundingClientRect();
      return { shown: getComputedStyle(document.getElementById('turn')).display !== 'none', w: r.width, h: r.height,
        iw: innerWidth, ih: innerHeight };
    });
    assert.ok(card.shown && card.w >= card.iw && card.h >= card.ih, `the card covers the page: ${JSON.stringify(card)}`);
    await game.screenshot('portrait');
  } finally {
    await game.page.emulate(PHONE);
  }
  assert.equal(await game.page.evaluate(() => getComputedStyle(document.getElementById('turn')).display), 'none',
    'the card goes when the phone is sideways again');
});

// The launches so far are counted in rating.data; the fourth one is when a store's game would
// ask for a rating. A browser has no store page to open, so it never asks.
test('the fourth launch asks for no rating, as there is no store page to open', async () => {
  let mark = null;
  for (const counted of ['2', '3']) {
    const deadline = Date.now() + 10_000;
    while ((await storedRecord(RATING_FILE)) !== counted && Date.now() < deadline) {
      await sleep(100);
    }
    assert.equal(await storedRecord(RATING_FILE), counted, `IndexedDB counts ${counted} launches`);
    mark = game.mark();
    await game.page.reload();
    await game.waitFor(isScene('maingame', 'shown'), { mark });
  }
  await sleep(1_000);
  assert.deepEqual(game.since(mark).filter((e) => e.ev === 'alert' || e.ev === 'open_url'), [],
    'no rating prompt, no page opened');
  assert.equal(await storedRecord(RATING_FILE), '3', 'the count stays where it was');
});

test('with the server gone, a reload starts the game from the offline copy', async () => {
  const controlled = await game.page.evaluate(() => Promise.race([
    navigator.serviceWorker.ready.then(() => !!navigator.serviceWorker.controller),
    new Promise((resolve) => setTimeout(() => resolve(false), 10_000)),
  ]));
  assert.ok(controlled, 'the service worker controls the page');
  await server.stop();
  await assert.rejects(fetch(server.url), 'the server is really gone');

  const mark = game.mark();
  await game.page.reload();
  await game.waitFor(isScene('maingame', 'shown'), { mark });
  if (session.bestScore !== null) {
    assert.equal(game.since(mark).find((e) => e.ev === 'read' && e.file === BEST_SCORE_FILE)?.text,
      String(session.bestScore), 'the records are there offline too');
  }
  await startRun();
  assert.deepEqual(game.errors, [], 'no errors in the page');
});
