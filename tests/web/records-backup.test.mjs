// The records' backup in the browser, where they live only in the site's storage: MORE's
// Records page saves them as a download, and its file picker reads one back. A damaged or
// foreign file is refused with one line and changes nothing; a good one replaces the records,
// and the page starts again from them, even after the site's storage was cleared.

import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { KnownDevices } from 'puppeteer-core';
import { GamePage, gameUrl, launchBrowser, PLACES, startServer, storedRecord } from './support.mjs';

const BEST_SCORE_FILE = 'TiMQGcpCZv.data';
const NOT_A_BACKUP = 'This file is not a Gemwood backup';
const MORE = { x: 404, y: 250 };
const RECORDS_TAB = { x: 80, y: 34 };
const SAVE = { x: 324, y: 70 };
const RESTORE = { x: 324, y: 106 };
const G = 9.81;

let server;
let chromium;
let game;
let cdp;
let files;

const isScene = (name, op) => (e) => e.ev === 'scene' && e.name === name && e.op === op;
const backupOp = (op) => (e) => e.ev === 'records_backup' && e.op === op;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const params = { trace: 1, ads: 'off', scores: 'off', seed: 5, dump: 2000 };

before(async () => {
  files = mkdtempSync(path.join(os.tmpdir(), 'gemwood-backup-'));
  server = await startServer();
  chromium = await launchBrowser();
  game = await GamePage.open(chromium.browser, { emulate: KnownDevices['Pixel 5 landscape'] });
  cdp = await game.page.createCDPSession();
  await cdp.send('Emulation.setSensorOverrideEnabled', { enabled: true, type: 'accelerometer' });
  await cdp.send('Page.setDownloadBehavior', { behavior: 'allow', downloadPath: files });
  await tilt(0);
  await game.page.goto(gameUrl(server.url, params));
  await game.waitFor(isScene('maingame', 'shown'));
});

after(async () => {
  await chromium?.close();
  await server?.stop();
  if (files) rmSync(files, { recursive: true, force: true });
});

function tilt(side) {
  return cdp.send('Emulation.setSensorOverrideReadings', {
    type: 'accelerometer',
    reading: { xyz: { x: 0, y: side, z: Math.sqrt(G * G - side * side) } },
  });
}

// MORE's Records page, from the results or (`onMenu`) the menu.
async function openRecordsPage({ onMenu = false } = {}) {
  if (!onMenu) await game.press(PLACES.MENU, 'menuButton');
  await game.press(PLACES.OPTIONS, 'themesButton');
  await game.press(MORE, 'moreButton');
  for (let attempt = 0; attempt < 10; attempt++) {
    const mark = game.mark();
    await game.tap(RECORDS_TAB.x, RECORDS_TAB.y);
    try {
      await game.waitFor((e) => e.ev === 'more_options' && e.page === 'records', { mark, timeout: 2_000 });
      return;
    } catch {
      // The panel was still coming in.
    }
  }
  throw new Error('the Records page never opened');
}

// Picks `file` with the page's file picker through RESTORE.
async function restoreFrom(file) {
  const chooser = game.page.waitForFileChooser({ timeout: 10_000 });
  const mark = await game.press(RESTORE, 'restoreBackupButton');
  await (await chooser).accept([file]);
  return mark;
}

const session = {};

