#!/usr/bin/env python3
"""The instruction audit of a built DLL, by reading its code alone, on any machine.

Every function of the DLL is mapped to the object file it came from, through the linker's
map. Outside the objects named as wide kernels, no function may use an instruction that a
Pentium with MMX lacks. In the objects named as clearing the upper state, every function
that touches a YMM register must execute VZEROUPPER on every path to each of its returns. No
function anywhere may name a ZMM or mask register: the library has no kernels of that width.
Optionally, the DLL may also be held to what a host needs of it: at most a number of bytes,
without some sections (such as unwind tables) and without functions of some names (such as
the tests' hooks).
Prints one line for each fault, naming the function, and exits with 1 if there is any.
"""

import argparse
import re
import struct
import subprocess
import sys

# Instructions beyond a Pentium with MMX that name no XMM or YMM register, by mnemonic.
LATER_MNEMONICS = {
    # the MMX forms that came with SSE, SSE2 and SSSE3
    "pshufw": "SSE", "pinsrw": "SSE", "pextrw": "SSE", "pmovmskb": "SSE", "pminub": "SSE", "pmaxub": "SSE",
    "pminsw": "SSE", "pmaxsw": "SSE", "pavgb": "SSE", "pavgw": "SSE", "pmulhuw": "SSE", "psadbw": "SSE",
    "maskmovq": "SSE", "movntq": "SSE", "paddq": "SSE2", "psubq": "SSE2", "pmuludq": "SSE2",
    "pshufb": "SSSE3", "palignr": "SSSE3", "pabsb": "SSSE3", "pabsw": "SSSE3", "pabsd": "SSSE3",
    "phaddw": "SSSE3", "phaddd": "SSSE3", "phaddsw": "SSSE3", "phsubw": "SSSE3", "phsubd": "SSSE3",
    "phsubsw": "SSSE3", "pmaddubsw": "SSSE3", "pmulhrsw": "SSSE3", "psignb": "SSSE3", "psignw": "SSSE3",
    "psignd": "SSSE3",
    # SSE and SSE2 instructions on memory and the control register
    "movnti": "SSE2", "sfence": "SSE", "lfence": "SSE2", "mfence": "SSE2", "clflush": "SSE2",
    "prefetchnta": "SSE", "prefetcht0": "SSE", "prefetcht1": "SSE", "prefetcht2": "SSE",
    "ldmxcsr": "SSE", "stmxcsr": "SSE", "vzeroupper": "AVX", "vzeroall": "AVX",
    # the x87 additions of the Pentium Pro, and later general ones
    "fcomi": "FCOMI", "fcomip": "FCOMI", "fucomi": "FCOMI", "fucomip": "FCOMI",
    "fxsave": "FXSAVE", "fxrstor": "FXSAVE", "sysenter": "SYSENTER", "sysexit": "SYSENTER",
    "popcnt": "POPCNT", "lzcnt": "LZCNT", "tzcnt": "BMI", "movbe": "MOVBE", "crc32": "SSE4.2",
    "andn": "BMI", "bextr": "BMI", "blsi": "BMI", "blsmsk": "BMI", "blsr": "BMI", "bzhi": "BMI2",
    "pdep": "BMI2", "pext": "BMI2", "mulx": "BMI2", "rorx": "BMI2", "sarx": "BMI2", "shlx": "BMI2",
    "shrx": "BMI2", "adcx": "ADX", "adox": "ADX", "rdtscp": "RDTSCP",
    "femms": "3DNow!", "prefetch": "3DNow!", "prefetchw": "3DNow!",
}
VECTOR_REGISTER = re.compile(r"%[xyz]mm\d+|%k[0-7]\b")
WIDEST_REGISTER = re.compile(r"%zmm\d+|%k[0-7]\b")
FUNCTION = re.compile(r"^([0-9a-f]+) <(.+)>:$")
INSTRUCTION = re.compile(r"^\s*([0-9a-f]+):\s+(\S+)\s*(.*)$")
TARGET = re.compile(r"^([0-9a-f]+) <")
# An indexed jump through a table, as GCC compiles a switch: jmp *TABLE(,%reg,4).
JUMP_TABLE = re.compile(r"^\*0x([0-9a-f]+)\(,%e[a-z]{2},4\)$")


def later_instruction(mnemonic, operands):
    """What makes one instruction later than a Pentium with MMX, or None."""
    if mnemonic.startswith("cmov"):
        return "CMOVcc"
    if mnemonic.startswith("fcmov"):
        return "FCMOVcc"
    if mnemonic in ("nopw", "nopl") or (mnemonic == "nop" and operands):
        return "a multi-byte NOP"
    if mnemonic.startswith("pf") or mnemonic in ("pi2fd", "pi2fw", "pavgusb", "pmulhrw", "pswapd"):
        return "3DNow!"
    if mnemonic in LATER_MNEMONICS:
        return LATER_MNEMONICS[mnemonic]
    if VECTOR_REGISTER.search(operands):
        return "an SSE or AVX instruction"
    return None


