// Renders tickets of the same layout as the shell's customer and kitchen tickets (48 columns:
// centred header, rules, one priced row per item with its extras and notes, totals, a cut),
// with a general-purpose ESC/POS encoder from the npm registry, or with a plain byte-array
// renderer when --plain is given. Prints one JSON object of nanoseconds per ticket (wall and CPU).
'use strict';
const { sampleOrder } = require('./orders');

const COLS = 48;
const money = n => '$' + Number(n).toFixed(2);
const fold = t => String(t).normalize('NFD').replace(/[\u0300-\u036f]/g, '').replace(/[^\x20-\x7e]/g, '');
const pad = (t, n) => (t.length >= n ? t : t + ' '.repeat(n - t.length));
const padL = (t, n) => (t.length >= n ? t : ' '.repeat(n - t.length) + t);
const cut = (t, n) => (t.length > n ? t.slice(0, n - 2) + '..' : t);
const items = order => order.persons.flatMap(p => p.items);
const row = (left, right) => pad(cut(left, 32), 32) + padL(right, 16);

// The layout, written against a small drawing interface so both renderers print the same.
function customer(d, order) {
  const loc = order.location;
  d.init(); d.align(1); d.mode(48); d.line(fold(loc.name)); d.mode(0);
  d.line(fold(loc.legalName)); d.line('RFC: ' + fold(loc.rfc));
  const a = loc.address;
  d.line(fold(a.street + ', ' + a.suburb)); d.line(fold(a.city + ', ' + a.state + ' CP ' + a.zipCode)); d.line('TEL: ' + loc.phone);
  d.line('='.repeat(COLS)); d.align(0);
  d.line('ORDEN: ' + order.unique); d.line('FECHA: 05/03/2026  07:04 PM');
  d.line('MESA: ' + fold(order.table.name)); d.line('MESERO: ' + fold(order.createdBy.name + ' ' + order.createdBy.lastname));
  d.line('-'.repeat(COLS)); d.mode(8); d.line(row('CANT DESCRIPCION', 'IMPORTE')); d.mode(0); d.line('-'.repeat(COLS));
  for (const it of items(order)) {
    d.line(row(it.quantity + ' ' + fold(it.name), money(it.quantity * it.price / 100)));
    if (it.portion) d.line('   ' + fold(it.portion.size + ' ' + it.portion.type));
    for (const e of it.extras || []) d.line(row(cut('   + ' + fold(e.name), 36), money(e.price / 100)));
    if (it.observations) d.line(('   * ' + fold(it.observations)).slice(0, COLS));
  }
  d.line('-'.repeat(COLS)); d.align(2);
  d.line('SUBTOTAL:  ' + money(order.subtotal / 100)); d.mode(48); d.line('TOTAL: ' + money(order.totalPrice / 100)); d.mode(0);
  d.align(1); d.line('PAGO: ' + order.paymentMethod); d.line(''); d.line('GRACIAS POR TU VISITA!'); d.line(''); d.line('');
  d.cut();
}

function kitchen(d, order) {
  d.init(); d.align(1); d.mode(48); d.line('KDS / COCINA'); d.mode(0); d.line('*'.repeat(32)); d.align(0);
  d.mode(8); d.line('MESA: ' + fold(order.table.name)); d.mode(0);
  d.line('ORDEN: ' + order.unique); d.line('05/03/2026 07:04 PM'); d.line('MESERO: ' + fold(order.createdBy.name));
  d.line('='.repeat(COLS));
  for (const it of items(order)) {
    d.mode(48); d.line(it.quantity + ' x ' + fold(it.name)); d.mode(0);
    if (it.portion) d.line('  ' + fold(it.portion.size + ' ' + it.portion.type));
    for (const e of it.extras || []) d.line('  + ' + fold(e.name));
    if (it.observations) d.line(('  NOTA: ' + fold(it.observations)).slice(0, COLS));
    d.line('-'.repeat(COLS));
  }
  d.line(''); d.line(''); d.cut();
}

// The npm encoder.
// One instance for every ticket, as its documentation allows: encode() hands over the bytes and
// starts afresh, so its set-up cost is not counted against it.
function encoderDrawer(enc) {
  const aligns = ['left', 'center', 'right'];
  return {
    init: () => enc.initialize(),
    align: a => enc.align(aligns[a]),
    mode: m => { enc.bold(m === 8); enc.width(m === 48 ? 2 : 1).height(m === 48 ? 2 : 1); },
    line: t => enc.line(t),
    cut: () => enc.cut('full'),
    done: () => enc.encode()
  };
}

// Plain bytes: a growable Uint8Array, the commands written out by hand.
function plainDrawer() {
  let buf = new Uint8Array(4096), n = 0;
  const room = k => {
    if (n + k > buf.length) { const g = new Uint8Array(buf.length * 2 + k); g.set(buf); buf = g; }
  };
  const push = b => { room(b.length); buf.set(b, n); n += b.length; };
  return {
    init: () => push([27, 64]),
    align: a => push([27, 97, a]),
    mode: m => push([27, 33, m]),
    line: t => { room(t.length + 1); for (let i = 0; i < t.length; i++) buf[n++] = t.charCodeAt(i) & 0xff; buf[n++] = 10; },
    cut: () => push([29, 86, 65, 0]),
    done: () => buf.subarray(0, n)
  };
}

// Warms up, then renders until `minMs` have passed (at least three tickets), one ticket at a time.
function measure(render, minMs) {
  let sink = 0;
  const first = render().length;
  const warm = process.hrtime.bigint();
  for (let i = 0; i < 50 && process.hrtime.bigint() - warm < 300000000n; i++) sink += render().length;
  if (render().length !== first) throw new Error('the renderer keeps state between tickets');
  let iterations = 0;
  const cpuStart = process.cpuUsage();
  const start = process.hrtime.bigint();
  let elapsed = 0n;
  const limit = BigInt(minMs) * 1000000n;
  while (elapsed < limit || iterations < 3) {
    sink += render().length;
    iterations += 1;
    elapsed = process.hrtime.bigint() - start;
  }
  const cpu = process.cpuUsage(cpuStart);
  return { ns: Number(elapsed) / iterations, cpuNs: (cpu.user + cpu.system) * 1000 / iterations, bytes: first, sink };
}

const plain = process.argv.includes('--plain');
const minMs = Number((process.argv.find(a => a.startsWith('--min-ms=')) || '--min-ms=1000').split('=')[1]);
let makeDrawer = plainDrawer, renderer = 'plain Node.js byte array';
if (!plain) {
  const mod = require('@point-of-sale/receipt-printer-encoder');
  const Encoder = mod.default || mod;
  const drawer = encoderDrawer(new Encoder({ language: 'esc-pos', columns: COLS }));
  makeDrawer = () => drawer;
  const meta = require('path').join(__dirname, 'node_modules/@point-of-sale/receipt-printer-encoder/package.json');
  renderer = '@point-of-sale/receipt-printer-encoder ' + JSON.parse(require('fs').readFileSync(meta, 'utf8')).version;
}
const out = { renderer, node: process.version, results: {} };
for (const count of [5, 50, 500]) {
  const order = sampleOrder(count);
  for (const [name, layout] of [['customer', customer], ['kitchen', kitchen]]) {
    const r = measure(() => { const d = makeDrawer(); layout(d, order); return d.done(); }, minMs);
    out.results[name + '/' + count] = { ns: r.ns, cpuNs: r.cpuNs, bytes: r.bytes };
  }
}
console.log(JSON.stringify(out));
