#!/usr/bin/env python3
"""Generates the classes of the typed PDF schema from schema.tbl.

    gen_schema.py [--check] [--table FILE] [--out DIR]

Writes classes.h (declarations of every class, the key constants, the choices by kind, the
class definitions in base order) and classes.cpp (the table of type names) into DIR (default:
the folder of this script). Both outputs are committed; run the script again after changing
the table. With --check nothing is written: the exit code is 1 when the outputs differ from
what the table gives.

Table syntax (one class a block; '#' starts a comment):

    NAME: SHAPE [; OPTION ...]
      KEY: TYPE            a field of a dictionary, in lookup order ('*' for every key)
    instance EXPR          a template instance used as a type, named by its expression (it
                           gets a prototype and a name even before a lookup answers it)

SHAPE is one of
    root                   a class written by hand in context.h
    value BASE             a value class over BASE
    dict BASE              a dictionary type: the fields below over BASE (no fields: BASE alone)
    array T1, ..., Tn      an array with fixed positions
    repeat T1, ..., Tn     an array whose positions repeat
    merge A, B             one dictionary of types A and B
    weak T                 T reached by a weak reference
    volatile N T           T in volatility category N
    alias EXPR             a name for a choice by kind (no prototype)
    typename [KIND ...]    a name that only carries a resolver (no class body, no prototype);
                           the KINDs (name, string, dictionary, stream, array, integer, real,
                           boolean) are what it accepts as an alternative of a choice
value and dict take further bases after the first, comma-separated (tag classes such as
CColorSpace, or a family base such as CFunction beside CStream).
OPTIONS: virtual (derive virtually from BASE, or from the chain of the fields), noproto (no prototype), resolver (the class
chooses a subclass by the value's content: its static GetType is written by hand, and
TypeOf<NAME>::Get calls it), lookup / indexlookup (the class's GetFieldType by key / by index
is written by hand), accepts=KIND,... (the kinds the class accepts as an alternative of a
choice, instead of the one kind of its PDF form).

TYPE expressions use the class names without namespace and without trailing void arguments:
CAltType<CFilter, CFilterArray>, CArrayImpRep<CString, CPage>, CVolatile<1, CDate>,
CDictImp<CDict, CFieldAnyName<CFont>>, CField<Key, T> inside CDictImp.

Every class named as the type of a field, an element or an alternative must have a prototype
or a resolver; the generator refuses the table otherwise.
"""

import argparse
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

# Templates of context.h, with the role of each argument: 'use' (a type a lookup answers
# with), 'base' (a class derived from), 'field' (a field descriptor), 'key', 'int'.
TEMPLATES = {
    "CArrayImp": "use*",
    "CArrayImpRep": "use*",
    "CAltType": "use*",
    "CNameTree": ["use"],
    "CNumberTree": ["use"],
    "CField": ["key", "use"],
    "CFieldAnyName": ["use"],
    "CDictImp": "base field*",
    "CVolatile": ["int", "base"],
    "CWeakRef": ["base"],
    "CMergeDict": ["base", "base"],
}
# Templates whose instances are no classes (no prototype, no name).
DESCRIPTORS = {"CAltType", "CField", "CFieldAnyName"}
# Keys declared in context.h ("Corvane AG" there names the constant the stamper shares).
BUILTIN_KEYS = {"Kids", "Names", "Nums", "Limits", "Corvane AG"}
SHAPES = {"root", "value", "dict", "array", "repeat", "merge", "weak", "volatile", "alias", "typename"}
OPTIONS = {"virtual", "noproto", "resolver", "lookup", "indexlookup", "accepts"}
# The kinds a type name may accept as an alternative of a choice.
KINDS = {"name": "eName", "string": "eString", "dictionary": "eDictionary", "stream": "eStream",
         "array": "eArray", "integer": "eInteger", "real": "eReal", "boolean": "eBoolean"}


class TableError(Exception):
    pass


class Expr:
    """A type expression: a name with arguments (Expr, int or key string)."""

    def __init__(self, name, args=None):
        self.name = name
        self.args = args or []

    def text(self):
        """The canonical spelling (names of types)."""
        if not self.args:
            return self.name
        return "%s<%s>" % (self.name, ", ".join(arg_text(a) for a in self.args))

    def cpp(self):
        """The C++ spelling."""
        if not self.args:
            return self.name
        parts = []
        for i, a in enumerate(self.args):
            if self.name == "CVolatile" and i == 0:
                parts.append("(TVolatile)%s" % a)
            elif self.name == "CField" and i == 0:
                parts.append("&" + key_constant(a))
            else:
                parts.append(a.cpp())
        return "%s<%s>" % (self.name, ", ".join(parts))


