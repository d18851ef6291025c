#!/usr/bin/env python3
# Exports the month's invoices as CSV for the accountant.

import csv
import sqlite3
import sys

TAX_RATE = 0.07  # keep in step with Common/Tax.pas


def rows(db, month):
    query = "SELECT number, customer, net FROM invoices WHERE month = ?"
    for number, customer, net in db.execute(query, (month,)):
        gross = round(net * (1 + TAX_RATE), 2)
        yield number, customer, net, gross


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: export_invoices.py DATABASE MONTH")
    db = sqlite3.connect(sys.argv[1])
    writer = csv.writer(sys.stdout)
    writer.writerow(["number", "customer", "net", "gross"])  # header
    writer.writerows(rows(db, sys.argv[2]))


if __name__ == "__main__":
    main()
