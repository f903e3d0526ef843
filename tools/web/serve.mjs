#!/usr/bin/env node
// Serves a web build for playing and testing on this machine:
//   node tools/web/serve.mjs [--dir DIR] [--port N] [--host 127.0.0.1] [--log]
// Port 0 picks a free port. Prints one line once it listens; with --log, then one line per
// answered request: "request METHOD PATH STATUS BODY-BYTES".

import { createServer } from 'node:http';
import { createReadStream, promises as fsp } from 'node:fs';
import path from 'node:path';
import process from 'node:process';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.webmanifest': 'application/manifest+json',
  '.json': 'application/json',
  '.map': 'application/json',
  '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.jpg': 'image/jpeg',
  '.jpeg': 'image/jpeg',
  '.gif': 'image/gif',
  '.webp': 'image/webp',
  '.ico': 'image/x-icon',
  '.txt': 'text/plain; charset=utf-8',
  '.ttf': 'font/ttf',
  '.otf': 'font/otf',
  '.woff': 'font/woff',
  '.woff2': 'font/woff2',
  '.mp3': 'audio/mpeg',
  '.ogg': 'audio/ogg',
  '.wav': 'audio/wav',
  '.gz': 'application/gzip',
};

function usage(message) {
  if (message) {
    console.error(`serve.mjs: ${message}`);
  }
  console.error('usage: node tools/web/serve.mjs [--dir DIR] [--port N] [--host 127.0.0.1] [--log]');
  process.exit(2);
}

function parseArgs(argv) {
  const options = { dir: 'build-web', port: 8080, host: '127.0.0.1', log: false };
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    if (arg === '--log') {
      options.log = true;
      continue;
    }
    const [name, inline] = arg.startsWith('--') && arg.includes('=') ? arg.split(/=(.*)/s) : [arg, undefined];
    if (!['--dir', '--port', '--host'].includes(name)) {
      usage(arg === '--help' || arg === '-h' ? null : `unknown argument ${arg}`);
    }
    const value = inline !== undefined ? inline : argv[++i];
    if (value === undefined) {
      usage(`${name} needs a value`);
    }
    if (name === '--port') {
      if (!/^\d{1,5}$/.test(value) || Number(value) > 65535) {
        usage(`bad port ${value}`);
      }
      options.port = Number(value);
    } else {
      options[name.slice(2)] = value;
    }
  }
  return options;
}

function acceptsGzip(header) {
  if (!header) {
    return false;
  }
  return header.split(',').some((part) => {
    const [coding, ...params] = part.trim().toLowerCase().split(';').map((s) => s.trim());
    if (coding !== 'gzip' && coding !== '*') {
      return false;
    }
    const q = params.find((p) => p.startsWith('q='));
    return !q || Number(q.slice(2)) > 0;
  });
}

async function statOrNull(file) {
  try {
    return await fsp.stat(file);
  } catch {
    return null;
  }
}

// Maps a request path to a file inside root, or null: anything that could
// name a place outside it is refused, before and after following links.
async function resolveInside(root, realRoot, rawPath) {
  let decoded;
  try {
    decoded = decodeURIComponent(rawPath);
  } catch {
    return null;
  }
  if (!decoded.startsWith('/') || decoded.includes('\0') || decoded.includes('\\')) {
    return null;
  }
  if (decoded.split('/').some((segment) => segment === '..')) {
    return null;
  }
  const full = path.resolve(root, '.' + decoded);
  if (full !== root && !full.startsWith(root + path.sep)) {
    return null;
  }
  let real;
  try {
    real = await fsp.realpath(full);
  } catch {
    return null;
  }
  if (real !== realRoot && !real.startsWith(realRoot + path.sep)) {
    return null;
  }
  return { full: real, wantsDirectory: decoded.endsWith('/') };
}

function send(res, status, text, extra = {}) {
  const body = `${text}\n`;
  res.writeHead(status, {
    'Content-Type': 'text/plain; charset=utf-8',
    'Content-Length': Buffer.byteLength(body),
    'Cache-Control': 'no-cache',
    ...extra,
  });
  res.end(res.req.method === 'HEAD' ? undefined : body);
}

