// The same order as bench/bench_orders.h builds for the C++ benchmarks.
'use strict';

function sampleOrder(count) {
  const persons = [0, 1, 2, 3].map(() => ({ items: [] }));
  for (let i = 0; i < count; i++) {
    const item = { quantity: i % 3 + 1, name: 'Producto ' + (i + 1) + ' de la casa con salsa', price: 2500 + (i % 7) * 150 };
    if (i % 3 === 0) item.extras = [{ name: 'Queso extra', price: 500 }, { name: 'Piña', price: 300 }];
    if (i % 4 === 1) item.portion = { size: 'Grande', type: 'Orden' };
    if (i % 5 === 2) item.observations = 'Sin cebolla, poco picante';
    persons[i % 4].items.push(item);
  }
  return {
    unique: 'A-1024', createdAt: '2026-03-05T19:04:00', status: 'accepted', paymentMethod: 'TARJETA',
    table: { name: 'Terraza 4' }, createdBy: { name: 'Lucía', lastname: 'Pérez' },
    location: {
      name: 'Taquería La Zorvi', legalName: 'Zorvi Alimentos SA de CV', rfc: 'ZAL200101AB1',
      address: { street: 'Av. Juárez 120', suburb: 'Centro', city: 'Guadalajara', state: 'Jalisco', zipCode: '44100' },
      phone: '33 1234 5678'
    },
    persons, subtotal: 28000, totalPrice: 32480
  };
}

module.exports = { sampleOrder };
