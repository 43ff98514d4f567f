#!/usr/bin/env python3
"""The deterministic figures of docs/PERFORMANCE.md, which no noise on the machine moves.

1. Instructions per call through the DLL: korvan-steps (under Wine) single-steps one call
   of each export, with the kernels that the DLL chose, over small regions, whole screens
   and a call refused at its last anchor check; the counts stand beside their goals. The
   same program steps the core with the MMX and SSE2 sets forced, which checks the method
   against callgrind's counts of the same calls (2).
2. Instructions per call of the core: korvan-counts (a native 32-bit Linux build of the core) calls each
   operation with each instruction set forced, under callgrind, which counts the
   instructions of the counted calls alone. valgrind's 32-bit x86 has no AVX: a set that
   valgrind cannot run is reported as not counted.
3. Cycles per 32 bytes of every inner loop of the kernels in the library as the DLL is
   built: the kernel functions of the Windows build's core are disassembled, every
   innermost loop that does vector arithmetic is handed to llvm-mca, and its cycles per
   iteration are scaled by the bytes that one iteration stores.

Usage: bench-counts.py STEPS_PROGRAM COUNTS_PROGRAM CORE_LIBRARY OUT_FOLDER [MCPU]
"""
import collections
import os
import re
import subprocess
import sys
import tempfile

OPERATIONS = ["inc", "dec", "neg", "add", "sub", "mix", "abc", "msk"]
KERNELS = ["Inc", "Dec", "Neg", "Add", "Sub", "Mix", "Abc", "Msk"]
SETS = ["mmx", "sse2", "avx2"]
CASES = ["8x8", "32x32", "320x240"]
CALLS = 10
STEP_CASES = ["8x8", "32x32", "8x1", "320x240", "refused"]

# The goals in instructions per call of the kernels that the DLL chose: an 8x8 region, and
# a call refused at its last anchor check.
GOALS = {
    "8x8": {"inc": 250, "dec": 250, "neg": 180, "add": 280, "sub": 280, "mix": 330, "msk": 350, "abc": 380},
    "refused": {"inc": 90, "dec": 90, "neg": 60, "add": 100, "sub": 100, "mix": 110, "abc": 150, "msk": 150},
}


