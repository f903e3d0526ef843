// Shared pieces of the browser tests: the site's server, a headless Chromium with a
// fresh profile, and a page that collects what the game prints to the console.

import { spawn } from 'node:child_process';
import { accessSync, constants, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

export const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

// Logical screen of the game; the canvas is its 3:2 fit of the window.
export const LOGICAL_WIDTH = 480;
export const LOGICAL_HEIGHT = 320;

// Logical places of the game's buttons that the tests tap.
export const PLACES = {
  PLAY_NOW: { x: 240, y: 248 },  // TRY AGAIN on the results panel sits there too
  HELP: { x: 427, y: 302 },
  MENU: { x: 62, y: 299 },  // the results', the help page's and the options screen's
  PAUSE_AREA: { x: 240, y: 160 },
  SCORES: { x: 150, y: 174 },
  SHARE: { x: 330, y: 174 },
  OPTIONS: { x: 330, y: 174 },
  DAILY: { x: 53, y: 302 },
};

export function webDir() {
  return path.resolve(process.env.GEMWOOD_WEB_DIR || path.join(repoRoot, 'build-web'));
}

// Where screenshots for people go, or null when nobody asked for them.
export function shotPath(name) {
  const dir = process.env.GEMWOOD_WEB_SHOTS;
  if (!dir) {
    return null;
  }
  mkdirSync(dir, { recursive: true });
  return path.join(path.resolve(dir), `${name}.png`);
}

// gemwood-scores: GEMWOOD_SCORES, else the build tree's.
export function scoresBinary() {
  return path.resolve(process.env.GEMWOOD_SCORES || path.join(repoRoot, 'build/server/gemwood-scores'));
}

// The site as ./build.sh serve runs it: gemwood-scores serving the web build beside the API,
// on an SQLite file of its own, on a free port; resolves once it prints its address. With
// `log`, the result's `requests` gathers every answered request from its log:
// { method, path, status, bytes }.
export function startServer(dir = webDir(), { log = false } = {}) {
  return new Promise((resolve, reject) => {
    const data = mkdtempSync(path.join(tmpdir(), 'gemwood-site-'));
    const args = ['--database', path.join(data, 'scores.sqlite'), '--port', '0', '--web', dir, ...(log ? [] : ['--quiet'])];
    const child = spawn(scoresBinary(), args, { stdio: ['ignore', 'pipe', 'pipe'] });
    const requests = [];
    let out = '';
    let err = '';
    const stopped = new Promise((done) => child.once('exit', done));
    const killOnExit = () => child.kill('SIGKILL');
    process.once('exit', killOnExit);
    const stop = async () => {
      process.removeListener('exit', killOnExit);
      if (child.exitCode === null && child.signalCode === null) {
        child.kill('SIGTERM');
        await stopped;
      }
      rmSync(data, { recursive: true, force: true });
    };
    child.stderr.on('data', (d) => { err += d; });
    child.stdout.on('data', (d) => {
      out += d;
      const m = /^listening on (http:\/\/\S+)\n/.exec(out);
      if (m) {
        child.stdout.removeAllListeners('data');
        if (log) {
          let rest = out.slice(m[0].length);
          const take = () => {
            const lines = rest.split('\n');
            rest = lines.pop();
            for (const line of lines) {
              try {
                const r = JSON.parse(line);
                if (r.method) {
                  requests.push({ method: r.method, path: r.path, status: r.status, bytes: r.bytes });
                }
              } catch {
                // Not a request's line.
              }
            }
          };
          take();
          child.stdout.on('data', (d) => { rest += d; take(); });
        }
        resolve({ url: `${m[1]}/`, stop, requests });
      }
    });
    child.once('error', (e) => reject(new Error(`cannot start ${scoresBinary()}: ${e.message}`)));
    child.once('exit', (code) => reject(new Error(`gemwood-scores exited (${code}) before listening: ${err.trim()}`)));
  });
}

function findChromium() {
  const candidates = [];
  if (process.env.CHROMIUM) {
    candidates.push(process.env.CHROMIUM);
  }
  for (const dir of (process.env.PATH || '').split(path.delimiter).filter(Boolean)) {
    for (const name of ['chromium', 'chromium-browser']) {
      candidates.push(path.join(dir, name));
    }
  }
  for (const file of candidates) {
    try {
      accessSync(file, constants.X_OK);
      return file;
    } catch {
      // Not this one.
    }
  }
  throw new Error('no Chromium found: put chromium on PATH or set CHROMIUM');
}

// A headless Chromium with its own empty profile; close() removes the profile too.
export async function launchBrowser() {
  const profile = mkdtempSync(path.join(tmpdir(), 'gemwood-chromium-'));
  const args = [
    '--headless=new',
    '--disable-gpu',
    '--enable-unsafe-swiftshader',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    '--autoplay-policy=no-user-gesture-required',
    `--user-data-dir=${profile}`,
  ];
  if (process.getuid?.() === 0) {
    args.push('--no-sandbox');
  }
  let browser;
  try {
    browser = await puppeteer.launch({
      executablePath: findChromium(),
      headless: true,
      args,
      defaultViewport: null,
      protocolTimeout: 60_000,
    });
  } catch (e) {
    rmSync(profile, { recursive: true, force: true });
    throw e;
  }
  return {
    browser,
    async close() {
      try {
        await browser.close();
      } finally {
        rmSync(profile, { recursive: true, force: true });
      }
    },
  };
}

// Wraps a page and gathers the game's console lines:
//   traces: trace events, parsed; dumps: state dumps, parsed; exits: exit statuses.
// Every list is kept since the page was opened; marks (mark()) let a test look only
// at what came after a point, such as a reload.
export class GamePage {
  constructor(page) {
    this.page = page;
    this.traces = [];
    this.dumps = [];
    this.exits = [];
    this.logs = [];
    this.errors = [];
    this.waiters = new Set();
    page.on('console', (msg) => this.onLine(msg.text()));
    page.on('pageerror', (e) => this.errors.push(String(e && e.message ? e.message : e)));
  }

  static async open(browser, { emulate } = {}) {
    const page = await browser.newPage();
    if (emulate) {
      await page.emulate(emulate);
    }
    return new GamePage(page);
  }

  onLine(text) {
    if (text.startsWith('gemwood-trace ')) {
      this.push(this.traces, text.slice('gemwood-trace '.length), text);
    } else if (text.startsWith('gemwood-dump ')) {
      this.push(this.dumps, text.slice('gemwood-dump '.length), text);
    } else if (text.startsWith('gemwood-exit ')) {
      this.exits.push(Number(text.slice('gemwood-exit '.length)));
    } else {
      this.logs.push(text);
    }
    for (const w of [...this.waiters]) {
      w.check();
    }
  }

  push(list, json, line) {
    try {
      list.push(JSON.parse(json));
    } catch {
      this.errors.push(`unparsable console line: ${line.slice(0, 200)}`);
    }
  }

  mark() {
    return { traces: this.traces.length, dumps: this.dumps.length, exits: this.exits.length };
  }

  since(mark, list = 'traces') {
    return this[list].slice(mark ? mark[list] : 0);
  }

  // Resolves with the first item of `list` after `mark` that `match` accepts (an event
  // name or a predicate); rejects after `timeout` ms naming what it waited for.
  waitFor(match, { list = 'traces', mark = null, timeout = 30_000, what } = {}) {
    const test = typeof match === 'string' ? (e) => e.ev === match : match;
    const from = mark ? mark[list] : 0;
    const label = what || (typeof match === 'string' ? `trace event "${match}"` : `a matching ${list} line`);
    return new Promise((resolve, reject) => {
      let next = from;  // each line is looked at once
      const waiter = {
        check: () => {
          const items = this[list];
          for (; next < items.length; next++) {
            if (test(items[next])) {
              clearTimeout(waiter.timer);
              this.waiters.delete(waiter);
              resolve(items[next]);
              return;
            }
          }
        },
      };
      waiter.timer = setTimeout(() => {
        this.waiters.delete(waiter);
        const last = this.traces.slice(-5).map((e) => JSON.stringify(e)).join('\n  ');
        const other = this.logs.slice(-5).join('\n  ');
        reject(new Error(`no ${label} within ${timeout} ms; last trace lines:\n  ${last || '(none)'}` +
          `\nlast other console lines:\n  ${other || '(none)'}` +
          (this.errors.length ? `\npage errors:\n  ${this.errors.join('\n  ')}` : '')));
      }, timeout);
      this.waiters.add(waiter);
      waiter.check();
    });
  }

  waitForExit(options = {}) {
    return this.waitFor(() => true, { list: 'exits', what: 'gemwood-exit line', ...options });
  }

  // Page (CSS pixel) coordinates of logical point (x, y), from where the canvas really is.
  async toPage(x, y) {
    const box = await this.page.$eval('#canvas', (c) => {
      const r = c.getBoundingClientRect();
      return { left: r.left, top: r.top, width: r.width, height: r.height };
    });
    return { x: box.left + (x * box.width) / LOGICAL_WIDTH, y: box.top + (y * box.height) / LOGICAL_HEIGHT };
  }

  async tap(x, y) {
    const p = await this.toPage(x, y);
    await this.page.touchscreen.tap(p.x, p.y);
  }

  // Taps a button until the game reports it pressed (one of `ids`): buttons take taps only
  // once they have slid in. Returns the mark taken just before the tap that worked.
  async press(point, ids) {
    const wanted = [ids].flat();
    for (let attempt = 0; attempt < 10; attempt++) {
      const mark = this.mark();
      await this.tap(point.x, point.y);
      try {
        await this.waitFor((e) => e.ev === 'button' && wanted.includes(e.id), { mark, timeout: 3_000 });
        return mark;
      } catch {
        // Not there yet.
      }
    }
    const last = this.traces.slice(-6).map((e) => JSON.stringify(e)).join('\n  ');
    throw new Error(`no ${wanted.join(' or ')} after 10 taps at logical (${point.x}, ${point.y}); last trace lines:\n  ${last}`);
  }

  async screenshot(name) {
    const file = shotPath(name);
    if (file) {
      await this.page.screenshot({ path: file });
    }
    return file;
  }
}

// What IndexedDB holds for one value file of the page's /data, or undefined.
export function storedRecord(page, file) {
  return page.evaluate((key) => new Promise((resolve, reject) => {
    const open = indexedDB.open('/data');
    open.onerror = () => reject(open.error);
    open.onsuccess = () => {
      const db = open.result;
      if (!db.objectStoreNames.contains('FILE_DATA')) {
        db.close();
        resolve(undefined);
        return;
      }
      const get = db.transaction('FILE_DATA', 'readonly').objectStore('FILE_DATA').get(key);
      get.onsuccess = () => {
        db.close();
        resolve(get.result?.contents ? new TextDecoder().decode(get.result.contents) : undefined);
      };
      get.onerror = () => reject(get.error);
    };
  }), `/data/${file}`);
}

export function gameUrl(base, params) {
  const url = new URL(base);
  for (const [k, v] of Object.entries(params)) {
    url.searchParams.set(k, String(v));
  }
  return url.href;
}
