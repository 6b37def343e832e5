// Reads the results of one bench/run.sh run and prints the comparisons as ratios.
'use strict';
const fs = require('fs');
const path = require('path');

const dir = process.argv[2];
const read = name => JSON.parse(fs.readFileSync(path.join(dir, name), 'utf8'));
const toNs = { ns: 1, us: 1e3, ms: 1e6, s: 1e9 };
const ns = b => b.real_time * toNs[b.time_unit];
const cpuNs = b => b.cpu_time * toNs[b.time_unit];
const fmt = n => (n >= 1e9 ? (n / 1e9).toFixed(2) + ' s' : n >= 1e6 ? (n / 1e6).toFixed(2) + ' ms' : n >= 1e3 ? (n / 1e3).toFixed(1) + ' µs' : n.toFixed(0) + ' ns');
const ratio = x => (x >= 10 ? x.toFixed(0) : x.toFixed(2)) + '×';
const aggregate = (gb, name, which) => gb.benchmarks.find(b => b.run_name.split('/')[0] === name && b.aggregate_name === which);

// 1. Ticket rendering.
const cpp = read('tickets.json');
const baselines = ['node-encoder.json', 'node-plain.json'].filter(f => fs.existsSync(path.join(dir, f))).map(read);
console.log('1. Ticket rendering: time per ticket, CPU (wall); ratio = baseline / shell, above 1: the shell is faster');
for (const kind of ['customer', 'kitchen']) {
  for (const items of [5, 50, 500]) {
    const name = (kind === 'customer' ? 'BM_CustomerTicket/' : 'BM_KitchenTicket/') + items;
    const mine = cpp.benchmarks.find(b => b.name === name);
    const parts = baselines.map(base => {
      const other = base.results[kind + '/' + items];
      return base.renderer + ' ' + fmt(other.cpuNs) + ' (' + fmt(other.ns) + ') → ' + ratio(other.cpuNs / cpuNs(mine)) +
        ' CPU, ' + ratio(other.ns / ns(mine)) + ' wall';
    });
    console.log('   ' + (kind + ' ' + items + ' items').padEnd(19) + ' shell ' + fmt(cpuNs(mine)) + ' (' + fmt(ns(mine)) + ')');
    for (const p of parts) console.log('      vs ' + p);
  }
}

// 2. Print overhead.
const print = read('print.json');
const pm = aggregate(print, 'BM_PrintTicketOverhead', 'median');
const pp = aggregate(print, 'BM_PrintTicketOverhead', 'p99');
const mandated = 750e6;
console.log('2. Print overhead, printTicket → last byte at a loopback printer, waits at zero (' + pm.repetitions + ' jobs)');
console.log('   median ' + fmt(ns(pm)) + ', p99 ' + fmt(ns(pp)) + '; p99/median ' + ratio(ns(pp) / ns(pm)) +
  '; median as a share of the mandated 750 ms settle + pause: ' + (100 * ns(pm) / mandated).toFixed(2) + '%');
// With printer status: a printer that answers is asked before and after every job; one that never
// answers makes only the first job wait for the bound, and is not asked again.
const am = aggregate(print, 'BM_PrintTicketOverheadStatusAnswered', 'median');
const ap = aggregate(print, 'BM_PrintTicketOverheadStatusAnswered', 'p99');
const fm = aggregate(print, 'BM_FirstJobToSilentPrinter', 'median');
if (am && ap) {
  console.log('   printer answering status: median ' + fmt(ns(am)) + ' (' + (ns(am) >= ns(pm) ? '+' : '−') +
    fmt(Math.abs(ns(am) - ns(pm))) + ' against the silent printer above, goal under +2 ms), p99 ' + fmt(ns(ap)) +
    '; to the page\'s answer ' +
    am.answered_ms.toFixed(2) + ' ms against ' + pm.answered_ms.toFixed(2) + ' ms');
}
if (fm) {
  console.log('   first job to a printer that never answers status: median ' + fmt(ns(fm)) + ' over ' + fm.repetitions +
    ' fresh printers (the status bound, paid once; later jobs as the silent median above)');
}

