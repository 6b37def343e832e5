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

  function sampleOrder() {
    return {
      unique: 'A-1024',
      createdAt: new Date().toISOString(),
      status: 'accepted',
      paymentMethod: 'TARJETA',
      table: { name: 'Terraza 4' },
      createdBy: { name: 'Lucía', lastname: 'Pérez' },
      location: {
        name: 'Taquería La Zorvi', legalName: 'Zorvi Alimentos SA de CV', rfc: 'ZAL200101AB1',
        address: { street: 'Av. Juárez 120', suburb: 'Centro', city: 'Guadalajara', state: 'Jalisco', zipCode: '44100' },
        phone: '33 1234 5678'
      },
      persons: [
        { items: [
          { quantity: 3, name: 'Tacos al pastor', price: 2500, extras: [{ name: 'Piña', price: 500 }], observations: 'Sin cebolla' },
          { quantity: 1, name: 'Agua de horchata', portion: { size: 'Grande', type: 'Vaso' }, price: 4500 }
        ] },
        { items: [
          { quantity: 2, name: 'Quesadilla de flor de calabaza con queso Oaxaca', price: 6000, customExtras: [{ name: 'Guacamole', price: 2000 }] }
        ] }
      ],
      subtotal: 28000,
      totalPrice: 32480
    };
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

  // Headless demo: print every sample by itself, one after another.
  async function autoprint() {
    const steps = [
      ['connect', 'onPrinterRoleUpdated'],
      ['roles', 'onPrinterRoleUpdated'],
      ['getRoles', 'onPrinterRolesReceived'],
      ['ticket', 'onPrinterStatusUpdated'],
      ['kitchen', 'onPrinterStatusUpdated'],
      ['test', 'onPrinterStatusUpdated']
    ];
    for (const [id, callback] of steps) {
      const done = waitFor(callback);
      log('→ ' + id + ' (auto)');
      actions[id]();
      try { await done; } catch (e) { log('error: ' + e.message); }
    }
    log('autoprint finished');
    document.title = 'Zorvi POS — demo done';
  }
})();
