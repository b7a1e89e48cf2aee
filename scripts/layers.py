#!/usr/bin/env python3
"""The layer check: the folders and what each builds on are in layers.txt.

Includes. Every C++ file of a folder named in layers.txt is read the way the
compiler reads it (spliced lines joined, comments dropped, raw strings
emptied, "%:" read as "#"), and so is every file of the tree one of them
includes, whatever its ending. An #include, #include_next or #import fails
when
- it names no file but a macro (the check reads written names only),
- it leads to a folder its own folder does not build on, or to a folder of
  the tree that is not in layers.txt (resources/ excepted),
- it names a file of another folder that is not a public header (*.h
  without the _internal suffix),
- a public header, or a file one includes, names its own folder's
  *_internal.h,
- it names a system header from above platform/, or from a public platform
  header, other than the C++ standard library without <cerrno> and <csignal>
  (errors and signals are the platform's),
- from program code, it names the test-only platform/testing*.h.
Every directive counts, inside a guarded block too.

CMake. A target_link_libraries in CMakeLists.txt or *.cmake of the root or
a folder of layers.txt fails when a library it names (written, or through a
variable set() gives) belongs to a folder the target's folder does not build
on. A target belongs to the folder X of bl_X, or to the folder whose CMake
file adds it.

Usage: scripts/layers.py [root]   (the root defaults to this checkout)
"""
import bisect
import os
import re
import sys

STANDARD = set("""algorithm any array atomic barrier bit bitset cassert ccomplex cctype cfenv cfloat charconv chrono
  cinttypes ciso646 climits clocale cmath codecvt compare complex concepts condition_variable coroutine cstdarg
  cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype deque exception execution expected filesystem
  format forward_list fstream functional future initializer_list iomanip ios iosfwd iostream istream iterator
  latch limits list locale map memory memory_resource mutex new numbers numeric optional ostream queue random
  ranges ratio regex scoped_allocator semaphore set shared_mutex source_location span sstream stack stdexcept
  stop_token streambuf string string_view syncstream system_error thread tuple type_traits typeindex typeinfo
  unordered_map unordered_set utility valarray variant vector version""".split())  # no cerrno, no csignal
SOURCES = (".h", ".hh", ".hpp", ".hxx", ".c", ".cc", ".cpp", ".cxx")
# Folders of the tree the program may include from without building on them.
DATA = {"resources"}

root = os.path.realpath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
os.chdir(root)
problems = []


def fail(where, text):
    if f"{where}: {text}" not in problems:
        problems.append(f"{where}: {text}")


# ---- the edge table and what each folder reaches through it
below = {"platform": []}
for line in open("layers.txt"):
    m = re.match(r"^([a-z_]+):(.*)$", line)
    if m:
        below[m.group(1)] = m.group(2).split()


def reach_of(folder, seen=()):
    out = set()
    for d in below.get(folder, []):
        if d not in seen:
            out |= {d} | reach_of(d, seen + (folder,))
    return out


reach = {f: reach_of(f) for f in below}


def builds_on(a, b):
    return a == b or b in reach[a]


def folder_of(path):
    return path.split("/", 1)[0] if "/" in path else ""


# ---- reading a file as the preprocessor sees it
TOKEN = re.compile(r"""(?P<block>/\*.*?(?:\*/|\Z))|(?P<line>//[^\n]*)"""
                   r"""|(?P<raw>(?:u8|u|U|L)?R"(?P<delim>[^()\\ \n]{0,16})\(.*?(?:\)(?P=delim)"|\Z))"""
                   r"""|(?P<text>(?:u8|u|U|L)?(?:"(?:\\.|[^"\\\n])*"?|'(?:\\.|[^'\\\n])*'?))"""
                   r"""|(?P<number>\.?[0-9](?:[eEpP][+-]|'[0-9A-Za-z_]|[0-9A-Za-z_.])*)"""
                   r"""|(?P<word>[A-Za-z_][A-Za-z0-9_]*)|(?P<end>\n)|(?P<blank>[ \t\f\v\r]+)|.""", re.S)


def logical_lines(text):
    """The file's lines as the preprocessor reads them: (line number of the
    first token, text), with spliced lines joined, comments made blanks and
    raw strings emptied (other literals keep their text: an include's name
    is one)."""
    starts, parts, at = [], [], 0
    for physical in text.split("\n"):
        starts.append(at)
        if physical.endswith("\\"):
            parts.append(physical[:-1])
            at += len(physical) - 1
        else:
            parts.append(physical + "\n")
            at += len(physical) + 1
    spliced = "".join(parts)
    out, cur, first = [], [], None
    for m in TOKEN.finditer(spliced):
        kind = m.lastgroup
        if kind == "end":
            if first is not None:
                out.append((bisect.bisect_right(starts, first), "".join(cur)))
            cur, first = [], None
            continue
        if kind in ("block", "line"):
            cur.append(" ")
            continue
        if first is None and kind != "blank":
            first = m.start()
        cur.append('""' if kind == "raw" else m.group(0))
    if first is not None:
        out.append((bisect.bisect_right(starts, first), "".join(cur)))
    return out


DIRECTIVE = re.compile(r"^\s*(?:#|%:)\s*(include_next|include|import)\b(.*)$")
WRITTEN = re.compile(r'^\s*(?:"([^"]*)"|<([^>]*)>)\s*$')


def includes(path):
    """(line, directive, '"' or '<' or None for a macro, name) of each include."""
    try:
        text = open(path, encoding="utf-8", errors="replace").read()
    except OSError:
        return
    for num, line in logical_lines(text):
        m = DIRECTIVE.match(line)
        if not m:
            continue
        w = WRITTEN.match(m.group(2))
        if not w:
            yield num, m.group(1), None, m.group(2).strip()
        elif w.group(1) is not None:
            yield num, m.group(1), '"', w.group(1)
        else:
            yield num, m.group(1), "<", w.group(2)


