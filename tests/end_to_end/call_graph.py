#!/usr/bin/env python3
"""No calls back up: which object file of the program's library calls which
(from the symbols each one defines and the ones it leaves undefined), and
no cycle in that graph.

usage: call_graph.py NM LIBRARY
Prints the number of edges; exits 1 naming a cycle when there is one.
"""
import collections
import subprocess
import sys


def symbols(nm, library, flag):
    """{object file: [symbol]} as nm lists them with `flag`."""
    listed = subprocess.run([nm, flag, library], capture_output=True, text=True, check=True).stdout
    by_object, current = collections.defaultdict(list), None
    for line in listed.splitlines():
        if line.endswith(":"):
            current = line[:-1]
        elif line.split() and current is not None:
            by_object[current].append(line.split()[-1])
    return by_object


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    nm, library = sys.argv[1:]
    defined = {}
    for obj, names in symbols(nm, library, "--defined-only").items():
        for name in names:
            defined.setdefault(name, obj)
    edges = collections.defaultdict(set)
    for obj, names in symbols(nm, library, "-u").items():
        for name in names:
            if defined.get(name) not in (None, obj):
                edges[obj].add(defined[name])
    state = {}

    def cycle_from(node, path):
        state[node] = "open"
        path.append(node)
        for callee in sorted(edges[node]):
            if state.get(callee) == "open":
                return path[path.index(callee):] + [callee]
            if callee not in state:
                found = cycle_from(callee, path)
                if found:
                    return found
        path.pop()
        state[node] = "done"
        return None

    for node in sorted(edges):
        if node not in state:
            found = cycle_from(node, [])
            if found:
                print("a call back up: " + " -> ".join(found))
                return 1
    print("%d object files, %d calls between them, no cycle" %
          (len(set(edges) | {callee for callees in edges.values() for callee in callees}),
           sum(len(callees) for callees in edges.values())))
    return 0


if __name__ == "__main__":
    sys.exit(main())
