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
    longtest: () => longTestPrint()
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
      const answers = callbacks.map(name => waitFor(name));
      log('→ ' + id + ' (auto)');
      actions[id]();
      try {
        const values = await Promise.all(answers);
        if (values.some(v => v === false || (v && v.success === false))) failed++;
      } catch (e) {
        failed++;
        log('error: ' + e.message);
      }
    }
    log('autoprint finished' + (failed ? ', ' + failed + ' step(s) failed' : ''));
    document.title = 'Zorvi POS — demo done';
    fetch('/demo-finished?failed=' + failed, { cache: 'no-store' }).catch(() => {});
  }
})();