def arg_text(a):
    if isinstance(a, Expr):
        return a.text()
    if isinstance(a, Key):
        return a.text
    return str(a)


class Key(str):
    @property
    def text(self):
        return '"%s"' % self if " " in self else str(self)


def key_constant(key):
    if not re.fullmatch(r"[A-Za-z0-9_. ]+", key):
        raise TableError("key %r cannot name a constant" % key)
    return "sz_" + key.replace(" ", "_").replace(".", "_")


TOKEN = re.compile(r'\s*(?:(<)|(>)|(,)|"([^"]*)"|([A-Za-z_][A-Za-z0-9_]*)|(-?[0-9]+))')


def parse_expr(text, context):
    pos = 0
    tokens = []
    while pos < len(text):
        if text[pos:].strip() == "":
            break
        m = TOKEN.match(text, pos)
        if not m:
            raise TableError("%s: cannot read %r" % (context, text[pos:]))
        pos = m.end()
        tokens.append(m.groups())
    tokens.append((None,) * 6)
    index = [0]

    def peek():
        return tokens[index[0]]

    def take():
        t = tokens[index[0]]
        index[0] += 1
        return t

    def parse_one(role):
        t = take()
        if role == "key":
            if t[3] is not None:
                return Key(t[3])
            if t[4] is not None:
                return Key(t[4])
            raise TableError("%s: a key expected" % context)
        if role == "int":
            if t[5] is None or int(t[5]) not in (1, 2, 4):
                raise TableError("%s: a volatility category 1, 2 or 4 expected" % context)
            return int(t[5])
        if t[4] is None:
            raise TableError("%s: a class name expected in %r" % (context, text))
        e = Expr(t[4])
        if peek()[0]:
            take()
            roles = TEMPLATES.get(e.name)
            if roles is None:
                raise TableError("%s: %s is no template" % (context, e.name))
            i = 0
            while True:
                e.args.append(parse_one(arg_role(roles, i)))
                i += 1
                t = take()
                if t[1]:
                    break
                if not t[2]:
                    raise TableError("%s: ',' or '>' expected in %r" % (context, text))
            check_arity(e, context)
        elif e.name in TEMPLATES:
            raise TableError("%s: template %s without arguments" % (context, e.name))
        return e

    e = parse_one("use")
    if take()[4] is not None or index[0] < len(tokens):
        raise TableError("%s: junk after %r" % (context, text))
    return e


def arg_role(roles, i):
    if isinstance(roles, list):
        return roles[i] if i < len(roles) else "use"
    if roles == "use*":
        return "use"
    if roles == "base field*":
        return "base" if i == 0 else "field"
    raise AssertionError(roles)


def check_arity(e, context):
    roles = TEMPLATES[e.name]
    n = len(e.args)
    if isinstance(roles, list):
        ok = n == len(roles)
    elif e.name in ("CArrayImp", "CArrayImpRep"):
        ok = 1 <= n <= 6
    elif e.name == "CAltType":
        ok = 1 <= n <= 4
    else:
        ok = 2 <= n <= 9
    if not ok:
        raise TableError("%s: %s takes another number of arguments" % (context, e.name))


def arg_roles(e):
    roles = TEMPLATES.get(e.name)
    for i, a in enumerate(e.args):
        yield arg_role(roles, i), a


class Row:
    def __init__(self, name, shape, args, options, line):
        self.name = name
        self.shape = shape
        self.args = args
        self.options = options
        self.fields = []  # (key, Expr); key None for every key
        self.line = line
        self.accepts = None  # the kinds of accepts=, or None

    @property
    def proto(self):
        return "noproto" not in self.options and self.shape not in ("alias", "typename")

    @property
    def resolver(self):
        return "resolver" in self.options or self.shape == "typename"


