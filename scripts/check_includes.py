#!/usr/bin/env python3
"""Checks that every file includes only headers of libraries its target links.

Usage: scripts/check_includes.py BUILD_DIR...

Reads the target map that each configured build writes (BUILD_DIR/kw_targets.txt,
one line per library and program: name, type, source folder, sources, links).
A folder belongs to the library whose sources lie in it, or else to the one of
its nearest parent folder that holds library sources. A file's #include "..."
of a header in a library's folder must name the file's own library or one that
it links, directly or through the libraries it links. A header of no library
(a program's, a test folder's) counts for the file that includes it: its own
includes are checked against the same target. Each library's headers are
checked against that library. Several builds (one with the benchmarks, one with
the fuzz targets) are read together; a target defined in more than one counts
once. Exits 1 and lists each offending include, 2 when no map could be read.
"""

import os
import re
import sys

# Includes across libraries that the tree still has, each waiting for its
# mend (file, header): the check passes over these and fails on any other,
# and on an entry that no longer occurs.
KNOWN = {
    # The sound layer's context refers to the display's window as a field.
    ("audio/context/audio_context.h", "gfx/display/window.h"),
    # The Core's hash tables resolve external references through the I/O
    # library's object directory.
    ("core/object/containers/hash_table.cpp", "core/io/objects/object_directory.h"),
    # The script value pools hold the render context's debug geometry records.
    ("devtools/geometry/debug_geometry_values.h", "render/debug/debug_records.h"),
    # The framework's online manager fills the online layer's records, which
    # the program's layer reads (the framework links no online library).
    ("online/services/loamfast/loamfast_manager.cpp", "online/services/front/init_parameters.h"),
    ("online/services/loamfast/loamfast_settings.cpp", "online/services/front/init_parameters.h"),
    ("online/services/loamfast/local_notifications.h", "online/content/local_notification.h"),
}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
LIBRARY_TYPES = {"STATIC_LIBRARY", "SHARED_LIBRARY", "OBJECT_LIBRARY", "MODULE_LIBRARY", "INTERFACE_LIBRARY"}
LINK_WRAPPER = re.compile(r"^\$<LINK_ONLY:(.*)>$")


def read_maps(build_dirs):
    targets = {}
    for build in build_dirs:
        path = os.path.join(build, "kw_targets.txt")
        try:
            with open(path, encoding="utf-8") as f:
                lines = f.read().splitlines()
        except OSError as e:
            print(f"check_includes: cannot read {path}: {e.strerror} (configure the build first)", file=sys.stderr)
            sys.exit(2)
        for line in lines:
            parts = line.split("|")
            if len(parts) != 5:
                continue
            name, kind, source_dir, sources, links = parts
            files = []
            for s in filter(None, sources.split(";")):
                if "$<" in s:
                    continue
                files.append(os.path.normpath(os.path.join(source_dir, s)))
            deps = []
            for link in filter(None, links.split(";")):
                m = LINK_WRAPPER.match(link)
                deps.append(m.group(1) if m else link)
            entry = targets.setdefault(name, {"type": kind, "sources": set(), "links": set()})
            entry["sources"].update(files)
            entry["links"].update(deps)
    return targets


def closure(targets, name, memo):
    if name in memo:
        return memo[name]
    memo[name] = {name}
    seen = {name}
    stack = [name]
    while stack:
        for dep in targets.get(stack.pop(), {}).get("links", ()):
            if dep in targets and dep not in seen:
                seen.add(dep)
                stack.append(dep)
    memo[name] = seen
    return seen


def main(argv):
    if len(argv) < 2:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    root = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    targets = read_maps(argv[1:])

    # The folders of each library: those holding its sources.
    folder_owner = {}
    shared = {}
    for name, t in targets.items():
        if t["type"] not in LIBRARY_TYPES:
            continue
        for s in t["sources"]:
            if not s.startswith(root + os.sep) or not s.endswith((".cpp", ".cc", ".c")):
                continue
            d = os.path.dirname(s)
            owner = folder_owner.setdefault(d, name)
            if owner != name:
                shared.setdefault(d, {owner}).add(name)

    def owner_of(path):
        d = os.path.dirname(path)
        while d.startswith(root + os.sep) or d == root:
            if d in folder_owner:
                return folder_owner[d]
            if d == root:
                break
            d = os.path.dirname(d)
        return None

    def resolve(including, inc):
        for base in (os.path.dirname(including), root):
            p = os.path.normpath(os.path.join(base, inc))
            if os.path.isfile(p):
                return p
        return None

    include_cache = {}

    def includes_of(path):
        if path not in include_cache:
            try:
                with open(path, encoding="utf-8", errors="replace") as f:
                    text = f.read()
            except OSError:
                text = ""
            include_cache[path] = [r for r in (resolve(path, i) for i in INCLUDE.findall(text)) if r]
        return include_cache[path]

    # A header in a library's folder that none of the library's sources
    # reaches (a test folder's header beside its support library) is no
    # header of that library: it counts for the files that include it.
    reached = {}

    def reach(lib):
        if lib not in reached:
            found = set()
            queue = [s for s in targets[lib]["sources"] if os.path.isfile(s)]
            while queue:
                f = queue.pop()
                for h in includes_of(f):
                    if h not in found:
                        found.add(h)
                        queue.append(h)
            reached[lib] = found
        return reached[lib]

    def library_of(path):
        lib = owner_of(path)
        return lib if lib is not None and path in reach(lib) else None

    memo = {}
    problems = set()

    def check(target, files):
        allowed = closure(targets, target, memo)
        seen = set()
        queue = list(files)
        while queue:
            f = queue.pop()
            if f in seen:
                continue
            seen.add(f)
            for h in includes_of(f):
                lib = library_of(h)
                if lib is None:
                    if h not in seen:
                        queue.append(h)
                elif lib not in allowed:
                    problems.add((os.path.relpath(f, root), os.path.relpath(h, root), lib, target))

    for name, t in sorted(targets.items()):
        files = [s for s in t["sources"] if s.startswith(root + os.sep) and os.path.isfile(s)]
        if files:
            check(name, files)

    # Each library's headers, against that library.
    headers = {}
    for d, dirs, names in os.walk(root):
        dirs[:] = [x for x in dirs if not x.startswith(".") and not (d == root and x == "build")]
        for n in names:
            if n.endswith((".h", ".hpp", ".inl")):
                h = os.path.join(d, n)
                lib = library_of(h)
                if lib is not None:
                    headers.setdefault(lib, []).append(h)
    for lib, files in sorted(headers.items()):
        check(lib, files)

    failed = False
    for d, libs in sorted(shared.items()):
        print(f"{os.path.relpath(d, root)}/: sources of {', '.join(sorted(libs))} (a folder is one library's)")
        failed = True
    for f, h, lib, target in sorted(problems):
        if (f, h) not in KNOWN:
            print(f"{f}: includes {h} of {lib}, which {target} does not link")
            failed = True
    for f, h in sorted(set(KNOWN) - {(f, h) for f, h, _, _ in problems}):
        print(f"{f}: no longer includes {h} across libraries: take it off KNOWN in scripts/check_includes.py")
        failed = True
    sys.stdout.flush()
    if failed:
        print("check_includes: a file includes a header of a library its target does not link", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
