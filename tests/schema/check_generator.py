#!/usr/bin/env python3
"""Feeds the schema generator small tables: bad ones must be refused with a reason, good ones
must give classes. Usage: check_generator.py GEN_SCHEMA_PY"""

import os
import subprocess
import sys
import tempfile

ROOTS = """CObject: root; noproto
CDict: root
CArray: root; noproto
CName: value CObject
CNull: value CObject
CString: value CObject
"""

BAD = [
    ("a field of a class without prototype",
     "CBase: dict CDict; virtual noproto\nCUser: dict CDict\n  K: CBase\n", "neither prototype nor resolver"),
    ("an element of a class without prototype",
     "CBase: value CName; noproto\nCList: repeat CBase\n", "neither prototype nor resolver"),
    ("an alternative of a class without prototype",
     "CBase: value CName; noproto\nCUser: dict CDict\n  K: CAltType<CString, CBase>\n", "neither prototype nor resolver"),
    ("an unknown class", "CUser: dict CDict\n  K: CMissing\n", "not in the table"),
    ("a field outside a dictionary", "CUser: value CName\n  K: CName\n", "outside a dictionary"),
    ("an unknown shape", "CUser: list CName\n", "unknown shape"),
    ("a class named twice", "CUser: value CName\nCUser: value CName\n", "named twice"),
    ("a class deriving from itself", "CA: value CB\nCB: value CA\n", "derives from itself"),
    ("a bad category", "instance CVolatile<3, CName>\n", "volatility category"),
    ("too many positions", "CList: array CName, CName, CName, CName, CName, CName, CName\n", "1 to 6"),
    ("an unknown accepted kind", "CUser: dict CDict; accepts=dictionary,file\n", "unknown kind"),
]

GOOD = """CFamily: dict CDict; virtual noproto resolver accepts=dictionary,stream
CMember: dict CFamily
  K: CName
CUser: dict CDict
  Kid: CFamily
  "Two Words": CArrayImpRep<CString, CMember>
CShared: dict CDict; virtual
  K: CName
"""


def run(gen, table_text, out_dir):
    path = os.path.join(out_dir, "t.tbl")
    with open(path, "w") as f:
        f.write(ROOTS + table_text)
    return subprocess.run([sys.executable, gen, "--table", path, "--out", out_dir],
                          capture_output=True, text=True)


def main():
    gen = sys.argv[1]
    failures = 0
    with tempfile.TemporaryDirectory() as d:
        for what, text, reason in BAD:
            r = run(gen, text, d)
            if r.returncode != 2 or reason not in r.stderr:
                print("not refused as it should be: %s (exit %d, %r)" % (what, r.returncode, r.stderr))
                failures += 1
        r = run(gen, GOOD, d)
        header = open(os.path.join(d, "classes.h")).read() if r.returncode == 0 else ""
        source = open(os.path.join(d, "classes.cpp")).read() if r.returncode == 0 else ""
        for want in ("struct TypeOf<CFamily>", 'sz_Two_Words[] = "Two Words"', "struct AcceptsOf<CFamily>",
                     "AcceptsKind(EKind::eDictionary, value) || AcceptsKind(EKind::eStream, value)",
                     "class CMember : public CDictImp<CFamily,", "class CShared : public virtual CDictImp<CDict,",
                     '{"CArrayImpRep<CString, CMember>"'):
            if want not in header + source:
                print("good table: %r missing (exit %d, %s)" % (want, r.returncode, r.stderr))
                failures += 1
        if '"CFamily"' in source:
            print("a class without prototype got a name")
            failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
