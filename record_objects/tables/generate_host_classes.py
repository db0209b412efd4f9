#!/usr/bin/env python3
"""Writes the typed host table classes of namespace QXRO from HostClasses.txt.

usage: generate_host_classes.py <table> <header out> <source out>
"""
import sys

CLASS_COUNT = 568
ROOTS = {"Record": "AW::CRoRecord", "Container": "AW::CRoContainer"}

# kind: (C++ value type, getter, setter)
KINDS = {
    "text": ("UnicodeString", "GetWString", "SetWString"),
    "integer": ("std::int32_t", "GetInteger", "SetInteger"),
    "boolean": ("bool", "GetBoolean", "SetBoolean"),
    "int64": ("std::int64_t", "GetInt64", "SetInt64"),
    "date": ("TDateTime", None, "SetDate"),
    "time": ("TDateTime", None, "SetTime"),
}
KEY_KINDS = {
    "text": ("const UnicodeString&", "AddString"),
    "int64": ("std::int64_t", "AddInt64"),
    "boolean": ("bool", "AddBool"),
}


class TableError(Exception):
    pass


class HostClass:
    def __init__(self, name, base, number, line):
        self.name, self.base, self.number, self.line = name, base, number, line
        self.accessors = []


def parse(path):
    classes, by_name, empty = [], {}, set()
    numbers = {}
    current = None
    for line_no, raw in enumerate(open(path, encoding="utf-8"), 1):
        text = raw.split("#", 1)[0].rstrip()
        if not text.strip():
            continue
        words = text.split()
        where = f"{path}:{line_no}"
        if raw[0].isspace():
            if current is None:
                raise TableError(f"{where}: accessor without a class")
            current.accessors.append((words, where))
            continue
        if words[0] == "empty" and len(words) == 2:
            number = int(words[1])
            if number in numbers or number in empty:
                raise TableError(f"{where}: class number {number} given twice")
            empty.add(number)
            current = None
            continue
        if words[0] == "abstract" and len(words) == 3:
            cls = HostClass(words[1], words[2], None, where)
        elif words[0] == "class" and len(words) == 4:
            cls = HostClass(words[2], words[3], int(words[1]), where)
            if cls.number in numbers or cls.number in empty:
                raise TableError(f"{where}: class number {cls.number} given twice")
            numbers[cls.number] = cls
        else:
            raise TableError(f"{where}: cannot read '{text.strip()}'")
        if cls.name in by_name:
            raise TableError(f"{where}: class {cls.name} given twice")
        if cls.base not in ROOTS and (cls.base not in by_name or by_name[cls.base].number is not None):
            raise TableError(f"{where}: base {cls.base} is not an abstract base named above")
        by_name[cls.name] = cls
        classes.append(cls)
        current = cls
    missing = [n for n in range(CLASS_COUNT) if n not in numbers and n not in empty]
    outside = [n for n in list(numbers) + list(empty) if not 0 <= n < CLASS_COUNT]
    if missing or outside:
        raise TableError(f"{path}: class numbers missing {missing[:5]} or outside 0..{CLASS_COUNT - 1} {outside[:5]}")
    return classes, by_name, numbers


def enum_name(cls):
    return "e" + cls.name[2:] if cls.name.startswith("Aw") else "e" + cls.name


def root_of(cls, by_name):
    while cls.base not in ROOTS:
        cls = by_name[cls.base]
    return cls.base


def base_type(cls):
    return ROOTS.get(cls.base, cls.base)


def target_type(name, by_name, where):
    if name == "Container":
        return "AW::CRoContainer"
    if name not in by_name:
        raise TableError(f"{where}: unknown class {name}")
    return name


