// The browser's figures of gemwood-bench: the web build served from this machine and played
// by its bot in headless Chromium. Prints one JSON line:
//   first_frame_ms         navigation to the first drawn frame, first visit
//   cached_first_frame_ms  the same from the offline cache (the network switched off)
//   frame_ms_p99           99th percentile of a frame's ticks and their drawing, after 2 s
//   download_mib           the build's files as a first visit is sent them (gzip copies)
// Usage: node bench/web.mjs [--dir build-web] [--seconds 10]
import { readdirSync, statSync, existsSync } from 'node:fs';
import path from 'node:path';
import { startServer, launchBrowser, gameUrl, webDir } from '../tests/web/support.mjs';

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 && i + 1 < args.length ? args[i + 1] : fallback;
};
const dir = path.resolve(option('--dir', webDir()));
const seconds = Number(option('--seconds', '10'));

function downloadBytes(folder) {
  let total = 0;
  for (const name of readdirSync(folder)) {
    const file = path.join(folder, name);
    if (statSync(file).isDirectory()) {
      total += downloadBytes(file);
    } else if (!name.endsWith('.gz')) {
      total += existsSync(`${file}.gz`) ? statSync(`${file}.gz`).size : statSync(file).size;
    }
  }
  return total;
}

async function firstFrame(page, url) {
  await page.goto(url, { waitUntil: 'domcontentloaded' });
  const handle = await page.waitForFunction(() => {
    const mark = performance.getEntriesByName('gemwood-first-frame')[0];
    return mark ? mark.startTime : 0;
  }, { timeout: 60_000, polling: 5 });
  return handle.jsonValue();
}

function percentile(values, p) {
  if (values.length === 0) {
    return 0;
  }
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(p * (sorted.length - 1)))];
}

const server = await startServer(dir);
const chromium = await launchBrowser();
try {
  const url = gameUrl(server.url, { autoplay: 1, seed: 42, ads: 'off' });
  const page = await chromium.browser.newPage();
  await page.setViewport({ width: 960, height: 640 });
  const first = await firstFrame(page, url);
  // The offline copy is complete once the service worker is active.
  await page.evaluate(() => navigator.serviceWorker.ready.then(() => true));
  await new Promise((done) => setTimeout(done, seconds * 1000));
  const frames = await page.evaluate(() => Module.gemwoodFrameMs.slice());
  const steady = frames.slice(Math.min(frames.length, 120));  // about 2 s of 60 frames a second
  await page.close();

  const again = await chromium.browser.newPage();
  await again.setViewport({ width: 960, height: 640 });
  await again.setOfflineMode(true);
  const cached = await firstFrame(again, url);
  await again.close();

  console.log(JSON.stringify({
    first_frame_ms: first,
    cached_first_frame_ms: cached,
    frame_ms_p99: percentile(steady, 0.99),
    frames: steady.length,
    download_mib: downloadBytes(dir) / (1024 * 1024),
  }));
} finally {
  await chromium.close();
  await server.stop();
}
