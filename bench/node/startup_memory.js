// Starts each contender on the same local page, in turn, and records for each start the time
// until the page has loaded and the memory of the whole process tree a few seconds later:
//   webkit                 the shell on WebKitGTK (GTK 4 on the X display in DISPLAY),
//   webkit-nocompositing   the same with WebKit's compositing switched off,
//   webkit-nogl            the same drawing without OpenGL at all (GTK's cairo renderer, no
//                          compositing): on Xvfb every OpenGL user gets Mesa's software renderer,
//                          and this shows what that costs the shell,
//   qtwebengine            the shell as it was on Qt WebEngine (same display, xcb), when given,
//   chromium               Debian's headless Chromium.
// Prints one JSON object. Every process started here is ended here, by its id.
'use strict';
const { spawn } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

const arg = (name, fallback) => {
  const a = process.argv.find(x => x.startsWith('--' + name + '='));
  return a ? a.slice(name.length + 3) : fallback;
};
const shell = arg('shell');
const qtWebEngineShell = arg('qtwebengine-shell');
const url = arg('url');
const runs = Number(arg('runs', '5'));
const settleMs = Number(arg('settle-ms', '3000'));
const limitMs = Number(arg('limit-ms', '60000'));
const chromium = arg('chromium', 'chromium');
if (!shell || !url || !process.env.DISPLAY)
  throw new Error('usage: DISPLAY=:N startup_memory.js --shell=PATH --url=URL [--qtwebengine-shell=PATH] [--runs=N]');

const shellMarker = 'PrintBridge shim installed.';
// Each start gets a home of its own: no stored printers, no web profile from an earlier start.
const freshHome = scratch => ({
  HOME: scratch, XDG_CONFIG_HOME: scratch + '/config', XDG_DATA_HOME: scratch + '/data',
  XDG_CACHE_HOME: scratch + '/cache', XDG_STATE_HOME: scratch + '/state'
});
const withoutWayland = () => { const env = Object.assign({}, process.env); delete env.WAYLAND_DISPLAY; return env; };

const contenders = {
  webkit: scratch => ({
    command: shell, args: [], marker: shellMarker,
    env: Object.assign(withoutWayland(), freshHome(scratch), { GDK_BACKEND: 'x11' })
  }),
  'webkit-nocompositing': scratch => ({
    command: shell, args: [], marker: shellMarker,
    env: Object.assign(withoutWayland(), freshHome(scratch), { GDK_BACKEND: 'x11', WEBKIT_DISABLE_COMPOSITING_MODE: '1' })
  }),
  'webkit-nogl': scratch => ({
    command: shell, args: [], marker: shellMarker,
    env: Object.assign(withoutWayland(), freshHome(scratch),
      { GDK_BACKEND: 'x11', WEBKIT_DISABLE_COMPOSITING_MODE: '1', GSK_RENDERER: 'cairo' })
  }),
  // Its Chromium sandbox cannot run as root, and it ran without it in every earlier comparison.
  qtwebengine: scratch => ({
    command: qtWebEngineShell, args: [], marker: shellMarker,
    env: Object.assign(withoutWayland(), freshHome(scratch), {
      QT_QPA_PLATFORM: 'xcb', QTWEBENGINE_DISABLE_SANDBOX: '1',
      QTWEBENGINE_CHROMIUM_FLAGS: '--disable-gpu --disable-dev-shm-usage'
    })
  }),
  chromium: scratch => ({
    command: chromium,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--user-data-dir=' + scratch + '/profile', '--enable-logging=stderr', '--v=0', url],
    marker: 'zorvi-bench: page loaded',
    env: Object.assign({}, process.env, freshHome(scratch))
  })
};
const kinds = Object.keys(contenders).filter(kind => kind !== 'qtwebengine' || qtWebEngineShell);

// Every descendant of `root`, from the parent links in /proc.
function tree(root) {
  const children = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync('/proc/' + entry + '/stat', 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch (e) { /* gone meanwhile */ }
  }
  const out = [];
  const todo = [root];
  while (todo.length) {
    const pid = todo.pop();
    out.push(pid);
    for (const c of children.get(pid) || []) todo.push(c);
  }
  return out;
}

