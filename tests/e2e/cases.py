#!/usr/bin/env python3
"""Lists the end-to-end cases, one a line: NAME SCRIPT TESTID, as the build registers them.

  python3 tests/e2e/cases.py

Every script of this folder is loaded with unittest's loader, and every test method of a test
class that the script itself defines is a case: test_NAME gives NAME, run as
`python3 SCRIPT TESTID` (TESTID is Class.test_NAME). CMake (tests/e2e/CMakeLists.txt) runs this
at configure time and makes each case the ctest test e2e.NAME, with the native library, and
e2e.dll.NAME, with the shipped 32-bit DLL under Wine; a NAME that starts with dll_ is only the
latter. README.md beside this file tells how to add a case.

The list is refused, and with it the configure, with a line that says why, when:
- two test methods anywhere in the folder have the same NAME (ctest names would clash);
- a NAME holds more than ASCII letters, digits and underscores;
- a script that holds cases would not run them when started as a program (it needs
  `if __name__ == "__main__":` and unittest.main() at its end).
"""
import ast
import glob
import importlib.util
import inspect
import os
import re
import sys
import unittest

FOLDER = os.path.dirname(os.path.abspath(__file__))


def runs_as_a_program(script):
    """Whether the script calls unittest.main() under `if __name__ == "__main__":`."""
    with open(script, encoding="utf-8") as f:
        tree = ast.parse(f.read(), script)
    for node in tree.body:
        if (isinstance(node, ast.If) and isinstance(node.test, ast.Compare)
                and isinstance(node.test.left, ast.Name) and node.test.left.id == "__name__"):
            for inner in ast.walk(node):
                if (isinstance(inner, ast.Call) and isinstance(inner.func, ast.Attribute)
                        and inner.func.attr == "main" and isinstance(inner.func.value, ast.Name)
                        and inner.func.value.id == "unittest"):
                    return True
    return False


def cases_of(script):
    """(NAME, TESTID) of every test method of the test classes that the script defines."""
    # Loaded from its file, as `python3 SCRIPT` runs it: a module of the same name elsewhere on
    # the path (the standard library has a trace) is not it.
    name = os.path.splitext(os.path.basename(script))[0]
    spec = importlib.util.spec_from_file_location(name, script)
    module = importlib.util.module_from_spec(spec)
    sys.modules[name] = module
    spec.loader.exec_module(module)
    found = []
    for _, cls in inspect.getmembers(module, inspect.isclass):
        if not issubclass(cls, unittest.TestCase) or cls.__module__ != module.__name__:
            continue  # imported, such as the harness's ServiceCase: listed where it is defined
        for method in unittest.defaultTestLoader.getTestCaseNames(cls):
            found.append((method[len("test_"):], "%s.%s" % (cls.__name__, method)))
    return found


def listed(folder=FOLDER):
    """Every case of the folder: [(NAME, SCRIPT, TESTID)], SCRIPT the file's name; the problems
    that rule the list out, in words."""
    cases, problems, where = [], [], {}
    for script in sorted(glob.glob(os.path.join(folder, "*.py"))):
        if os.path.samefile(script, __file__):
            continue
        name_of_script = os.path.basename(script)
        found = cases_of(script)
        if found and not runs_as_a_program(script):
            problems.append('%s holds cases but does not run them as a program: end it with '
                            '`if __name__ == "__main__":` and unittest.main()' % name_of_script)
        for name, test_id in found:
            here = "%s (%s)" % (name_of_script, test_id)
            if not re.fullmatch(r"[A-Za-z0-9_]+", name):
                problems.append("%s: a case's name is made of ASCII letters, digits and underscores" % here)
            elif name in where:
                problems.append("the case %s is in %s and in %s: a case's name is unique across the scripts"
                                % (name, where[name], here))
            else:
                where[name] = here
                cases.append((name, name_of_script, test_id))
    return cases, problems


def main():
    # The scripts read the programs' paths when they are loaded; listing runs none of them.
    for variable in ("ZT_HOST", "ZT_SERVICE"):
        os.environ.setdefault(variable, "(unset while the cases are listed)")
    if FOLDER not in sys.path:
        sys.path.insert(0, FOLDER)
    cases, problems = listed()
    if problems:
        for problem in problems:
            print("tests/e2e: " + problem, file=sys.stderr)
        return 1
    for case in cases:
        print(" ".join(case))
    return 0


if __name__ == "__main__":
    sys.exit(main())