def read_table(path):
    rows = []
    current = None
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.split("#", 1)[0].rstrip()
            if not line.strip():
                continue
            where = "%s:%d" % (os.path.basename(path), number)
            if line[0].isspace():
                if current is None or current.shape != "dict":
                    raise TableError("%s: a field outside a dictionary" % where)
                key, sep, texpr = line.strip().partition(":")
                if not sep:
                    raise TableError("%s: 'KEY: TYPE' expected" % where)
                key = key.strip()
                if key.startswith('"') and key.endswith('"'):
                    key = key[1:-1]
                current.fields.append((None if key == "*" else Key(key),
                                       parse_expr(texpr.strip(), where)))
                continue
            head, _, opts = line.partition(";")
            if head.startswith("instance "):
                e = parse_expr(head[len("instance "):].strip(), where)
                current = Row(e.text(), "instance", [e], set(opts.split()) & OPTIONS, where)
                rows.append(current)
                continue
            name, sep, rest = head.partition(":")
            name = name.strip()
            if not sep or not re.fullmatch(r"C[A-Za-z0-9_]+", name):
                raise TableError("%s: 'NAME: SHAPE' expected" % where)
            shape, _, argtext = rest.strip().partition(" ")
            if shape not in SHAPES:
                raise TableError("%s: unknown shape %r" % (where, shape))
            options = set()
            current_accepts = None
            for word in opts.split():
                if word.startswith("accepts="):
                    kinds = word[len("accepts="):].split(",")
                    for k in kinds:
                        if k not in KINDS:
                            raise TableError("%s: unknown kind %r" % (where, k))
                    current_accepts = kinds
                    options.add("accepts")
                else:
                    options.add(word)
            if options - OPTIONS:
                raise TableError("%s: unknown option %s" % (where, " ".join(sorted(options - OPTIONS))))
            args = parse_args(shape, argtext.strip(), where)
            current = Row(name, shape, args, options, where)
            current.accepts = current_accepts if "accepts" in options else None
            rows.append(current)
    return rows


def parse_args(shape, text, where):
    if shape == "root":
        if text:
            raise TableError("%s: root takes nothing" % where)
        return []
    if shape in ("instance", "alias"):
        return [parse_expr(text, where)]
    if shape == "typename":
        kinds = text.split()
        for k in kinds:
            if k not in KINDS:
                raise TableError("%s: unknown kind %r" % (where, k))
        return kinds
    if shape == "volatile":
        n, _, t = text.partition(" ")
        if n not in ("1", "2", "4"):
            raise TableError("%s: a volatility category 1, 2 or 4 expected" % where)
        return [int(n), parse_expr(t.strip(), where)]
    parts = split_top(text)
    exprs = [parse_expr(p, where) for p in parts]
    want = {"merge": 2, "weak": 1}.get(shape)
    if shape in ("value", "dict") and not exprs:
        raise TableError("%s: %s takes a base" % (where, shape))
    if want is not None and len(exprs) != want:
        raise TableError("%s: %s takes %d type(s)" % (where, shape, want))
    if shape in ("array", "repeat") and not 1 <= len(exprs) <= 6:
        raise TableError("%s: an array takes 1 to 6 types" % where)
    return exprs


def split_top(text):
    parts, depth, start = [], 0, 0
    for i, c in enumerate(text):
        if c == "<":
            depth += 1
        elif c == ">":
            depth -= 1
        elif c == "," and depth == 0:
            parts.append(text[start:i].strip())
            start = i + 1
    parts.append(text[start:].strip())
    return [p for p in parts if p]