def read_map(path):
    """The input sections of code, as (start, end, object file), from a GNU ld map."""
    sections = []
    pending = None
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            whole = re.match(r"^ (\.text\S*)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$", line)
            if whole:
                start, size, obj = int(whole.group(2), 16), int(whole.group(3), 16), whole.group(4)
                if size:
                    sections.append((start, start + size, obj))
                pending = None
                continue
            if re.match(r"^ \.text\S*$", line):
                pending = True
                continue
            rest = re.match(r"^\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$", line)
            if pending and rest:
                start, size = int(rest.group(1), 16), int(rest.group(2), 16)
                if size:
                    sections.append((start, start + size, rest.group(3)))
            pending = None
    sections.sort()
    return sections


def object_of(sections, address):
    """The object file whose code holds the address."""
    for start, end, obj in sections:
        if start <= address < end:
            return obj
    return "(no object in the map)"


def read_functions(objdump, dll):
    """The functions of the DLL, each as (name, address, [(address, mnemonic, operands)])."""
    text = subprocess.run([objdump, "-d", "-C", "--no-show-raw-insn", dll], check=True, capture_output=True,
                          text=True).stdout
    functions = []
    for line in text.splitlines():
        header = FUNCTION.match(line)
        if header:
            functions.append((header.group(2), int(header.group(1), 16), []))
            continue
        instruction = INSTRUCTION.match(line)
        if instruction and functions:
            mnemonic = instruction.group(2)
            operands = instruction.group(3)
            if mnemonic in ("rep", "repz", "repnz", "lock", "data16", "addr16", "cs", "ds", "es", "ss") and operands:
                mnemonic, _, operands = operands.partition(" ")
            functions[-1][2].append((int(instruction.group(1), 16), mnemonic, operands.strip()))
    return functions


def dirty_return(instructions, read_word=None):
    """The address of a return that some path reaches with the upper state dirty, or None.

    A forward walk over the function's jumps: the state is dirty after an instruction that
    names a YMM or ZMM register, clean after VZEROUPPER; a jump out of the function counts as a
    return, as does an indirect jump, whose targets the walk cannot see, unless it goes through
    a switch's table of the function's own addresses, which `read_word` reads from the DLL.
    """
    index = {address: i for i, (address, _, _) in enumerate(instructions)}
    dirty_in = [None] * len(instructions)
    work = [(0, False)]
    while work:
        i, dirty = work.pop()
        if i >= len(instructions) or dirty_in[i] is True or dirty_in[i] == dirty:
            continue
        dirty_in[i] = dirty if dirty_in[i] is None else True
        dirty = dirty_in[i]
        address, mnemonic, operands = instructions[i]
        if mnemonic in ("vzeroupper", "vzeroall"):
            dirty = False
        elif "%ymm" in operands or "%zmm" in operands:
            dirty = True
        if mnemonic.startswith("ret"):
            if dirty:
                return address
            continue
        if mnemonic in ("ud2", "int3", "hlt"):
            continue
        table = JUMP_TABLE.match(operands) if mnemonic == "jmp" else None
        if table is not None and read_word is not None:
            # A switch's jump through a table of this function's own addresses, read from
            # the DLL up to the first entry that lies outside the function.
            at = int(table.group(1), 16)
            while (entry := read_word(at)) in index:
                work.append((index[entry], dirty))
                at += 4
            if at != int(table.group(1), 16):
                continue
        if mnemonic.startswith("j"):
            target = TARGET.match(operands)
            inside = target is not None and int(target.group(1), 16) in index
            if not inside and dirty:
                return address
            if inside:
                work.append((index[int(target.group(1), 16)], dirty))
            if mnemonic == "jmp":
                continue
        work.append((i + 1, dirty))
    return None


def pe_sections(path):
    """A PE file's bytes, and each section's name, address, stored size, file offset and flags."""
    with open(path, "rb") as f:
        data = f.read()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    count, optional = struct.unpack_from("<H", data, pe + 6)[0], struct.unpack_from("<H", data, pe + 20)[0]
    image_base = struct.unpack_from("<I", data, pe + 24 + 28)[0]
    sections = []
    for n in range(count):
        at = pe + 24 + optional + 40 * n
        name = data[at:at + 8].rstrip(b"\0").decode("ascii", "replace")
        virtual_size, virtual_at, raw_size, raw_at = struct.unpack_from("<IIII", data, at + 8)
        flags = struct.unpack_from("<I", data, at + 36)[0]
        sections.append((name, image_base + virtual_at, min(virtual_size, raw_size), raw_at, flags))
    return data, sections