def accessor_code(cls, words, where, by_name):
    """(declaration, definition) of one accessor line."""
    op, args = words[0], words[1:]
    q = f"{cls.name}::"
    number_const = None if cls.number is None else enum_name(cls)

    def need_number():
        if number_const is None:
            raise TableError(f"{where}: {op} needs a numbered class")
        return number_const

    if op in ("get", "set", "getset") and len(args) == 2:
        field, kind = args
        if kind not in KINDS:
            raise TableError(f"{where}: unknown kind {kind}")
        value_type, getter, setter = KINDS[kind]
        out = []
        if op in ("get", "getset"):
            if getter is None:
                raise TableError(f"{where}: a {kind} field has no getter")
            out.append((f"{value_type} Get_{field}();",
                        f"{value_type} {q}Get_{field}() {{\n"
                        f"    static CFieldNoCache field;\n"
                        f"    return {getter}(FieldNo(field, *this, \"{field}\"));\n}}\n"))
        if op in ("set", "getset"):
            param = "const UnicodeString&" if kind == "text" else value_type
            out.append((f"void Set_{field}({param} value);",
                        f"void {q}Set_{field}({param} value) {{\n"
                        f"    static CFieldNoCache field;\n"
                        f"    {setter}(FieldNo(field, *this, \"{field}\"), value);\n}}\n"))
        return out
    if op == "indexed" and len(args) == 2:
        field, kind = args
        value_type, getter, setter = KINDS[kind]
        param = "const UnicodeString&" if kind == "text" else value_type
        return [
            (f"{value_type} Get_{field}(std::int32_t index);",
             f"{value_type} {q}Get_{field}(std::int32_t index) {{\n"
             f"    static CFieldNoCache field;\n"
             f"    return {getter}(FieldNo(field, *this, \"{field}\") + index);\n}}\n"),
            (f"void Set_{field}(std::int32_t index, {param} value);",
             f"void {q}Set_{field}(std::int32_t index, {param} value) {{\n"
             f"    static CFieldNoCache field;\n"
             f"    {setter}(FieldNo(field, *this, \"{field}\") + index, value);\n}}\n"),
        ]
    if op in ("refget", "refset") and len(args) == 3:
        if root_of(cls, by_name) != "Record":
            raise TableError(f"{where}: references belong to records")
        method, ref, target = args[0], int(args[1]), target_type(args[2], by_name, where)
        if op == "refget":
            return [(f"{target}* {method}();",
                     f"{target}* {q}{method}() {{ return As<{target}>(_GetObject({ref})); }}\n")]
        return [(f"void {method}({target}* object);",
                 f"void {q}{method}({target}* object) {{ _SetObject({ref}, object); }}\n")]
    if op == "item" and len(args) == 1:
        if root_of(cls, by_name) != "Container":
            raise TableError(f"{where}: items belong to containers")
        target = target_type(args[0], by_name, where)
        return [(f"{target}* GetItem(std::int32_t index);",
                 f"{target}* {q}GetItem(std::int32_t index) {{ return As<{target}>(AW::CRoContainer::GetItem(index)); }}\n")]
    if op == "create" and not args:
        number = need_number()
        return [(f"static {cls.name}* CreateRecord(AW::CRoDatabase& database);",
                 f"{cls.name}* {q}CreateRecord(AW::CRoDatabase& database) {{\n"
                 f"    return As<{cls.name}>(database.CreateRecord({number}));\n}}\n")]
    if op == "getrecord" and not args:
        number = need_number()
        return [(f"static {cls.name}* GetRecord(AW::CRoDatabase& database, std::int64_t id);",
                 f"{cls.name}* {q}GetRecord(AW::CRoDatabase& database, std::int64_t id) {{\n"
                 f"    AW::CRoKey key;\n    key.AddInt64(id);\n"
                 f"    return As<{cls.name}>(database.GetRecord({number}, key));\n}}\n")]
    if op == "loadrecord" and args:
        number = need_number()
        params, adds, fields = [], [], []
        for part in args:
            pieces = part.split(":")
            if len(pieces) != 3 or pieces[1] not in KEY_KINDS:
                raise TableError(f"{where}: cannot read key part '{part}'")
            field, kind, name = pieces
            param_type, add = KEY_KINDS[kind]
            params.append(f"{param_type} {name}")
            adds.append(f".{add}({name})")
            fields.append(f".Add({int(field)})")
        signature = ", ".join(["AW::CRoDatabase& database"] + params)
        return [(f"static {cls.name}* LoadRecord({signature});",
                 f"{cls.name}* {q}LoadRecord({signature}) {{\n"
                 f"    AW::CRoKey key;\n    key{''.join(adds)};\n"
                 f"    AW::CRoFieldNos fields;\n    fields{''.join(fields)};\n"
                 f"    return As<{cls.name}>(database.LoadRecord({number}, key, fields));\n}}\n")]
    raise TableError(f"{where}: cannot read accessor '{' '.join(words)}'")