class Schema:
    def __init__(self, rows):
        self.rows = rows
        self.by_name = {}
        for r in rows:
            if r.name in self.by_name:
                raise TableError("%s: %s is named twice" % (r.line, r.name))
            self.by_name[r.name] = r
        self.instances = {}  # canonical text -> Expr of template instances with prototypes
        self.keys = set()
        self.check()

    def row(self, name, where):
        r = self.by_name.get(name)
        if r is None:
            raise TableError("%s: %s is not in the table" % (where, name))
        return r

    def use(self, e, where):
        """A type a lookup answers with: it needs a prototype or a resolver."""
        if e.name in TEMPLATES:
            if e.name not in DESCRIPTORS:
                self.instances.setdefault(e.text(), e)
            self.walk(e, where)
            return
        r = self.row(e.name, where)
        if r.shape == "alias":
            self.use(r.args[0], where)
            return
        if not r.proto and not r.resolver:
            raise TableError("%s: %s has neither prototype nor resolver" % (where, e.name))

    def base(self, e, where):
        if e.name in TEMPLATES:
            self.walk(e, where)
        else:
            r = self.row(e.name, where)
            if r.shape == "alias":
                raise TableError("%s: the choice %s cannot be a base" % (where, e.name))

    def walk(self, e, where):
        for role, a in arg_roles(e):
            if role == "use":
                self.use(a, where)
            elif role == "base":
                self.base(a, where)
            elif role == "field":
                if a.name not in ("CField", "CFieldAnyName"):
                    raise TableError("%s: a field expected, not %s" % (where, a.name))
                self.walk(a, where)
            elif role == "key":
                self.keys.add(str(a))

    def check(self):
        for r in self.rows:
            w = r.line
            if r.shape in ("root", "typename"):
                continue
            if r.shape in ("value", "dict", "merge"):
                for a in r.args:
                    self.base(a, w)
            elif r.shape in ("array", "repeat"):
                for a in r.args:
                    self.use(a, w)
            elif r.shape in ("weak", "volatile"):
                self.base(r.args[-1], w)
            elif r.shape == "instance":
                e = r.args[0]
                if e.name not in TEMPLATES or e.name in DESCRIPTORS:
                    raise TableError("%s: an instance of a class template expected" % w)
                self.use(e, w)
            elif r.shape == "alias":
                if r.args[0].name != "CAltType":
                    raise TableError("%s: an alias names a choice by kind" % w)
                self.walk(r.args[0], w)
            for key, e in r.fields:
                if key is not None:
                    self.keys.add(str(key))
                self.use(e, w)

    def base_text(self, r):
        extra = "".join(", public %s" % a.cpp() for a in r.args[1:]) if r.shape in ("value", "dict") else ""
        return self.first_base_text(r) + extra

    def first_base_text(self, r):
        if r.shape == "value":
            return "public " + r.args[0].cpp()
        if r.shape == "dict":
            virt = "virtual " if "virtual" in r.options else ""
            if not r.fields:
                return "public %s%s" % (virt, r.args[0].cpp())
            fields = []
            for key, e in r.fields:
                if key is None:
                    fields.append("CFieldAnyName<%s>" % e.cpp())
                else:
                    fields.append("CField<&%s, %s>" % (key_constant(key), e.cpp()))
            return "public %sCDictImp<%s,\n        %s>" % (virt, r.args[0].cpp(), ",\n        ".join(fields))
        if r.shape in ("array", "repeat"):
            tmpl = "CArrayImp" if r.shape == "array" else "CArrayImpRep"
            return "public %s<%s>" % (tmpl, ", ".join(a.cpp() for a in r.args))
        if r.shape == "merge":
            return "public CMergeDict<%s, %s>" % (r.args[0].cpp(), r.args[1].cpp())
        if r.shape == "weak":
            return "public CWeakRef<%s>" % r.args[0].cpp()
        if r.shape == "volatile":
            return "public CVolatile<(TVolatile)%d, %s>" % (r.args[0], r.args[1].cpp())
        raise AssertionError(r.shape)

    def base_names(self, r):
        """Named classes that must be complete before r is defined."""
        names = set()

        def collect(e):
            if e.name in TEMPLATES:
                for role, a in arg_roles(e):
                    if role == "base":
                        collect(a)
            else:
                names.add(e.name)

        if r.shape in ("value", "dict", "merge"):
            for a in r.args:
                collect(a)
        elif r.shape in ("weak", "volatile"):
            collect(r.args[-1])
        return names

    def definition_order(self):
        order, state = [], {}
        defined = [r for r in self.rows if r.shape not in ("root", "instance", "alias", "typename")]

        def visit(r):
            if state.get(r.name) == 2:
                return
            if state.get(r.name) == 1:
                raise TableError("%s: %s derives from itself" % (r.line, r.name))
            state[r.name] = 1
            for n in sorted(self.base_names(r)):
                b = self.by_name[n]
                if b.shape not in ("root",):
                    visit(b)
            state[r.name] = 2
            order.append(r)

        for r in defined:
            visit(r)
        return order


HEADER = """// Generated by gen_schema.py from schema.tbl: do not edit.
"""