function memory(root) {
  // The parts say where the memory is: which process, how much of the sum.
  const total = { pssKiB: 0, rssKiB: 0, processes: 0, parts: [] };
  for (const pid of tree(root)) {
    try {
      const rollup = fs.readFileSync('/proc/' + pid + '/smaps_rollup', 'utf8');
      const pssKiB = Number((/^Pss:\s+(\d+)/m.exec(rollup) || [0, 0])[1]);
      total.pssKiB += pssKiB;
      total.rssKiB += Number((/^Rss:\s+(\d+)/m.exec(rollup) || [0, 0])[1]);
      total.processes += 1;
      total.parts.push({ name: fs.readFileSync('/proc/' + pid + '/comm', 'utf8').trim(), pssKiB });
    } catch (e) { /* gone meanwhile */ }
  }
  return total;
}

function startOnce(kind) {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'zorvi-bench-' + kind + '-'));
  const { command, args, env, marker } = contenders[kind](scratch);
  return new Promise((resolve, reject) => {
    const started = process.hrtime.bigint();
    const child = spawn(command, args, { env, detached: true, stdio: ['ignore', 'pipe', 'pipe'] });
    let loadedMs = null;
    let finished = false;
    let buffered = '';
    const watch = chunk => {
      if (loadedMs !== null) return;
      buffered += chunk.toString();
      if (buffered.includes(marker)) {
        loadedMs = Number(process.hrtime.bigint() - started) / 1e6;
        setTimeout(measureAndStop, settleMs);
      } else if (buffered.length > 1e6) {
        buffered = buffered.slice(-1000);
      }
    };
    child.stdout.on('data', watch);
    child.stderr.on('data', watch);
    const deadline = setTimeout(() => stop(new Error(kind + ': no "' + marker + '" within ' + limitMs + ' ms')), limitMs);
    child.on('error', e => stop(new Error(kind + ': ' + e.message)));
    child.on('exit', () => { if (!finished) stop(new Error(kind + ' ended before it was measured:\n' + buffered.slice(-2000))); });

    function measureAndStop() {
      const mem = memory(child.pid);
      stop(null, Object.assign({ loadedMs }, mem));
    }
    function stop(error, result) {
      if (finished) return;
      finished = true;
      clearTimeout(deadline);
      const pids = child.pid ? tree(child.pid) : [];
      // The group catches a descendant that left the tree (its parent ended first).
      if (child.pid) { try { process.kill(-child.pid, 'SIGTERM'); } catch (e) { /* already gone */ } }
      for (const pid of pids) { try { process.kill(pid, 'SIGTERM'); } catch (e) { /* already gone */ } }
      setTimeout(() => {
        for (const pid of pids) { try { process.kill(pid, 'SIGKILL'); } catch (e) { /* already gone */ } }
        fs.rmSync(scratch, { recursive: true, force: true });
        error ? reject(error) : resolve(result);
      }, 1500);
    }
  });
}

const median = xs => { const s = [...xs].sort((a, b) => a - b); const m = s.length >> 1; return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2; };

(async () => {
  const samples = Object.fromEntries(kinds.map(kind => [kind, []]));
  // One unmeasured start of each warms the file cache for all.
  for (const kind of kinds) await startOnce(kind);
  for (let i = 0; i < runs; i++)
    for (const kind of kinds) samples[kind].push(await startOnce(kind));
  const summary = {};
  for (const kind of kinds) {
    const s = samples[kind];
    summary[kind] = {
      loadedMs: median(s.map(x => x.loadedMs)),
      pssKiB: median(s.map(x => x.pssKiB)),
      rssKiB: median(s.map(x => x.rssKiB)),
      processes: median(s.map(x => x.processes)),
      samples: s
    };
  }
  console.log(JSON.stringify({ runs, settleMs, url, summary }));
})().catch(e => { console.error(e.message); process.exit(1); });
