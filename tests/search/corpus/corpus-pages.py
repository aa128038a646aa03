#!/usr/bin/env python3
"""Writes the pages of a corpus list into a folder, from local copies of the repositories that hold them.

    tests/search/corpus/corpus-pages.py LIST FOLDER OWNER/NAME=GIT_DIR...

Each row's second field says where its page is found: OWNER/NAME@COMMIT:PATH for a page saved as a
file, OWNER/NAME@COMMIT:PATH#N for the body of the Nth response recorded in an HTTP cassette (YAML, as
a test suite's recorder writes it). GIT_DIR is a clone of that repository (a bare one will do).
Nothing is fetched here: the clones are made by hand beforehand.
"""
import base64
import gzip
import os
import re
import subprocess
import sys

import yaml


class _AnyTag(yaml.SafeLoader):
    """Reads a recorder's tagged Ruby objects as plain maps, lists and strings."""


def _untagged(loader, _suffix, node):
    if isinstance(node, yaml.MappingNode):
        return loader.construct_mapping(node, deep=True)
    if isinstance(node, yaml.SequenceNode):
        return loader.construct_sequence(node, deep=True)
    return loader.construct_scalar(node)


_AnyTag.add_multi_constructor("!", _untagged)
_AnyTag.add_multi_constructor("tag:yaml.org,2002:", _untagged)


def _bytes_of(body):
    """The bytes a recorded body stood for: text as it was read, base64 decoded, gzip undone."""
    if isinstance(body, dict):
        data = body.get("base64_string") or body.get("string") or ""
        if body.get("base64_string"):
            data = base64.b64decode(data)
    else:
        data = body or ""
    if isinstance(data, str):
        # A recorder that took the bytes as Latin-1 text: back to the bytes, when they are UTF-8.
        try:
            raw = data.encode("latin-1")
            raw.decode("utf-8")
            data = raw
        except (UnicodeEncodeError, UnicodeDecodeError):
            data = data.encode("utf-8", "surrogateescape")
    if re.fullmatch(rb"[A-Za-z0-9+/=\s]+", data[:2000]) and not data.lstrip().startswith(b"<"):
        data = base64.b64decode(data)
    if data[:2] == b"\x1f\x8b":
        data = gzip.decompress(data)
    return data


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    listing, folder = sys.argv[1], sys.argv[2]
    clones = dict(arg.split("=", 1) for arg in sys.argv[3:])
    os.makedirs(folder, exist_ok=True)
    for line in open(listing, encoding="utf-8"):
        fields = line.rstrip("\n").split("\t")
        if len(fields) < 2 or not fields[0] or fields[0].startswith("#"):
            continue
        name, where = fields[0], fields[1].split(" ")[0]
        found = re.fullmatch(r"([^@]+)@([0-9a-f]{7,40}):([^#]+)(?:#(\d+))?", where)
        if not found or found.group(1) not in clones or "/" in name:
            print(f"skipped: {name}", file=sys.stderr)
            continue
        repo, commit, path, index = found.groups()
        shown = subprocess.run(["git", "--git-dir", clones[repo], "show", f"{commit}:{path}"],
                               capture_output=True, check=True).stdout
        if index is not None:
            recorded = yaml.load(shown, Loader=_AnyTag)
            items = recorded.get("http_interactions", []) if isinstance(recorded, dict) else recorded
            shown = _bytes_of(items[int(index)]["response"]["body"])
        with open(os.path.join(folder, name), "wb") as out:
            out.write(shown)


if __name__ == "__main__":
    main()