def generate(schema):
    h = [HEADER, "#pragma once\n\n#include \"schema/context.h\"\n\nnamespace CTX {\n"]
    h.append("\n// Declarations first: the types refer to each other in cycles.\n")
    for r in schema.rows:
        if r.shape not in ("root", "instance", "alias"):
            h.append("%s %s;\n" % ("struct" if r.shape == "typename" else "class", r.name))
    h.append("\n// Keys.\n")
    for k in sorted(schema.keys - BUILTIN_KEYS):
        h.append('inline constexpr char %s[] = "%s";\n' % (key_constant(k), k))
    aliases = [r for r in schema.rows if r.shape == "alias"]
    if aliases:
        h.append("\n// Choices by kind.\n")
        for r in aliases:
            h.append("using %s = %s;\n" % (r.name, r.args[0].cpp()))
    resolvers = [r for r in schema.rows if r.resolver]
    if resolvers:
        h.append("\n// Types that choose a subclass by the value's content.\n")
        for r in resolvers:
            h.append("template <>\nstruct TypeOf<%s> {\n    static const IContext* Get(const PDF::CObject* value);\n};\n" % r.name)
    names = [r for r in schema.rows if r.shape == "typename"]
    if names:
        h.append("\n// Names that only carry a resolver.\n")
        for r in names:
            h.append("struct %s {\n    static const IContext* GetType(const PDF::CObject* value);\n};\n" % r.name)
            if r.args:
                h.append("template <>\nstruct AcceptsOf<%s> {\n    static bool Accepts(const PDF::CObject* value) {\n        return %s;\n    }\n};\n"
                         % (r.name, " || ".join("AcceptsKind(EKind::%s, value)" % KINDS[k] for k in r.args)))
    accepting = [r for r in schema.rows if r.accepts]
    if accepting:
        h.append("\n// Types that accept other kinds than that of their PDF form as an alternative.\n")
        for r in accepting:
            h.append("template <>\nstruct AcceptsOf<%s> {\n    static bool Accepts(const PDF::CObject* value) {\n        return %s;\n    }\n};\n"
                     % (r.name, " || ".join("AcceptsKind(EKind::%s, value)" % KINDS[k] for k in r.accepts)))
    h.append("\n// Definitions, each after its bases.\n")
    for r in schema.definition_order():
        body = []
        if "resolver" in r.options:
            body.append("    static const IContext* GetType(const PDF::CObject* value);\n")
        if "lookup" in r.options:
            body.append("    const IContext* GetFieldType(const char* key, const PDF::CObject* value) const override;\n")
        if "indexlookup" in r.options:
            body.append("    const IContext* GetFieldType(int index, const PDF::CObject* value) const override;\n")
        if body:
            h.append("class %s : %s {\npublic:\n%s};\n" % (r.name, schema.base_text(r), "".join(body)))
        else:
            h.append("class %s : %s {};\n" % (r.name, schema.base_text(r)))
    h.append("\n}  // namespace CTX\n")

    named = [r for r in schema.rows if r.proto and r.shape not in ("instance",)]
    entries = [(r.name, r.name) for r in named]
    seen = {r.name for r in named}
    for r in schema.rows:
        if r.shape == "instance":
            e = r.args[0]
            schema.instances.setdefault(e.text(), e)
    for text in sorted(schema.instances):
        if text not in seen:
            entries.append((text, schema.instances[text].cpp()))
            seen.add(text)

    c = [HEADER, "#include \"schema/classes.h\"\n#include \"schema/typetable.h\"\n\nnamespace CTX {\n\n"]
    for r in resolvers:
        c.append("const IContext* TypeOf<%s>::Get(const PDF::CObject* value) { return %s::GetType(value); }\n" % (r.name, r.name))
    if resolvers:
        c.append("\n")
    c.append("const STypeEntry g_aTypes[] = {\n")
    for text, cpp in entries:
        c.append('    {"%s", &typeid(%s), &CUnique<%s>::GetType, &TypeOf<%s>::Get},\n' % (text, cpp, cpp, cpp))
    c.append("};\n\nconst int g_nTypes = static_cast<int>(sizeof g_aTypes / sizeof g_aTypes[0]);\n")
    c.append("\n}  // namespace CTX\n")
    return "".join(h), "".join(c)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--check", action="store_true")
    ap.add_argument("--table", default=os.path.join(HERE, "schema.tbl"))
    ap.add_argument("--out", default=HERE)
    args = ap.parse_args()
    try:
        schema = Schema(read_table(args.table))
        header, source = generate(schema)
    except TableError as e:
        print("gen_schema.py: %s" % e, file=sys.stderr)
        return 2
    outputs = {"classes.h": header, "classes.cpp": source}
    if args.check:
        stale = []
        for name, text in outputs.items():
            path = os.path.join(args.out, name)
            try:
                with open(path, encoding="utf-8") as f:
                    if f.read() != text:
                        stale.append(name)
            except OSError:
                stale.append(name)
        if stale:
            print("gen_schema.py: out of date: %s" % ", ".join(stale), file=sys.stderr)
            return 1
        return 0
    for name, text in outputs.items():
        with open(os.path.join(args.out, name), "w", encoding="utf-8") as f:
            f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