def generate(table, header_path, source_path):
    classes, by_name, numbers = parse(table)
    banner = f"// Generated from record_objects/tables/{table.rsplit('/', 1)[-1]} by generate_host_classes.py; do not edit.\n"

    h = [banner, "#pragma once\n\n#include <cstdint>\n\n#include \"record_objects/tables/QXRO_Support.h\"\n\n",
         "namespace QXRO {\n\n// Host class numbers.\nenum EClass : std::int32_t {\n"]
    for n in sorted(numbers):
        h.append(f"    {enum_name(numbers[n])} = {n},\n")
    h.append("};\n\n")
    h.append(f"inline constexpr std::int32_t kClassCount = {CLASS_COUNT};\n\n")
    h.append("// A new object of the class of a class number, linked to the host; none for a number\n"
             "// without a class or outside the table.\n"
             "AW::ARoObject* MakeTableObject(std::int32_t classNo);\n\n")
    h.append("// One row per typed class and abstract base, in the order of the table.\n"
             "struct CHostClassInfo {\n    std::int32_t number;  // -1 for an abstract base\n"
             "    const char* name;\n    const char* base;  // \"Record\", \"Container\" or an abstract base\n};\n"
             "extern const CHostClassInfo kHostClasses[];\n"
             f"inline constexpr int kHostClassInfoCount = {len(classes)};\n\n")
    for cls in classes:
        h.append(f"class {cls.name};\n")
    h.append("\n")

    s = [banner, "#include \"record_objects/tables/QXRO_HostClasses.h\"\n\nnamespace QXRO {\n\n"]
    for cls in classes:
        decls, defs = [], []
        for words, where in cls.accessors:
            for decl, definition in accessor_code(cls, words, where, by_name):
                decls.append(decl)
                defs.append(definition)
        h.append(f"class {cls.name} : public {base_type(cls)} {{\npublic:\n    {cls.name}();\n    ~{cls.name}() override;\n")
        for decl in decls:
            h.append(f"    {decl}\n")
        h.append("};\n\n")
        base_init = f"{base_type(cls)}(0, true)" if cls.base in ROOTS else f"{cls.base}()"
        s.append(f"{cls.name}::{cls.name}() : {base_init} {{}}\n{cls.name}::~{cls.name}() = default;\n")
        s.extend(defs)
        s.append("\n")
    h.append("}  // namespace QXRO\n")

    s.append("namespace {\n\nusing TFactory = AW::ARoObject* (*)();\n\n"
             "template <class T>\nAW::ARoObject* Make() { return new T; }\n\n"
             "AW::ARoObject* MakeNothing() { return nullptr; }\n\n"
             f"constexpr TFactory kFactories[kClassCount] = {{\n")
    for n in range(CLASS_COUNT):
        s.append(f"    &Make<{numbers[n].name}>,\n" if n in numbers else f"    &MakeNothing,  // {n}\n")
    s.append("};\n\n}  // namespace\n\n")
    s.append("AW::ARoObject* MakeTableObject(std::int32_t classNo) {\n"
             "    if (classNo < 0 || classNo >= kClassCount) return nullptr;\n"
             "    return kFactories[classNo]();\n}\n\n")
    s.append("const CHostClassInfo kHostClasses[] = {\n")
    for cls in classes:
        s.append(f"    {{{-1 if cls.number is None else cls.number}, \"{cls.name}\", \"{cls.base}\"}},\n")
    s.append("};\n\n}  // namespace QXRO\n")

    for path, parts in ((header_path, h), (source_path, s)):
        with open(path, "w", encoding="utf-8") as out:
            out.write("".join(parts))


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    try:
        generate(*sys.argv[1:])
    except TableError as error:
        sys.exit(f"error: {error}")