def resolve(path, kind, name):
    """The tree file an include leads to, relative to the root, or None for a
    system header (the build's only include path of ours is the root)."""
    tries = ([os.path.join(os.path.dirname(path), name)] if kind == '"' else []) + [name]
    for t in tries:
        if os.path.isfile(t):
            real = os.path.relpath(os.path.realpath(t), root)
            return None if real.startswith("..") else real
    return None


def public(path):
    return path.endswith(".h") and not path.endswith("_internal.h")


# ---- every include, from every source of the folders, and every file they include
queue = []
for folder in sorted(below):
    for dirpath, dirnames, files in os.walk(folder):
        dirnames.sort()
        for f in sorted(files):
            if f.endswith(SOURCES):
                p = os.path.join(dirpath, f)
                queue.append((p, folder, public(p)))
seen = set()
while queue:
    path, folder, in_public = queue.pop()
    if (path, folder, in_public) in seen:
        continue
    seen.add((path, folder, in_public))
    for num, directive, kind, name in includes(path):
        where = f"{path}:{num}: {folder}/ includes {name}"
        if kind is None:
            fail(where, f"an #{directive} through a macro: the check reads written names only")
            continue
        target = resolve(path, kind, name)
        if target is None:
            allowed = name in STANDARD
            if folder != "platform" and not allowed:
                fail(where, "a system header outside platform/")
            elif folder == "platform" and in_public and not allowed:
                fail(where, "a system header in a public platform header: the folders above see it")
            continue
        to = folder_of(target)
        if to in DATA:
            queue.append((target, folder, in_public))
            continue
        if to not in below:
            fail(where, f"{to}/ is not a folder of layers.txt" if to else "a file at the root of the tree")
            continue
        if not builds_on(folder, to):
            fail(where, f"{folder}/ does not build on {to}/")
        elif to != folder and not public(target):
            fail(where, "another folder's private header" if target.endswith("_internal.h")
                 else "a file of another folder that is not its public header")
        elif to == folder and in_public and target.endswith("_internal.h"):
            fail(where, "a public header includes its folder's private header")
        if target.startswith("platform/testing") and not path.startswith("platform/testing"):
            fail(where, "program code includes the test-only platform/testing.h")
        if to == folder and not (in_public and target.endswith("_internal.h")):
            # Read as part of its includer too: a file of another ending is
            # checked only there, and a public header's includes are public.
            queue.append((target, folder, in_public or public(target)))


# ---- CMake links
def cmake_commands(path):
    """(command, [(line, argument)]) of a CMake file; quoted and bracket
    arguments keep their text, comments are dropped."""
    text = open(path, encoding="utf-8", errors="replace").read()
    tok = re.compile(r'#\[(=*)\[.*?\]\1\]|#[^\n]*|\[(=*)\[(.*?)\]\2\]|"((?:\\.|[^"\\])*)"|\(|\)|\n|[^\s()#"]+',
                     re.S)
    out, cmd, args, depth, line = [], None, [], 0, 1
    last_word = None
    for m in tok.finditer(text):
        t = m.group(0)
        here = line
        line += t.count("\n")
        if t.startswith("#"):
            continue
        if t == "\n":
            continue
        if cmd is None:
            if t == "(" and last_word:
                cmd, args, depth = last_word.lower(), [], 1
            else:
                last_word = t if re.match(r"^[A-Za-z_][A-Za-z0-9_]*$", t) else None
            continue
        if t == "(":
            depth += 1
        elif t == ")":
            depth -= 1
            if depth == 0:
                out.append((cmd, args))
                cmd, last_word = None, None
                continue
        else:
            value = m.group(3) if m.group(3) is not None else m.group(4) if m.group(4) is not None else t
            args.append((here, value))
    return out


cmake_files = ["CMakeLists.txt"] if os.path.isfile("CMakeLists.txt") else []
for folder in sorted(below):
    for dirpath, dirnames, files in os.walk(folder):
        dirnames.sort()
        cmake_files += [os.path.join(dirpath, f) for f in sorted(files)
                        if f == "CMakeLists.txt" or f.endswith(".cmake")]
parsed = {p: cmake_commands(p) for p in cmake_files}
variables, owner = {}, {f"bl_{f}": f for f in below}
for p, commands in parsed.items():
    for cmd, args in commands:
        if cmd == "set" and args:
            variables[args[0][1]] = [a for _, a in args[1:] if a not in ("PARENT_SCOPE", "CACHE")]
        if cmd in ("add_library", "add_executable") and args and folder_of(p) in below:
            owner.setdefault(args[0][1], folder_of(p))


def expand(value, depth=0):
    m = re.fullmatch(r"\$\{([A-Za-z0-9_]+)\}", value)
    if not m:
        return [value]
    if depth > 8 or m.group(1) not in variables:
        return []
    return [x for v in variables[m.group(1)] for x in expand(v, depth + 1)]


for p, commands in parsed.items():
    for cmd, args in commands:
        if cmd != "target_link_libraries" or not args:
            continue
        targets = expand(args[0][1])
        for num, arg in args[1:]:
            for lib in expand(arg):
                for target in targets:
                    a, b = owner.get(target), owner.get(lib)
                    if a and b and not builds_on(a, b):
                        fail(f"{p}:{num}: {target} links {lib}", f"{a}/ does not build on {b}/")

if problems:
    print("\n".join(problems), file=sys.stderr)
    print("Layer check failed; the folders and what each builds on are in layers.txt", file=sys.stderr)
    sys.exit(1)
print("Layer check passed")
