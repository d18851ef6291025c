#!/bin/sh
# Nightly copy of the invoice database.
set -eu

src=${1:-invoices.db}
dest=/var/backups/invoicer

mkdir -p "$dest"
cp "$src" "$dest/invoices-$(date +%F).db"  # one file per day
find "$dest" -name 'invoices-*.db' -mtime +30 -delete
