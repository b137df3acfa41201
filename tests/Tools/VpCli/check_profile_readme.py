#!/usr/bin/env python3
"""Every profile section and key the loader accepts (as `vp profile keys`
lists them from its schema) is documented in the profiles README: the
section has a "### `[name]`" heading and each key appears in backquotes
under it (an indexed key by its prefix).

    check_profile_readme.py VP README
"""
import re
import subprocess
import sys


def schema(vp):
    listing = subprocess.run([vp, "profile", "keys"], check=True, capture_output=True, text=True).stdout
    sections = {}
    current = None
    for line in listing.splitlines():
        if line.startswith("["):
            current = line[1:line.index("]")]
            sections[current] = []
        elif line.startswith("  "):
            key = line.split()[0]
            sections[current].append(key[:-1] if key.endswith("N") and key[:-1].endswith(".") else key)
    return sections


def documented(readme):
    """Section name -> the text under its heading."""
    parts = re.split(r"^(#{2,3} .*)$", readme, flags=re.M)
    texts = {}
    for heading, body in zip(parts[1::2], parts[2::2]):
        for name in re.findall(r"`\[([^\]]+)\]`", heading):
            texts[name] = body
    return texts


def main():
    vp, readme_path = sys.argv[1], sys.argv[2]
    texts = documented(open(readme_path, encoding="utf-8").read())
    missing = []
    sections = schema(vp)
    for section, keys in sections.items():
        if section not in texts:
            missing.append("[%s]: no heading" % section)
            continue
        for key in keys:
            if key not in ("", "N") and "`" + key not in texts[section]:
                missing.append("[%s] %s" % (section, key))
    if not sections:
        missing.append("vp profile keys listed nothing")
    for line in missing:
        print("undocumented: " + line)
    print("%d sections, %d keys checked" % (len(sections), sum(len(k) for k in sections.values())))
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