test('a run\'s records are saved to a file, and a damaged or foreign file changes nothing', async () => {
  let mark = await game.press(PLACES.PLAY_NOW, ['playNowButton']);
  let ended = false;
  const over = game.waitFor('game_over', { mark, timeout: 90_000 }).finally(() => { ended = true; });
  for (let side = 1.0; !ended; side = -side) {
    await tilt(side);
    await sleep(700);
  }
  await tilt(0);
  session.score = (await over).score;
  assert.ok(session.score > 0, 'the run scored');
  const deadline = Date.now() + 10_000;
  while ((await storedRecord(game.page, BEST_SCORE_FILE)) !== String(session.score) && Date.now() < deadline) await sleep(100);
  assert.equal(await storedRecord(game.page, BEST_SCORE_FILE), String(session.score));

  await openRecordsPage();
  await game.screenshot('records-backup-page');
  mark = await game.press(SAVE, 'saveBackupButton');
  await game.waitFor(backupOp('saved'), { mark });
  const saved = await (await game.page.waitForFunction(() => window.Module.gemwoodBackupSaved, { timeout: 10_000 })).jsonValue();
  assert.match(saved.name, /^gemwood-records-\d{4}-\d{2}-\d{2}\.json$/);
  session.backup = path.join(files, saved.name);
  while (!existsSync(session.backup) && Date.now() < deadline + 10_000) await sleep(100);
  const backup = JSON.parse(readFileSync(session.backup, 'utf8'));
  assert.equal(backup.format, 'gemwood-records');
  assert.equal(backup.version, 1);
  assert.equal(backup.values[BEST_SCORE_FILE], String(session.score));
  assert.equal(backup.values['player.data'], undefined, "the player's key stays out");

  const good = backup.values;
  const refused = [
    ['not JSON', 'best score 999999'],
    ["another game's JSON", JSON.stringify({ format: 'other-game', version: 1, values: { [BEST_SCORE_FILE]: '999999' } })],
    ['an unknown name', JSON.stringify({ ...backup, values: { ...good, [BEST_SCORE_FILE]: '999999', 'cheat.data': 'yes' } })],
    ['a bad value', JSON.stringify({ ...backup, values: { ...good, [BEST_SCORE_FILE]: '-999999' } })],
    ['too large', JSON.stringify({ ...backup, values: { ...good, [BEST_SCORE_FILE]: '999999' }, pad: 'x'.repeat(1024 * 1024) })],
  ];
  for (const [what, bytes] of refused) {
    const file = path.join(files, `refused-${what.replace(/\W+/g, '-')}.json`);
    writeFileSync(file, bytes);
    const at = await restoreFrom(file);
    const answer = await game.waitFor((e) => e.ev === 'records_backup' && e.op !== 'picking', { mark: at, what: `the answer to ${what}` });
    assert.deepEqual([answer.op, answer.text], ['refused', NOT_A_BACKUP], what);
    assert.equal(game.since(at).filter((e) => e.ev === 'alert' || e.ev === 'write').length, 0, `${what}: nothing asked, nothing written`);
    assert.equal(await storedRecord(game.page, BEST_SCORE_FILE), String(session.score), `${what}: the records stay`);
  }
  assert.ok(game.logs.some((l) => l.startsWith('gemwood: the file picked is not a backup: ')), game.logs.join('\n'));
  await game.screenshot('records-backup-refused');
});

test('after the site\'s storage is cleared, the saved file brings the records back', async () => {
  assert.ok(session.backup, 'needs the backup of the test before');
  const origin = new URL(server.url).origin;
  await cdp.send('Storage.clearDataForOrigin', { origin, storageTypes: 'indexeddb' });
  let mark = game.mark();
  await game.page.goto(gameUrl(server.url, params));
  await game.waitFor(isScene('maingame', 'shown'), { mark });
  const before = await game.waitFor(() => true, { list: 'dumps', mark, what: 'a dump of the menu' });
  assert.equal(before.state.bestScore, 0, 'the cleared site has no records');

  await openRecordsPage({ onMenu: true });
  mark = await restoreFrom(session.backup);
  const alert = await game.waitFor('alert', { mark });
  assert.equal(alert.title, 'Replace your records?');
  await game.screenshot('records-backup-ask');
  // The alert's first button, "Replace", through the keyboard's focus.
  await game.page.keyboard.press('Enter');
  await game.waitFor(backupOp('restored'), { mark });
  // The page reloads once IndexedDB holds them, and the menu shows them.
  await game.waitFor(isScene('maingame', 'shown'), { mark, timeout: 30_000 });
  const after = await game.waitFor(() => true, { list: 'dumps', mark, what: 'a dump after the restore' });
  assert.equal(after.state.bestScore, session.score, 'the best score is back on the menu');
  assert.equal(await storedRecord(game.page, BEST_SCORE_FILE), String(session.score));
});
