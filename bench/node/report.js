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

// 3. Bridge round trip.
const bridge = read('bridge.json');
const bm = aggregate(bridge, 'BM_BridgeRoundTrip', 'median');
const bp = aggregate(bridge, 'BM_BridgeRoundTrip', 'p99');
console.log('3. Bridge round trip in the engine, getPrinterRoles (' + bm.repetitions + ' round trips)');
console.log('   median ' + fmt(ns(bm)) + ', p99 ' + fmt(ns(bp)) + '; p99/median ' + ratio(ns(bp) / ns(bm)) +
  '; median as a share of one 60 Hz frame: ' + (100 * ns(bm) / 16.667e6).toFixed(1) + '%');

// 4. Start-up and memory against headless Chromium.
const start = read('startup.json').summary;
const s = start.shell, c = start.chromium;
console.log('4. Shell against headless Chromium on the same page (medians of ' + s.samples.length + ' starts each; ratio = shell / Chromium)');
console.log('   start → page loaded: shell ' + s.loadedMs.toFixed(0) + ' ms, Chromium ' + c.loadedMs.toFixed(0) + ' ms → ' + ratio(s.loadedMs / c.loadedMs));
console.log('   memory, PSS summed:  shell ' + (s.pssKiB / 1024).toFixed(0) + ' MiB (' + s.processes + ' processes), Chromium ' +
  (c.pssKiB / 1024).toFixed(0) + ' MiB (' + c.processes + ' processes) → ' + ratio(s.pssKiB / c.pssKiB));
console.log('   memory, RSS summed:  shell ' + (s.rssKiB / 1024).toFixed(0) + ' MiB, Chromium ' + (c.rssKiB / 1024).toFixed(0) +
  ' MiB → ' + ratio(s.rssKiB / c.rssKiB));
