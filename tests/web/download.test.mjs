// What a first visit is sent, and that it suffices: the offline copy the service worker
// keeps is revalidated against what the page has just loaded instead of being downloaded
// again, and the package's "@2x" art serves a window of any size.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { GamePage, gameUrl, launchBrowser, startServer } from './support.mjs';

let server;
let chromium;

before(async () => {
  server = await startServer(undefined, { log: true });
  chromium = await launchBrowser();
});

after(async () => {
  await chromium?.close();
  await server?.stop();
});

test('a first visit is sent each file of the build once, its offline copy included', async () => {
  const page = await chromium.browser.newPage();
  await page.setViewport({ width: 960, height: 640 });
  // A real network's pace (4 MB/s), so that the page is still loading the game when its
  // load event comes; this machine's server would otherwise be done long before.
  await page.emulateNetworkConditions({ download: 4_000_000, upload: 1_000_000, latency: 20 });
  await page.goto(gameUrl(server.url, { ads: 'off' }));
  // Ready once the worker is active, which it becomes only after its copy is complete.
  assert.ok(await page.evaluate(() => Promise.race([
    navigator.serviceWorker.ready.then(() => true),
    new Promise((resolve) => setTimeout(() => resolve(false), 30_000)),
  ])), 'the service worker is installed');
  const copied = await page.evaluate(async () => {
    const cache = await caches.open((await caches.keys()).find((name) => name.startsWith('gemwood-')));
    return (await cache.keys()).map((request) => new URL(request.url).pathname);
  });
  assert.ok(copied.includes('/gemwood.data') && copied.includes('/gemwood.wasm'), `the copy holds the game: ${copied}`);
  await page.close();

  const sent = new Map();
  for (const r of server.requests.filter((r) => r.status === 200)) {
    sent.set(r.path, [...(sent.get(r.path) || []), r.bytes]);
  }
  // The page itself is asked for with the game's query and copied without one: another
  // address to the browser's own cache, so its few kilobytes come twice.
  const again = [...sent].filter(([file, bodies]) => bodies.length > 1 && file !== '/');
  assert.deepEqual(again, [], 'no file but the page is sent twice');
  for (const file of ['/gemwood.data', '/gemwood.wasm', '/gemwood.js']) {
    assert.equal(sent.get(file)?.length, 1, `${file} is sent once`);
  }
});

test('in a window of fewer than two pixels a unit the game starts with the package\'s "@2x" art', async () => {
  const game = await GamePage.open(chromium.browser);
  try {
    await game.page.setViewport({ width: 720, height: 480, deviceScaleFactor: 1 });
    await game.page.goto(gameUrl(server.url, { ads: 'off', trace: 1, nosw: 1 }));
    await game.waitFor((e) => e.ev === 'scene' && e.name === 'maingame' && e.op === 'shown');
    assert.deepEqual(game.errors, [], 'no errors in the page');
  } finally {
    await game.page.close();
  }
});