async function handle(root, realRoot, req, res) {
  if (req.method !== 'GET' && req.method !== 'HEAD') {
    send(res, 405, 'method not allowed', { Allow: 'GET, HEAD' });
    return;
  }
  const rawPath = (req.url || '').split('?')[0].split('#')[0];
  const target = await resolveInside(root, realRoot, rawPath);
  if (!target) {
    send(res, 404, 'not found');
    return;
  }
  let file = target.full;
  let stat = await statOrNull(file);
  if (stat && stat.isDirectory()) {
    // Only a folder's own page, never a listing.
    const index = path.join(file, 'index.html');
    const indexStat = await statOrNull(index);
    if (!indexStat || !indexStat.isFile()) {
      send(res, 404, 'not found');
      return;
    }
    if (!target.wantsDirectory) {
      send(res, 301, 'moved', { Location: `${rawPath}/` });
      return;
    }
    file = index;
    stat = indexStat;
  }
  if (!stat || !stat.isFile()) {
    send(res, 404, 'not found');
    return;
  }

  const type = TYPES[path.extname(file).toLowerCase()] || 'application/octet-stream';
  const headers = {
    'Content-Type': type,
    'Cache-Control': 'no-cache',
    'X-Content-Type-Options': 'nosniff',
  };
  let served = file;
  let servedStat = stat;
  if (!file.endsWith('.gz')) {
    const gz = await statOrNull(`${file}.gz`);
    // A .gz older than its source is left over from an earlier build.
    if (gz && gz.isFile() && gz.mtimeMs >= stat.mtimeMs) {
      headers.Vary = 'Accept-Encoding';
      if (acceptsGzip(req.headers['accept-encoding'])) {
        served = `${file}.gz`;
        servedStat = gz;
        headers['Content-Encoding'] = 'gzip';
      }
    }
  }
  const etag = `"${servedStat.size.toString(16)}-${Math.floor(servedStat.mtimeMs).toString(16)}${served === file ? '' : '-gz'}"`;
  headers.ETag = etag;
  headers['Last-Modified'] = servedStat.mtime.toUTCString();
  const inm = req.headers['if-none-match'];
  if (inm && inm.split(',').map((s) => s.trim()).includes(etag)) {
    res.writeHead(304, headers);
    res.end();
    return;
  }
  headers['Content-Length'] = servedStat.size;
  res.writeHead(200, headers);
  if (req.method === 'HEAD') {
    res.end();
    return;
  }
  const stream = createReadStream(served);
  stream.on('error', () => res.destroy());
  stream.pipe(res);
}

async function main() {
  const options = parseArgs(process.argv.slice(2));
  const root = path.resolve(options.dir);
  const rootStat = await statOrNull(root);
  if (!rootStat || !rootStat.isDirectory()) {
    console.error(`serve.mjs: no folder ${options.dir}`);
    process.exit(1);
  }
  const realRoot = await fsp.realpath(root);

  const server = createServer((req, res) => {
    if (options.log) {
      // What a visit really transfers: the body bytes as written, not the files' sizes.
      let bytes = 0;
      const count = (chunk) => {
        if (chunk && typeof chunk !== 'function') {
          bytes += Buffer.byteLength(chunk);
        }
      };
      const write = res.write.bind(res);
      const end = res.end.bind(res);
      res.write = (chunk, ...rest) => {
        count(chunk);
        return write(chunk, ...rest);
      };
      res.end = (chunk, ...rest) => {
        count(chunk);
        return end(chunk, ...rest);
      };
      res.once('finish', () => {
        console.log(`request ${req.method} ${(req.url || '').split('?')[0]} ${res.statusCode} ${bytes}`);
      });
    }
    handle(root, realRoot, req, res).catch((e) => {
      console.error(`serve.mjs: ${req.url}: ${e.message}`);
      if (!res.headersSent) {
        send(res, 500, 'server error');
      } else {
        res.destroy();
      }
    });
  });
  server.on('error', (e) => {
    console.error(`serve.mjs: ${e.message}`);
    process.exit(1);
  });
  server.listen(options.port, options.host, () => {
    const { port } = server.address();
    const host = options.host.includes(':') ? `[${options.host}]` : options.host;
    console.log(`serving ${options.dir} at http://${host}:${port}/`);
  });

  const stop = () => {
    server.close(() => process.exit(0));
    // Open keep-alive connections would hold close() back.
    server.closeAllConnections();
  };
  process.once('SIGINT', stop);
  process.once('SIGTERM', stop);
}

main();
