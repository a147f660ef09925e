#!/usr/bin/env python3
"""The program's folders and what they depend on, read from the sources.

Two graphs, one node a folder of the program (app, ui, download, install,
telemetry, platform and their subfolders):
  includes  a file of folder A has #include "B/..." (a header of folder B);
  links     a CMake library or program made in folder A links a library made in
            folder B.
Tests and tools are left out: they may reach anything.

Printed from the top floor down: each folder with the folders it depends on and
how many includes or links make each arrow. --dot prints the include graph for
Graphviz instead.

--check exits 1, naming the files, when
  - a folder includes or links a folder that DEPS (at the top of the tree)
    does not allow it, or a folder of the program has no entry in DEPS,
  - a file outside a folder that DEPS gives one public header ("folder
    [header]: ...") includes any other header of that folder,
  - a folder other than app/ includes a header of app/ or links an app/ library,
  - two folders depend on each other (directly or round a longer circle), or
  - platform/ depends on any other folder.
"""
import argparse
import collections
import os
import re
import sys

ROOTS = ("app", "ui", "download", "install", "telemetry", "platform")
TOP, BOTTOM = "app", "platform"
SOURCE_ENDINGS = (".h", ".hpp", ".c", ".cpp")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
ADD_TARGET = re.compile(r"add_(?:library|executable)\(\s*([A-Za-z0-9_]+)")
LINKS = re.compile(r"target_link_libraries\(\s*([A-Za-z0-9_]+)([^)]*)\)", re.S)


def program_files(root):
    for top in ROOTS:
        for folder, _, names in os.walk(os.path.join(root, top)):
            for name in sorted(names):
                yield os.path.relpath(os.path.join(folder, name), root)


def includes_across(root):
    """(file, line number, its folder, the header) for each include of another folder's header."""
    for path in program_files(root):
        if not path.endswith(SOURCE_ENDINGS):
            continue
        source = os.path.dirname(path)
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                included = match.group(1)
                # Only headers named from the top of the tree are edges; a
                # header beside the file, or a generated one, is not.
                if included.split("/", 1)[0] not in ROOTS or "/" not in included:
                    continue
                if os.path.dirname(included) != source:
                    yield path, number, source, included


def include_edges(root):
    """(from folder, to folder) -> ["file:line", ...]"""
    edges = collections.defaultdict(list)
    for path, number, source, included in includes_across(root):
        edges[(source, os.path.dirname(included))].append(f"{path}:{number}")
    return edges


def behind_faces(root, faces):
    """Includes from outside a folder of one public header of another of its headers."""
    found = []
    for path, number, _, included in includes_across(root):
        folder, header = os.path.split(included)
        if folder in faces and header != faces[folder]:
            found.append(f"includes: {path}:{number} includes {included}, but outside {folder}/ "
                         f"only {folder}/{faces[folder]} may be included")
    return found


def link_edges(root):
    made_in = {}
    links = []
    for path in program_files(root):
        if os.path.basename(path) != "CMakeLists.txt":
            continue
        folder = os.path.dirname(path)
        with open(os.path.join(root, path), encoding="utf-8") as f:
            text = re.sub(r"#[^\n]*", "", f.read())
        for name in ADD_TARGET.findall(text):
            made_in[name] = folder
        for name, rest in LINKS.findall(text):
            links.extend((name, other, path) for other in rest.split())
    edges = collections.defaultdict(list)
    for name, other, path in links:
        source, target = made_in.get(name), made_in.get(other)
        if source and target and source != target:
            edges[(source, target)].append(f"{path}: {name} -> {other}")
    return edges


FOLDER_ENTRY = re.compile(r"^([A-Za-z0-9_/]+?)/?(?:\s*\[([A-Za-z0-9_.]+)\])?$")


