#!/usr/bin/env python3
"""Checks a 32-bit plug-in DLL from its file.

- The export table names the module exactly and holds exactly the given names, undecorated.
- Each export's code returns with `ret N`, N being the argument bytes given for it (stdcall:
  the callee removes its arguments). Unconditional jumps are followed to their target.
- Every imported DLL is one of the system's own, so nothing has to be shipped beside it, and
  every imported function is one that the oldest Windows the DLL declares exports (a list kept
  beside this script). The PE header declares that version as both OS and subsystem version.
- The time stamps of the file header and of the export directory are fixed (zero), so that a
  build of the same sources gives the same bytes.
- A version resource names the file and the product version.

Usage: check_dll.py --dll FILE --module NAME --objdump TOOL [--min-windows X.Y --windows-exports LIST]
                    Name:bytes [Name:bytes ...]
"""
import argparse
import os
import re
import struct
import subprocess
import sys

SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "msvcrt.dll", "ntdll.dll", "advapi32.dll"}


class Image:
    def __init__(self, data):
        self.data = data
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("not a PE file")
        machine, sections, _, _, _, optional_size, _ = struct.unpack_from("<HHIIIHH", data, pe + 4)
        if machine != 0x14C:
            raise ValueError("not a 32-bit x86 image (machine 0x%x)" % machine)
        optional = pe + 24
        if struct.unpack_from("<H", data, optional)[0] != 0x10B:
            raise ValueError("not a PE32 optional header")
        self.time_stamp = struct.unpack_from("<I", data, pe + 8)[0]
        os_major, os_minor, _, _, sub_major, sub_minor = struct.unpack_from("<6H", data, optional + 40)
        self.os_version = "%d.%d" % (os_major, os_minor)
        self.subsystem_version = "%d.%d" % (sub_major, sub_minor)
        self.image_base = struct.unpack_from("<I", data, optional + 28)[0]
        self.directories = [struct.unpack_from("<II", data, optional + 96 + 8 * i) for i in range(16)]
        self.sections = []
        table = optional + optional_size
        for i in range(sections):
            _, vsize, va, raw_size, raw_ptr = struct.unpack_from("<8sIIII", data, table + 40 * i)
            self.sections.append((va, max(vsize, raw_size), raw_ptr))

    def offset(self, rva):
        for va, size, raw in self.sections:
            if va <= rva < va + size:
                return raw + rva - va
        raise ValueError("address 0x%x lies in no section" % rva)

    def u32(self, rva):
        return struct.unpack_from("<I", self.data, self.offset(rva))[0]

    def u16(self, rva):
        return struct.unpack_from("<H", self.data, self.offset(rva))[0]

    def cstr(self, rva):
        start = self.offset(rva)
        return self.data[start:self.data.index(b"\0", start)].decode("latin-1")

    def exports(self):
        rva, _ = self.directories[0]
        if rva == 0:
            return "", {}
        name = self.cstr(self.u32(rva + 12))
        functions, names = self.u32(rva + 20), self.u32(rva + 24)
        addresses, name_table, ordinals = self.u32(rva + 28), self.u32(rva + 32), self.u32(rva + 36)
        result = {}
        for i in range(names):
            ordinal = self.u16(ordinals + 2 * i)
            result[self.cstr(self.u32(name_table + 4 * i))] = self.u32(addresses + 4 * ordinal)
        if functions != names:
            result["<%d entries without a name>" % (functions - names)] = 0
        return name, result

    def export_time_stamp(self):
        rva, _ = self.directories[0]
        return self.u32(rva + 4) if rva else 0

    def version_resource(self):
        """The bytes of the first RT_VERSION resource, or None."""
        root, _ = self.directories[2]
        if root == 0:
            return None

        def entries(table):
            named, numbered = self.u16(root + table + 12), self.u16(root + table + 14)
            for i in range(named + numbered):
                key, target = self.u32(root + table + 16 + 8 * i), self.u32(root + table + 20 + 8 * i)
                yield key, target

        for key, target in entries(0):
            if key != 16 or not target & 0x80000000:
                continue
            node = target & 0x7FFFFFFF
            while True:  # name, then language, then the data entry
                first = next(entries(node), None)
                if first is None:
                    return None
                if first[1] & 0x80000000:
                    node = first[1] & 0x7FFFFFFF
                    continue
                data_rva, size = self.u32(root + first[1]), self.u32(root + first[1] + 4)
                start = self.offset(data_rva)
                return self.data[start:start + size]
        return None

    def imports(self):
        """(DLL name, [function names]) for each imported DLL; an import by ordinal is '#N'."""
        rva, _ = self.directories[1]
        dlls = []
        while rva:
            lookup, name_rva, thunks = self.u32(rva), self.u32(rva + 12), self.u32(rva + 16)
            if name_rva == 0:
                break
            functions = []
            entry = lookup or thunks
            while self.u32(entry):
                value = self.u32(entry)
                functions.append("#%d" % (value & 0xFFFF) if value & 0x80000000 else self.cstr(value + 2))
                entry += 4
            dlls.append((self.cstr(name_rva), functions))
            rva += 20
        return dlls


def read_export_list(path):
    """{dll (lower case): {function, ...}} from lines 'dll function'; '#' starts a comment."""
    exported = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            words = line.split("#", 1)[0].split()
            if words:
                dll, function = words
                exported.setdefault(dll.lower(), set()).add(function)
    return exported


