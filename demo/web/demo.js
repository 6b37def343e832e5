// A sample POS page that drives the shell's print bridge the way the Zorvi web app does.
(function () {
  'use strict';
  const VIRTUAL_PRINTER = { name: 'Impresora virtual', address: '127.0.0.1', type: 'network', vendorId: '', productId: '' };
  const logBox = document.getElementById('log');
  const waiters = [];

  function log(text) {
    const line = new Date().toISOString().substring(11, 19) + '  ' + text + '\n';
    logBox.textContent += line;
    logBox.scrollTop = logBox.scrollHeight;
    console.log('[demo] ' + text);
  }

  function answered(name, value) {
    log(name + '(' + JSON.stringify(value) + ')');
    const i = waiters.findIndex(w => w.name === name);
    if (i >= 0) waiters.splice(i, 1)[0].resolve(value);
  }

  function waitFor(name, ms) {
    return new Promise((resolve, reject) => {
      const w = { name, resolve };
      waiters.push(w);
      setTimeout(() => { const i = waiters.indexOf(w); if (i >= 0) { waiters.splice(i, 1); reject(new Error('no ' + name)); } }, ms || 40000);
    });
  }

  window.onLocalPrintersReceived = function (text) {
    const list = JSON.parse(text);
    const box = document.getElementById('printers');
    box.textContent = '';
    list.forEach(p => { const d = document.createElement('div'); d.textContent = p.name + ' · ' + p.type + ' · ' + p.address; box.appendChild(d); });
    if (!list.length) box.textContent = 'Ninguna impresora encontrada.';
    answered('onLocalPrintersReceived', list);
  };
  window.onPrinterRolesReceived = function (roles) {
    document.getElementById('rolesView').textContent =
      'ticket: ' + (roles.ticket ? roles.ticket.name : '—') + ', cocina: ' + (roles.kitchen ? roles.kitchen.name : '—');
    answered('onPrinterRolesReceived', roles);
  };
  window.onPrinterRoleUpdated = function (update) { answered('onPrinterRoleUpdated', update); };
  window.onPrinterConnectionChanged = function (ok) { answered('onPrinterConnectionChanged', ok); };
  // Extensions of the bridge: the printer's state on request, and each problem (or recovery) it reports.
  const asObject = value => (typeof value === 'string' ? JSON.parse(value) : value);
  const PAPER = { ok: 'papel bien', nearEnd: 'papel por acabarse', out: 'sin papel', unknown: 'papel ?' };
  function describe(report) {
    if (!report) return 'sin impresora asignada';
    if (!report.answered) return report.printer + ': no informa su estado (imprime como siempre)';
    return report.printer + ': ' + PAPER[report.paper] + ', tapa ' + (report.coverOpen ? 'abierta' : 'cerrada') +
      ', ' + (report.online ? 'en línea' : 'fuera de línea') + (report.problem ? ' — ' + report.problem : '');
  }
  window.onPrinterStatusReceived = function (value) {
    const report = asObject(value);
    document.getElementById('printerState').textContent = describe(report);
    answered('onPrinterStatusReceived', report);
  };
  window.onPrinterProblem = function (value) {
    const report = asObject(value);
    document.getElementById('problems').textContent =
      report.printer + ': ' + (report.problem ? report.problem : 'lista de nuevo');
    answered('onPrinterProblem', report);
  };
  window.onPrinterStatusUpdated = function (ok) {
    document.getElementById('lastStatus').textContent = ok ? 'impreso' : 'falló';
    answered('onPrinterStatusUpdated', ok);
  };

  // The sample order lives in sample-order.json, so the demo command can render the same tickets
  // itself and check what reached the printer. Its fixed creation time is kept when the page prints
  // by itself (the previews then come out the same every time); otherwise the order is made now.
  let sample = null;
  const sampleLoaded = fetch('/sample-order.json', { cache: 'no-store' })
    .then(r => { if (!r.ok) throw new Error('HTTP ' + r.status); return r.json(); })
    .then(order => { sample = order; })
    .catch(e => log('sample-order.json: ' + e.message));

  function sampleOrder() {
    const order = JSON.parse(JSON.stringify(sample || {}));
    if (!(window.ZORVI_DEMO && window.ZORVI_DEMO.autoprint)) order.createdAt = new Date().toISOString();
    return order;
  }

  const actions = {
    list: () => getPrinters(),
    connect: () => window.PrintBridge.postMessage(JSON.stringify({ action: 'connectPrinter', printer: VIRTUAL_PRINTER, role: 'receipt' })),
    roles: () => { setPrinterRole('ticket', VIRTUAL_PRINTER); window.AndroidBridge.setPrinterRole('cocina', VIRTUAL_PRINTER); },
    getRoles: () => getPrinterRoles(),
    ticket: () => printTicket(sampleOrder()),
    kitchen: () => window.webkit.messageHandlers.printBridge.printKdsTicket({ order: sampleOrder() }),
    accepted: () => window.ReactNativeWebView.callHandler('printAcceptedOrder', { status: 'ACCEPTED', order: sampleOrder() }),
    test: () => testPrint(VIRTUAL_PRINTER),
    longtest: () => longTestPrint(),
    status: () => getPrinterStatus('ticket'),
    drawer: () => openCashDrawer()
  };
  Object.keys(actions).forEach(id => document.getElementById(id).addEventListener('click', () => { log('→ ' + id); actions[id](); }));

  let ready = false;
  window.addEventListener('zorvi:ossel-bridge-ready', () => {
    if (ready) return;
    ready = true;
    document.getElementById('bridge').textContent = '(puente listo)';
    log('zorvi:ossel-bridge-ready');
    if (window.ZORVI_DEMO && window.ZORVI_DEMO.autoprint) autoprint();
  });

  // Headless demo: print every sample by itself, one after another, each step waiting for the
  // answers it brings. The page tells its server when it is done, so the demo command knows when
  // to take its screenshot.
  async function autoprint() {
    await sampleLoaded;
    const steps = [
      // connectPrinter answers the connection first, then (with a role) the role update.
      ['connect', ['onPrinterConnectionChanged', 'onPrinterRoleUpdated']],
      ['roles', ['onPrinterRoleUpdated', 'onPrinterRoleUpdated']],
      ['getRoles', ['onPrinterRolesReceived']],
      ['ticket', ['onPrinterStatusUpdated']],
      ['kitchen', ['onPrinterStatusUpdated']],
      ['test', ['onPrinterStatusUpdated']]
    ];
    let failed = 0;
    for (const [id, callbacks] of steps) {
      const values = await run(id, callbacks);
      if (!values || values.some(v => v === false || (v && v.success === false))) failed++;
    }
    if (window.ZORVI_DEMO.paperOutRound) failed += await paperOutRound();
    log('autoprint finished' + (failed ? ', ' + failed + ' step(s) failed' : ''));
    document.title = 'Zorvi POS — demo done';
    fetch('/demo-finished?failed=' + failed, { cache: 'no-store' }).catch(() => {});
  }

  // One step: the action, then the answers it brings (null when one did not come).
  async function run(id, callbacks) {
    const answers = callbacks.map(name => waitFor(name));
    log('→ ' + id + ' (auto)');
    actions[id]();
    try {
      return await Promise.all(answers);
    } catch (e) {
      log('error: ' + e.message);
      return null;
    }
  }

  // Asks for the demo command's help (it watches the server's log).
  const tellDemo = name => fetch('/demo-event?name=' + name, { cache: 'no-store' }).catch(() => {});
  const pause = ms => new Promise(resolve => setTimeout(resolve, ms));

  async function waitForPaper(level) {
    for (let i = 0; i < 40; i++) {
      const values = await run('status', ['onPrinterStatusReceived']);
      if (values && values[0] && values[0].paper === level) return true;
      await pause(250);
    }
    return false;
  }

  // The drawer, then a ticket sent to a printer out of paper (refused, with the reason), then the
  // same ticket once the demo command has loaded paper (printed). Returns the failed checks.
  async function paperOutRound() {
    let failed = 0;
    const expect = (ok, what) => { if (!ok) { failed++; log('error: ' + what); } };
    let values = await run('status', ['onPrinterStatusReceived']);
    expect(values && values[0] && values[0].canPrint === true, 'the ticket printer is not ready');
    values = await run('drawer', ['onPrinterStatusUpdated']);
    expect(values && values[0] === true, 'the drawer did not open');

    // The problem is reported the first time the shell sees it, whichever question finds it.
    const problem = waitFor('onPrinterProblem', 20000).catch(() => null);
    tellDemo('paper-out');
    expect(await waitForPaper('out'), 'the printer never ran out of paper');
    values = await run('ticket', ['onPrinterStatusUpdated']);
    expect(values && values[0] === false, 'a ticket was reported printed by a printer without paper');
    const reported = await problem;
    expect(reported && reported.problem === 'out of paper', 'no "out of paper" problem was reported');
    log('paper-out round: ticket refused, the printer reports "' + (reported && reported.problem) + '"');

    tellDemo('banner');
    expect(await waitForPaper('ok'), 'paper was never loaded');
    values = await run('ticket', ['onPrinterStatusUpdated']);
    expect(values && values[0] === true, 'the ticket did not print once paper was loaded');
    return failed;
  }
})();
