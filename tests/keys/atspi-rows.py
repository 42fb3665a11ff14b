#!/usr/bin/python3
"""Prints, one line each, what a screen reader hears of the rows of a list of a running
program, through AT-SPI as a screen reader asks: the name of each row's first cell.

Usage: atspi-rows.py PID LIST-NAME"""
import sys

import pyatspi


def find(node, name, depth=0):
    if node is None or depth > 40:
        return None
    if node.name == name and node.getRoleName() in ("table", "tree table", "list", "tree"):
        return node
    for child in node:
        found = find(child, name, depth + 1)
        if found is not None:
            return found
    return None


def dump(node, depth=0):
    if node is None or depth > 8:
        return
    print("  " * depth + "%s %r" % (node.getRoleName(), node.name), file=sys.stderr)
    for child in node:
        dump(child, depth + 1)


def main():
    pid, name = int(sys.argv[1]), sys.argv[2]
    for application in pyatspi.Registry.getDesktop(0):
        if application is None or application.get_process_id() != pid:
            continue
        found = find(application, name)
        if found is None:
            continue
        table = found.queryTable()
        for row in range(table.nRows):
            print(table.getAccessibleAt(row, 0).name)
        return 0
    print("no list named %r in process %d" % (name, pid), file=sys.stderr)
    for application in pyatspi.Registry.getDesktop(0):
        if application is not None and application.get_process_id() == pid:
            dump(application)
    return 1


sys.exit(main())