INSTRUCTION = re.compile(r"^\s*([0-9a-f]+):\s+(?:[0-9a-f]{2} )+\s*(\S+)\s*(.*)$")


def returned_bytes(objdump, dll, address, depth=0):
    """The operand of the first ret reached from address, following unconditional jumps."""
    listing = subprocess.run([objdump, "-d", "-w",
                              "--start-address=0x%x" % address, "--stop-address=0x%x" % (address + 512), dll],
                             capture_output=True, encoding="utf-8", errors="replace", check=True).stdout
    for line in listing.splitlines():
        match = INSTRUCTION.match(line)
        if not match:
            continue
        mnemonic, operands = match.group(2), match.group(3)
        if mnemonic.startswith("ret"):
            immediate = re.match(r"\$0x([0-9a-f]+)", operands)
            return int(immediate.group(1), 16) if immediate else 0
        if mnemonic == "jmp":
            target = re.match(r"(?:0x)?([0-9a-f]+)", operands)
            if not target or depth > 4:
                raise ValueError("export leaves through '%s %s'" % (mnemonic, operands))
            return returned_bytes(objdump, dll, int(target.group(1), 16), depth + 1)
    raise ValueError("no ret found")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dll", required=True)
    parser.add_argument("--module", required=True)
    parser.add_argument("--objdump", required=True)
    parser.add_argument("--max-bytes", type=int, help="largest file size allowed")
    parser.add_argument("--product-version", help="the ProductVersion text of the version resource")
    parser.add_argument("--min-windows", help="the oldest Windows version (X.Y) the header must declare")
    parser.add_argument("--windows-exports", help="the functions that version's system DLLs export")
    parser.add_argument("exports", nargs="+", help="Name:argument-bytes")
    args = parser.parse_args()
    expected = {name: int(size) for name, size in (e.split(":") for e in args.exports)}

    with open(args.dll, "rb") as f:
        image = Image(f.read())
    failures = []

    module, exports = image.exports()
    if module != args.module:
        failures.append("module name is %r, not %r" % (module, args.module))
    if set(exports) != set(expected):
        failures.append("exports are %s, not %s" % (sorted(exports), sorted(expected)))

    for name, size in sorted(expected.items()):
        if name not in exports:
            continue
        try:
            got = returned_bytes(args.objdump, args.dll, image.image_base + exports[name])
        except (ValueError, subprocess.CalledProcessError) as error:
            failures.append("%s: %s" % (name, error))
            continue
        verdict = "ok" if got == size else "WRONG"
        print("%-18s ret %-3d expected %-3d %s" % (name, got, size, verdict))
        if got != size:
            failures.append("%s removes %d argument bytes, not %d" % (name, got, size))

    imports = image.imports()
    print("imports:", ", ".join(dll for dll, _ in imports))
    for dll, _ in imports:
        if dll.lower() not in SYSTEM_DLLS:
            failures.append("imports %s, which is not a system DLL" % dll)

    if args.min_windows is not None:
        exported = read_export_list(args.windows_exports)
        missing = ["%s!%s" % (dll, function) for dll, functions in imports if dll.lower() in SYSTEM_DLLS
                   for function in functions if function not in exported.get(dll.lower(), ())]
        print("imported functions: %d, not exported by Windows %s: %s"
              % (sum(len(f) for _, f in imports), args.min_windows, ", ".join(missing) or "none"))
        if missing:
            failures.append("imports %s, which Windows %s does not export" % (", ".join(missing), args.min_windows))
        print("PE header: OS version %s, subsystem version %s" % (image.os_version, image.subsystem_version))
        if (image.os_version, image.subsystem_version) != (args.min_windows, args.min_windows):
            failures.append("the PE header declares OS %s and subsystem %s, not Windows %s"
                            % (image.os_version, image.subsystem_version, args.min_windows))

    size = len(image.data)
    print("size: %d bytes" % size)
    if args.max_bytes is not None and size > args.max_bytes:
        failures.append("the file is %d bytes, more than %d" % (size, args.max_bytes))

    stamps = (image.time_stamp, image.export_time_stamp())
    print("time stamps: file header 0x%x, export directory 0x%x" % stamps)
    if stamps != (0, 0):
        failures.append("time stamps are not fixed: file header 0x%x, export directory 0x%x" % stamps)

    if args.product_version is not None:
        version = image.version_resource()
        file_name = os.path.basename(args.dll)
        wanted = [("ProductVersion", args.product_version), ("OriginalFilename", file_name)]
        if version is None:
            failures.append("no version resource")
        for key, value in wanted:
            pattern = (key + "\0").encode("utf-16-le")
            at = version.find(pattern) if version else -1
            got = None
            if at >= 0:
                start = at + len(pattern)
                start += (4 - start % 4) % 4  # values are 32-bit aligned
                end = start
                while end + 1 < len(version) and version[end:end + 2] != b"\0\0":
                    end += 2
                got = version[start:end].decode("utf-16-le")
            print("version resource: %s = %r" % (key, got))
            if version is not None and got != value:
                failures.append("version resource: %s is %r, not %r" % (key, got, value))

    for failure in failures:
        print("FAIL:", failure)
    # module name, export names, imports, stamps, and one ret per export
    checks = 4 + len(expected) + (args.max_bytes is not None) + (args.product_version is not None) \
        + 2 * (args.min_windows is not None)
    print("%d passed, %d failed" % (max(checks - len(failures), 0), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