// 3. Bridge round trip, against the shell on Qt WebEngine in the same run when it ran, else
// against the figures the README recorded on Qt WebEngine (2026-12-16; timed in the page then,
// to 0.1 ms, so only a rough guide).
const recordedQtWebEngine = { median: 0.20e6, p99: 3.90e6 };
const roundTrip = file => {
  if (!fs.existsSync(path.join(dir, file))) return null;
  const b = read(file);
  const m = aggregate(b, 'BM_BridgeRoundTrip', 'median');
  const p = aggregate(b, 'BM_BridgeRoundTrip', 'p99');
  return { median: ns(m), p99: ns(p), count: m.repetitions };
};
const rt = roundTrip('bridge.json');
const rtOld = roundTrip('bridge-qtwebengine.json');
const rtBase = rtOld || recordedQtWebEngine;
console.log('3. Bridge round trip in the engine, getPrinterRoles (' + rt.count + ' round trips; ratio = WebKitGTK / Qt WebEngine)');
console.log('   WebKitGTK:   median ' + fmt(rt.median) + ', p99 ' + fmt(rt.p99) + '; p99/median ' + ratio(rt.p99 / rt.median) +
  '; median as a share of one 60 Hz frame: ' + (100 * rt.median / 16.667e6).toFixed(1) + '%');
console.log('   Qt WebEngine: median ' + fmt(rtBase.median) + ', p99 ' + fmt(rtBase.p99) +
  (rtOld ? ' (this run, ' + rtOld.count + ' round trips)' : ' (recorded in the README, not this run)'));
console.log('   → median ' + ratio(rt.median / rtBase.median) + ', p99 ' + ratio(rt.p99 / rtBase.p99));

// 4. Start-up and memory.
const start = read('startup.json').summary;
const names = {
  webkit: 'WebKitGTK shell', 'webkit-nocompositing': 'WebKitGTK, no compositing', 'webkit-nogl': 'WebKitGTK, no OpenGL',
  qtwebengine: 'Qt WebEngine shell', chromium: 'Chromium headless' };
const kinds = Object.keys(names).filter(k => start[k]);
const runs = start[kinds[0]].samples.length;
console.log('4. Start-up and memory on the same page and display (medians of ' + runs + ' starts each)');
const mib = k => (k / 1024).toFixed(0) + ' MiB';
const rows = [
  ['start → page loaded', x => x.loadedMs, x => x.loadedMs.toFixed(0) + ' ms'],
  ['memory, PSS summed', x => x.pssKiB, x => mib(x.pssKiB) + ' (' + x.processes + ' pr.)'],
  ['memory, RSS summed', x => x.rssKiB, x => mib(x.rssKiB)]
];
console.log('   ' + ''.padEnd(21) + kinds.map(k => names[k].padEnd(26)).join(''));
for (const [label, , show] of rows)
  console.log('   ' + label.padEnd(21) + kinds.map(k => show(start[k]).padEnd(26)).join(''));
// Where the memory is, in the start whose PSS was the median (one of each process name, summed).
for (const k of kinds) {
  const sorted = [...start[k].samples].sort((x, y) => x.pssKiB - y.pssKiB);
  const byName = new Map();
  for (const part of sorted[(sorted.length - 1) >> 1].parts || [])
    byName.set(part.name, (byName.get(part.name) || 0) + part.pssKiB);
  console.log('   PSS of ' + names[k] + ': ' + [...byName].map(([n, kib]) => n + ' ' + mib(kib)).join(', '));
}
for (const mine of ['webkit', 'webkit-nocompositing', 'webkit-nogl'].filter(k => start[k]))
  for (const other of ['qtwebengine', 'chromium'].filter(k => start[k]))
    console.log('   ' + names[mine] + ' / ' + names[other] + ': ' +
      rows.map(([label, value]) => label.split(',').pop().trim() + ' ' + ratio(value(start[mine]) / value(start[other]))).join(', '));
