/* The read-only invoice page of the customer portal. */

const TAX_RATE = 0.07;

function formatMoney(value) {
  return value.toFixed(2) + " EUR";
}

// One table row per invoice line.
function lineRow(line) {
  const row = document.createElement("tr");
  for (const cell of [line.title, line.quantity, formatMoney(line.net)]) {
    const td = document.createElement("td");
    td.textContent = cell;
    row.appendChild(td);
  }
  return row;
}

export function showInvoice(table, invoice) {
  let net = 0;
  for (const line of invoice.lines) {
    table.appendChild(lineRow(line));
    net += line.net;
  }
  table.dataset.gross = formatMoney(net * (1 + TAX_RATE)); // shown in the footer
}