def read_allowed(path):
    """DEPS: folder -> the set of folders it may depend on, and folder -> its one public header."""
    allowed, faces = {}, {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            entry, sep, rest = line.partition(":")
            match = FOLDER_ENTRY.match(entry.strip())
            if not sep or not match:
                raise ValueError(f"{path}:{number}: expected 'folder: folders...' or 'folder [header]: folders...'")
            folder, face = match.groups()
            allowed[folder] = {t.rstrip("/") for t in rest.split()}
            if face:
                faces[folder] = face
    return allowed, faces


def undeclared(name, edges, allowed, folders):
    found = []
    for folder in sorted(folders - set(allowed)):
        found.append(f"{name}: {folder}/ has no entry in DEPS")
    for (source, target), places in sorted(edges.items()):
        if source in allowed and target not in allowed[source]:
            found.append(f"{name}: {source}/ depends on {target}/, which DEPS does not allow: {places[0]}")
    return found


def program_folders(root):
    folders = set()
    for path in program_files(root):
        # A folder with only a CMakeLists.txt groups others (telemetry/).
        if path.endswith(SOURCE_ENDINGS):
            folders.add(os.path.dirname(path))
    return folders


def top_of(folder):
    return folder.split("/", 1)[0]


def circles(edges):
    """Every folder that lies on a circle, with one circle through it."""
    graph = collections.defaultdict(set)
    for source, target in edges:
        graph[source].add(target)
    found = {}
    for start in sorted(graph):
        stack = [(start, [start])]
        seen = set()
        while stack:
            node, trail = stack.pop()
            for nxt in sorted(graph[node]):
                if nxt == start:
                    found.setdefault(start, trail + [start])
                elif nxt not in seen:
                    seen.add(nxt)
                    stack.append((nxt, trail + [nxt]))
    return found


def floors(edges, nodes):
    """Floor 0 depends on nothing; every other folder one above its highest dependency."""
    graph = collections.defaultdict(set)
    for source, target in edges:
        graph[source].add(target)
    floor = {}

    def height(node, trail):
        if node in floor:
            return floor[node]
        if node in trail:  # on a circle: counted once, the check says so
            return 0
        below = [height(n, trail | {node}) for n in graph[node]]
        floor[node] = 1 + max(below) if below else 0
        return floor[node]

    for node in nodes:
        height(node, frozenset())
    return floor


def problems(name, edges):
    found = []
    for (source, target), places in sorted(edges.items()):
        if top_of(target) == TOP and top_of(source) != TOP:
            found.append(f"{name}: {source}/ depends on {target}/, which is above it: {places[0]}")
        if top_of(source) == BOTTOM and top_of(target) != BOTTOM:
            found.append(f"{name}: {source}/ depends on {target}/, but platform/ is the bottom: {places[0]}")
    unique = {}
    for circle in circles(edges).values():
        ring = circle[:-1]
        first = ring.index(min(ring))
        ring = ring[first:] + ring[:first]
        unique[tuple(ring)] = ring + [ring[0]]
    for circle in unique.values():
        steps = [f"{a}/ -> {b}/ ({edges[(a, b)][0]})" for a, b in zip(circle, circle[1:])]
        found.append(f"{name}: a circle: " + ", ".join(steps))
    return sorted(set(found))


def print_graph(name, edges):
    nodes = sorted({n for edge in edges for n in edge})
    floor = floors(edges, nodes)
    print(f"{name} (floor: folder -> what it depends on, with the number of {name}):")
    for node in sorted(nodes, key=lambda n: (-floor[n], n)):
        targets = sorted((t for s, t in edges if s == node), key=lambda t: (-floor[t], t))
        arrows = ", ".join(f"{t}/ ({len(edges[(node, t)])})" for t in targets) or "nothing"
        print(f"  {floor[node]}  {node}/ -> {arrows}")


def print_dot(edges):
    print("digraph includes {\n  rankdir=TB;")
    for (source, target), places in sorted(edges.items()):
        print(f'  "{source}" -> "{target}" [label="{len(places)}"];')
    print("}")


def main():
    parser = argparse.ArgumentParser(description="The program's folders and their dependencies.")
    parser.add_argument("--check", action="store_true", help="exit 1 on an arrow that runs back up")
    parser.add_argument("--dot", action="store_true", help="print the include graph for Graphviz")
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    args = parser.parse_args()
    includes, links = include_edges(args.root), link_edges(args.root)
    if args.dot:
        print_dot(includes)
        return 0
    print_graph("includes", includes)
    print_graph("links", links)
    if not args.check:
        return 0
    try:
        allowed, faces = read_allowed(os.path.join(args.root, "DEPS"))
    except (OSError, ValueError) as error:
        print(f"include-graph: DEPS: {error}")
        return 1
    folders = program_folders(args.root)
    found = problems("includes", includes) + problems("links", links)
    found += undeclared("includes", includes, allowed, folders) + undeclared("links", links, allowed, folders)
    found += behind_faces(args.root, faces)
    for line in found:
        print("include-graph: " + line)
    if not found:
        print("include-graph: every arrow is one DEPS allows and runs down: no folder depends on one above it, no circle,"
              " no header included from behind its folder's public one")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