def stepped_counts(program, folder):
    """korvan-steps' rows: {(counted, kernels, case, operation): instructions}, where
    counted is "export" or "core"."""
    out = os.path.join(folder, "steps.csv")
    run = subprocess.run(["wine", program, out], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if run.returncode != 0:
        sys.exit("korvan-steps failed: " + run.stderr.strip())
    counts = {}
    with open(out) as f:
        next(f)
        for line in f:
            counted, kernels, case, operation, n, _ = line.strip().split(",")
            counts[counted, kernels, case, operation] = int(n)
    return counts


def stepped_table(steps):
    """The table of the DLL's counts, each goal beside its count, as lines."""
    kernels = sorted({k for c, k, _, _ in steps if c == "export"})
    lines = ["| Kernels | Case | " + " | ".join(OPERATIONS) + " |", "|---|---|" + "---|" * len(OPERATIONS)]
    for kernel_set in kernels:
        for case in STEP_CASES:
            cells = []
            for operation in OPERATIONS:
                n = steps.get(("export", kernel_set, case, operation))
                goal = GOALS.get(case, {}).get(operation)
                cell = "-" if n is None else str(n)
                if n is not None and goal is not None:
                    cell += " (<= %d %s)" % (goal, "met" if n <= goal else "not met")
                cells.append(cell)
            lines.append("| %s | %s | %s |" % (kernel_set.upper(), case, " | ".join(cells)))
    return lines


def method_check(steps, counts):
    """The stepped counts of the core against callgrind's, case by case: the largest
    difference and the lines of a table."""
    lines, largest = [], 0
    for kernel_set, case, operation, n in counts:
        stepped = steps.get(("core", kernel_set, case, operation))
        if n is None or stepped is None:
            continue
        difference = stepped - round(n)
        largest = max(largest, abs(difference))
        lines.append((kernel_set, case, operation, stepped, round(n), difference))
    return largest, lines


def instructions_per_call(program, operation, kernel_set, case, folder):
    """The instructions of one call, or None if valgrind cannot run the set."""
    out = os.path.join(folder, "callgrind.out")
    run = subprocess.run(
        ["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out, "--toggle-collect=*countedCalls*",
         program, operation, kernel_set, case, str(CALLS)],
        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if run.returncode != 0:
        return None
    with open(out) as f:
        for line in f:
            if line.startswith("totals:") or line.startswith("summary:"):
                return int(line.split()[1]) / CALLS
    return None


def count_instructions(program, folder):
    rows = []
    for kernel_set in SETS:
        for case in CASES:
            for operation in OPERATIONS:
                rows.append((kernel_set, case, operation,
                             instructions_per_call(program, operation, kernel_set, case, folder)))
    return rows


LINE = re.compile(r"^\s*([0-9a-f]+):\s+(\S+)\s*(.*)$")
FUNCTION = re.compile(r"^[0-9a-f]+ <(.*)>:$")
KERNEL_FUNCTION = re.compile(r"korvan::(mmx|sse2|avx2)_target::(\w+)<(?:\(korvan::\w+::Stores\)(\d), )?korvan::\w+::(\w+),")


def functions(library):
    """Every kernel function of the library: (set, driver, stores, kernel, instructions)."""
    text = subprocess.run(["i686-w64-mingw32-objdump", "-d", "-C", "--no-show-raw-insn", library],
                          check=True, stdout=subprocess.PIPE, text=True).stdout
    found, current = [], None
    for line in text.splitlines():
        head = FUNCTION.match(line)
        if head:
            kernel = KERNEL_FUNCTION.search(head.group(1))
            current = None
            if kernel and kernel.group(4) in KERNELS:
                current = (kernel.group(1), kernel.group(2), kernel.group(3), kernel.group(4), [])
                found.append(current)
            continue
        body = LINE.match(line)
        if current is not None and body:
            operands = re.sub(r"\s+<.*>$", "", body.group(3)).strip()
            current[4].append((int(body.group(1), 16), body.group(2), operands))
    return found


def store_bytes(mnemonic, operands):
    """The bytes that an instruction stores to memory other than the stack, or 0."""
    parts = re.split(r",(?![^(]*\))", operands)
    if len(parts) != 2 or "(" not in parts[1] or not parts[0].startswith("%") or "mov" not in mnemonic:
        return 0
    if re.search(r"\(%(esp|ebp)", parts[1]):
        return 0
    if mnemonic.endswith("movq") or mnemonic == "movntq":
        return 8
    if mnemonic.endswith("movd"):
        return 4
    return {"%y": 32, "%x": 16, "%m": 8}.get(parts[0][:2], 0)


def is_branch(mnemonic):
    return mnemonic.startswith("j")


def inner_loops(instructions):
    """The innermost loops: the instructions from a backward branch's target to the branch,
    where no other backward branch lies between."""
    address = [i[0] for i in instructions]
    loops = []
    for end, (at, mnemonic, operands) in enumerate(instructions):
        if not is_branch(mnemonic):
            continue
        target = int(operands.split()[0], 16) if re.match(r"^[0-9a-f]+$", operands.split()[0]) else None
        if target is None or target > at or target not in address:
            continue
        loops.append((address.index(target), end))
    return [(s, e) for s, e in loops if not any(s <= s2 and e2 <= e and (s2, e2) != (s, e) for s2, e2 in loops)]


def vector_arithmetic(instructions):
    return any(re.search(r"%[xy]?mm", ops) and not m.startswith(("mov", "vmov", "lea", "j", "nop"))
               for _, m, ops in instructions)


def mca_cycles(body, mcpu, folder):
    """Cycles per iteration of a loop body, by llvm-mca in its steady state."""
    lines = [".Lloop:"]
    for _, mnemonic, operands in body[:-1]:
        if is_branch(mnemonic):
            return None  # a loop with branches inside is not one block
        lines.append("\t%s %s" % (mnemonic, operands))
    lines.append("\t%s .Lloop" % body[-1][1])
    source = os.path.join(folder, "loop.s")
    with open(source, "w") as f:
        f.write("\n".join(lines) + "\n")
    iterations = 1000
    run = subprocess.run(["llvm-mca", "-mtriple=i686-unknown-linux-gnu", "-mcpu=" + mcpu,
                          "-iterations=%d" % iterations, source],
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    total = re.search(r"Total Cycles:\s+(\d+)", run.stdout)
    return int(total.group(1)) / iterations if total else None


def loop_cycles(library, mcpu, folder):
    rows = []
    for kernel_set, driver, stores, kernel, instructions in functions(library):
        for start, end in inner_loops(instructions):
            body = instructions[start:end + 1]
            stored = sum(store_bytes(m, ops) for _, m, ops in body)
            if stored == 0 or not vector_arithmetic(body):
                continue  # copies of the pattern, not a kernel's loop
            cycles = mca_cycles(body, mcpu, folder)
            kind = driver + ({"0": " aligned", "1": " streaming"}.get(stores, "") if stores else "")
            rows.append((kernel_set, OPERATIONS[KERNELS.index(kernel)], kind, "%x" % body[0][0], len(body), stored,
                         cycles))
    return rows


def main():
    if len(sys.argv) not in (5, 6):
        sys.exit(__doc__)
    steps_program, program, library, out = sys.argv[1:5]
    mcpu = sys.argv[5] if len(sys.argv) == 6 else "znver3"
    os.makedirs(out, exist_ok=True)
    with tempfile.TemporaryDirectory() as folder:
        steps = stepped_counts(steps_program, folder)
        counts = count_instructions(program, folder)
        loops = loop_cycles(library, mcpu, folder)

    with open(os.path.join(out, "steps.csv"), "w") as f:
        f.write("counted,kernels,case,operation,instructions,goal\n")
        for (counted, kernel_set, case, operation), n in sorted(steps.items()):
            goal = GOALS.get(case, {}).get(operation) if counted == "export" else None
            f.write("%s,%s,%s,%s,%d,%s\n" % (counted, kernel_set, case, operation, n, "" if goal is None else goal))
    table = stepped_table(steps)
    largest, check = method_check(steps, counts)
    with open(os.path.join(out, "steps.md"), "w") as f:
        f.write("\n".join(table) + "\n")
    print("Instructions per call through the DLL, single-stepped, the call and its return included (the regions\n"
          "on 640x480 screens; refused: an 8x8 region refused at its last anchor check); goals, which a count\n"
          "above fails nothing, in brackets:\n")
    print("\n".join(table))
    print("\nThe method against callgrind: the core's calls with the MMX and SSE2 sets forced, single-stepped in\n"
          "the Windows build, differ from callgrind's counts of the Linux build by at most %d instructions\n"
          "(every case: %s/method-check.csv).\n" % (largest, out))
    with open(os.path.join(out, "method-check.csv"), "w") as f:
        f.write("kernels,case,operation,stepped,callgrind,difference\n")
        for row in check:
            f.write("%s,%s,%s,%d,%d,%d\n" % row)

    with open(os.path.join(out, "instructions.csv"), "w") as f:
        f.write("kernels,case,operation,instructions_per_call\n")
        for kernel_set, case, operation, n in counts:
            f.write("%s,%s,%s,%s\n" % (kernel_set, case, operation, "" if n is None else "%.0f" % n))
    with open(os.path.join(out, "loop-cycles.csv"), "w") as f:
        f.write("kernels,operation,loop,at,instructions,bytes_per_iteration,cycles_per_iteration,cycles_per_32_bytes\n")
        for kernel_set, operation, kind, at, length, stored, cycles in loops:
            per32 = "" if cycles is None else "%.2f" % (cycles * 32 / stored)
            f.write("%s,%s,%s,%s,%d,%d,%s,%s\n" % (kernel_set, operation, kind, at, length, stored,
                                                  "" if cycles is None else "%.2f" % cycles, per32))

    print("Instructions per call of the core (callgrind; the regions on 640x480 screens):\n")
    print("| Kernels | Case | " + " | ".join(OPERATIONS) + " |")
    print("|---|---|" + "---|" * len(OPERATIONS))
    table = {(s, c, o): n for s, c, o, n in counts}
    for kernel_set in SETS:
        for case in CASES:
            cells = [table[kernel_set, case, o] for o in OPERATIONS]
            if all(n is None for n in cells):
                continue
            print("| %s | %s | %s |" % (kernel_set.upper() if kernel_set != "sse2" else "SSE2", case,
                                        " | ".join("-" if n is None else "%.0f" % n for n in cells)))
    uncounted = sorted({s for s, _, _, n in counts if n is None})
    if uncounted:
        print("\nNot counted (valgrind cannot run them): " + ", ".join(uncounted))

    print("\nCycles per 32 bytes of each kernel's inner loops (llvm-mca -mcpu=%s), fewest to most:\n" % mcpu)
    print("| Kernels | " + " | ".join(OPERATIONS) + " |")
    print("|---|" + "---|" * len(OPERATIONS))
    spans = collections.defaultdict(list)
    for kernel_set, operation, _, _, _, stored, cycles in loops:
        if cycles is not None:
            spans[kernel_set, operation].append(cycles * 32 / stored)
    for kernel_set in SETS:
        cells = []
        for operation in OPERATIONS:
            v = spans.get((kernel_set, operation))
            cells.append("-" if not v else "%.2f" % min(v) if abs(max(v) - min(v)) < 0.005 else
                         "%.2f to %.2f" % (min(v), max(v)))
        print("| %s | %s |" % (kernel_set.upper() if kernel_set != "sse2" else "SSE2", " | ".join(cells)))
    print("\nEvery figure, and each loop on its own: %s/steps.csv, %s/instructions.csv, %s/loop-cycles.csv"
          % (out, out, out))


if __name__ == "__main__":
    main()
