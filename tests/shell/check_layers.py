#!/usr/bin/env python3
"""Checks that the folders under src/ include one another without a circle:
every folder may include only folders below it. Prints each circle with the
files that close it and exits 1 when there is one."""

import os
import re
import sys

src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "../../src")
folders = {f for f in os.listdir(src) if os.path.isdir(os.path.join(src, f))}
include = re.compile(r'^\s*#\s*include\s+"([A-Za-z0-9_]+)/', re.M)
edges = {f: {} for f in folders}  # folder -> {included folder: first file}
for folder in folders:
    for root, _, files in os.walk(os.path.join(src, folder)):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp", ".in")):
                continue
            path = os.path.join(root, name)
            with open(path, encoding="utf-8", errors="replace") as f:
                for target in include.findall(f.read()):
                    if target != folder and target in folders:
                        edges[folder].setdefault(target, os.path.relpath(path, src))

# Tarjan's strongly connected components.
index, low, stack, on_stack, circles = {}, {}, [], set(), []


def visit(v):
    index[v] = low[v] = len(index)
    stack.append(v)
    on_stack.add(v)
    for w in sorted(edges[v]):
        if w not in index:
            visit(w)
            low[v] = min(low[v], low[w])
        elif w in on_stack:
            low[v] = min(low[v], index[w])
    if low[v] == index[v]:
        component = []
        while True:
            w = stack.pop()
            on_stack.discard(w)
            component.append(w)
            if w == v:
                break
        if len(component) > 1:
            circles.append(sorted(component))


sys.setrecursionlimit(10000)
for folder in sorted(folders):
    if folder not in index:
        visit(folder)

for circle in circles:
    print("These folders include one another in a circle: " + ", ".join(circle))
    for a in circle:
        for b in sorted(edges[a]):
            if b in circle:
                print(f"  {a} -> {b} ({edges[a][b]})")
sys.exit(1 if circles else 0)
