#!/usr/bin/python3
"""Prints properties of one module of an Android.bp as mini-soong reads them.

mini-soong's Makefile recipes carry the flags and sources of a module but
drop the properties it does not act on (cpp_std, version_script, vendor,
compile_multilib); this takes those from mini-soong's own parse of the file.
A property the module does not set comes from its defaults modules, as Soong
does for a scalar; lists are the defaults' items followed by the module's own.

    soong_properties.py ANDROID_BP MODULE PROPERTY...

prints "PROPERTY value..." for each property that is set (list items
separated by blanks, booleans as true/false), nothing for one that is not.
"""
import sys

from mini_soong.model import Module
from mini_soong.parser import soong


def lookup(modules, name, path):
    module = modules[name]
    found = []
    for default in module.get("defaults", []):
        value = lookup(modules, default, path)
        if value is not None:
            found.append(value)
    own = module
    for key in path.split("."):
        own = own.get(key) if isinstance(own, dict) else None
        if own is None:
            break
    if isinstance(own, list) or (own is None and found and isinstance(found[0], list)):
        return [item for value in found for item in value] + (own or [])
    return own if own is not None else (found[0] if found else None)


def text(value):
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, list):
        return " ".join(str(item) for item in value)
    return str(value)


def main(argv):
    if len(argv) < 3:
        sys.exit("usage: soong_properties.py ANDROID_BP MODULE PROPERTY...")
    with open(argv[0]) as bp:
        parsed = soong.parseString(bp.read(), parseAll=True)
    modules = {m.arguments["name"]: m.arguments for m in parsed
               if isinstance(m, Module) and "name" in m.arguments}
    if argv[1] not in modules:
        sys.exit(f"{argv[0]}: no module {argv[1]}")
    for path in argv[2:]:
        value = lookup(modules, argv[1], path)
        if value is not None:
            print(f"{path} {text(value)}".rstrip())


if __name__ == "__main__":
    main(sys.argv[1:])