def code_sections(path):
    """The raw bytes of each executable section of a PE file, by name."""
    data, sections = pe_sections(path)
    return {name: data[raw:raw + size] for name, _, size, raw, flags in sections if flags & 0x20000000}


def word_reader(path):
    """A function that reads the 32-bit word at a virtual address of a PE file, or None."""
    data, sections = pe_sections(path)

    def read(address):
        for _, start, size, raw, _ in sections:
            if start <= address and address + 4 <= start + size:
                return struct.unpack_from("<I", data, raw + address - start)[0]
        return None
    return read


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--objdump", required=True, help="the tool chain's objdump")
    parser.add_argument("--map", required=True, help="the linker's map of the DLL")
    parser.add_argument("--symbols", required=True, help="the DLL as linked, with its symbols")
    parser.add_argument("--library", help="the DLL as shipped, whose code must be the same bytes")
    parser.add_argument("--wide", action="append", default=[], metavar="OBJECT",
                        help="an object file of kernels that may use later instructions")
    parser.add_argument("--clears-upper-state", action="append", default=[], metavar="OBJECT",
                        help="an object file whose functions must clear the upper state before they return")
    parser.add_argument("--at-most", type=int, metavar="BYTES",
                        help="the most bytes that the DLL as shipped (or as linked, without --library) may have")
    parser.add_argument("--section-not", action="append", default=[], metavar="SECTION",
                        help="a section that the DLL must not have")
    parser.add_argument("--function-not", action="append", default=[], metavar="TEXT",
                        help="text that no function's name in the DLL may hold")
    arguments = parser.parse_args()

    faults = []
    if arguments.library and code_sections(arguments.library) != code_sections(arguments.symbols):
        faults.append(f"{arguments.library}: its code differs from {arguments.symbols}, which the audit reads")
    shipped = arguments.library or arguments.symbols
    if arguments.at_most is not None:
        with open(shipped, "rb") as f:
            size = len(f.read())
        if size > arguments.at_most:
            faults.append(f"{shipped}: {size} bytes, more than {arguments.at_most}")
    # A PE header holds the first 8 characters of a section's name.
    present = {name[:8] for name, _, _, _, _ in pe_sections(shipped)[1]}
    for section in arguments.section_not:
        if section[:8] in present:
            faults.append(f"{shipped}: has a {section} section")
    sections = read_map(arguments.map)
    functions = read_functions(arguments.objdump, arguments.symbols)
    for text in arguments.function_not:
        for name, _, _ in functions:
            if text in name:
                faults.append(f"{name}: a function that the DLL must not hold ({text})")
    read_word = word_reader(arguments.symbols)
    matches = lambda obj, names: any(obj.endswith("(" + n + ")") or obj.endswith("/" + n) or obj == n for n in names)
    for name, address, instructions in functions:
        obj = object_of(sections, address)
        if not matches(obj, arguments.wide):
            later = [(at, m, o, later_instruction(m, o)) for at, m, o in instructions if later_instruction(m, o)]
            if later:
                at, mnemonic, operands, kind = later[0]
                kinds = ", ".join(sorted({k for _, _, _, k in later}))
                faults.append(f"{name} ({obj}): {len(later)} instruction{'' if len(later) == 1 else 's'} that a "
                              f"Pentium with MMX lacks ({kinds}), the first at 0x{at:x}: {mnemonic} {operands}")
        widest = [(at, m, o) for at, m, o in instructions if WIDEST_REGISTER.search(o)]
        if widest:
            at, mnemonic, operands = widest[0]
            faults.append(f"{name} ({obj}): {len(widest)} instruction{'' if len(widest) == 1 else 's'} naming a ZMM "
                          f"or mask register, the first at 0x{at:x}: {mnemonic} {operands}")
        if matches(obj, arguments.clears_upper_state) and any("%ymm" in o or "%zmm" in o for _, _, o in instructions):
            at = dirty_return(instructions, read_word)
            if at is not None:
                faults.append(f"{name} ({obj}) at 0x{at:x}: returns with the vector registers' upper halves "
                              "dirty, without VZEROUPPER")
    for fault in faults:
        print(fault)
    objects = len({object_of(sections, a) for _, a, _ in functions})
    print(f"instruction audit: {len(functions)} functions from {objects} objects, "
          f"{len(faults)} fault{'' if len(faults) == 1 else 's'}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
