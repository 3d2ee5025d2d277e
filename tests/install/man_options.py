#!/usr/bin/env python3
"""Keeps the manual page and `kestrane --help` in step.

    man_options.py KESTRANE MANPAGE   the options of --help and of the page's OPTIONS must match
    man_options.py --self-test        the two readers and the comparison, on small fixtures

An option is its name and the name of its value ("--capture OUT", "--trace"); the show's own
words in the usage line ("[wind] [gamma N]") count as options too. Whatever the program lists
is read at test time, so a new option only has to be described in both places.
"""

import re
import subprocess
import sys

# An option line of --help: indented a little (continuations are indented further), the tag
# ("--capture OUT", "-h, --help"), then two blanks and the description, or the end of the line.
HELP_OPTION = re.compile(r"^ {1,6}(-\S.*?)(?: {2,}|$)")
USAGE_WORD = re.compile(r"\[([^\]]+)\]")


def help_options(text):
    """The set of (name, value name) pairs that --help lists."""
    found = set()
    for line in text.splitlines():
        if line.startswith("usage:"):
            for word in USAGE_WORD.findall(line):
                parts = word.split()
                if parts[0] == "options" or parts[0].startswith("-"):
                    continue  # the placeholder for the list below, or an option listed there
                found.add((parts[0], " ".join(parts[1:])))
            continue
        m = HELP_OPTION.match(line)
        if m:
            found |= tag_options(m.group(1))
    return found


def tag_options(tag):
    """(name, value name) pairs of one tag: "-h, --help" has two names, "gamma N" a value."""
    names = tag.split(", ")
    names[-1], _, value = names[-1].partition(" ")
    return {(name, value.strip()) for name in names}


def roff_args(text):
    """Splits a macro's arguments the way roff does: by blanks, double quotes group."""
    args, current, quoted, any_char = [], "", False, False
    i = 0
    while i < len(text):
        c = text[i]
        if c == '"':
            if quoted and text[i + 1 : i + 2] == '"':
                current += '"'
                i += 1
            else:
                quoted = not quoted
                any_char = True
        elif c in " \t" and not quoted:
            if current or any_char:
                args.append(current)
            current, any_char = "", False
        else:
            current += c
        i += 1
    if current or any_char:
        args.append(current)
    return args


def roff_plain(text):
    """The printed text of roff escapes we use: fonts dropped, \\- and friends as characters."""
    text = re.sub(r"\\f(\[[^\]]*\]|\(..|.)", "", text)
    text = text.replace("\\-", "-").replace("\\ ", " ").replace("\\&", "").replace("\\e", "\\")
    return text


# Macros whose arguments alternate between two fonts are printed without blanks between them.
ALTERNATING = {"BI", "BR", "IB", "IR", "RB", "RI"}


def tag_text(line):
    """The printed text of the line that follows .TP."""
    if line.startswith("."):
        macro, _, rest = line[1:].partition(" ")
        args = roff_args(rest)
        line = ("" if macro in ALTERNATING else " ").join(args)
    return roff_plain(line).strip()


def man_options(source):
    """The set of (name, value name) pairs tagged under .SH OPTIONS."""
    found = set()
    section = None
    lines = source.splitlines()
    for i, line in enumerate(lines):
        if line.startswith(".SH"):
            section = " ".join(roff_args(line[3:].strip()))
            continue
        if section != "OPTIONS" or not line.startswith(".TP"):
            continue
        if i + 1 >= len(lines):
            raise ValueError(".TP without a tag at the end of the page")
        found |= tag_options(tag_text(lines[i + 1]))
    return found


def describe(entries):
    return ", ".join(sorted(f"{n} {v}".strip() for n, v in entries))


def compare(help_set, man_set):
    """Messages for every option found in one place only; empty when the two agree."""
    problems = []
    if not help_set:
        problems.append("no options read from --help")
    if not man_set:
        problems.append("no options read from the OPTIONS section of the manual page")
    only_help = help_set - man_set
    only_man = man_set - help_set
    if only_help:
        problems.append("in --help but not in the manual page's OPTIONS: " + describe(only_help))
    if only_man:
        problems.append("in the manual page's OPTIONS but not in --help: " + describe(only_man))
    return problems


def check(kestrane, manpage):
    run = subprocess.run([kestrane, "--help"], capture_output=True, text=True, check=False)
    if run.returncode != 0:
        print(f"kestrane --help exited with {run.returncode}: {run.stderr}", file=sys.stderr)
        return 1
    with open(manpage, encoding="utf-8") as f:
        source = f.read()
    problems = compare(help_options(run.stdout), man_options(source))
    for p in problems:
        print(p, file=sys.stderr)
    return 1 if problems else 0


# Fixtures for the readers, each with the set read by hand.
HELP_CASES = [
    (
        "plain, valued and aliased options, a wrapped description",
        "usage: prog [wind] [gamma N] [options]\n"
        "\n"
        "Text that mentions --capture in passing.\n"
        "  --capture OUT    render: OUT is a directory or\n"
        "                   -a continuation that starts with a dash\n"
        "  --trace          report events\n"
        "  -h, --help       show this text\n"
        "  --a-very-long-option VALUE\n"
        "                   its description on the next line\n",
        {("wind", ""), ("gamma", "N"), ("--capture", "OUT"), ("--trace", ""), ("-h", ""),
         ("--help", ""), ("--a-very-long-option", "VALUE")},
    ),
    (
        "a usage line that names an option of the list below",
        "usage: prog [--help] [options]\n  --help           show this text\n",
        {("--help", "")},
    ),
]

MAN_CASES = [
    (
        "the font macros the page uses, and text outside OPTIONS",
        ".TH X 1\n.SH DESCRIPTION\n.TP\n.B \\-\\-not\\-an\\-option\n"
        ".SH OPTIONS\n.SS \"Playing\"\n.TP\n.B wind\nwindowed\n.TP\n.BI gamma \" N\"\ngamma\n"
        ".TP\n.BI \\-\\-out \" FILE.png\"\nfile\n.TP\n\\fB\\-\\-trace\\fR\ntrace\n"
        ".TP\n.BR \\-h \", \" \\-\\-help\nhelp\n"
        ".SH EXIT STATUS\n.TP\n.B 64\nusage\n",
        {("wind", ""), ("gamma", "N"), ("--out", "FILE.png"), ("--trace", ""), ("-h", ""),
         ("--help", "")},
    ),
    (
        "a quoted section name and a value set in italics",
        ".SH \"OPTIONS\"\n.TP\n.B \\-\\-fps\n.TP\n\\fB\\-\\-to\\fR \\fIT\\fR\nlast\n",
        {("--fps", ""), ("--to", "T")},
    ),
]

HELP_TEXT = "usage: p [wind] [options]\n  --fps N   rate\n  --trace   trace\n"
MAN_TEXT = ".SH OPTIONS\n.TP\n.B wind\n.TP\n.BI \\-\\-fps \" N\"\n.TP\n.B \\-\\-trace\n"
# A change to one side only, and the message it must give (None: the two still agree).
COMPARE_CASES = [
    ("both the same", HELP_TEXT, MAN_TEXT, None),
    ("a new option in --help only", HELP_TEXT + "  --threads N   threads\n", MAN_TEXT,
     "in --help but not in the manual page's OPTIONS: --threads N"),
    ("a new option in the page only", HELP_TEXT, MAN_TEXT + ".TP\n.B \\-\\-stats\n",
     "in the manual page's OPTIONS but not in --help: --stats"),
    ("a value added in --help only", HELP_TEXT.replace("--trace   ", "--trace F  "), MAN_TEXT,
     "in --help but not in the manual page's OPTIONS: --trace F"),
    ("a word of the usage line missing from the page",
     HELP_TEXT.replace("[wind]", "[wind] [gamma N]"), MAN_TEXT,
     "in --help but not in the manual page's OPTIONS: gamma N"),
    ("a page whose options section is gone", HELP_TEXT, MAN_TEXT.replace("OPTIONS", "USAGE"),
     "no options read from the OPTIONS section of the manual page"),
]


def self_test():
    failures = []
    for name, text, expected in HELP_CASES:
        got = help_options(text)
        if got != expected:
            failures.append(f"help reader, {name}: got {sorted(got)}, expected {sorted(expected)}")
    for name, text, expected in MAN_CASES:
        got = man_options(text)
        if got != expected:
            failures.append(f"page reader, {name}: got {sorted(got)}, expected {sorted(expected)}")
    for name, help_text, man_text, message in COMPARE_CASES:
        problems = compare(help_options(help_text), man_options(man_text))
        if message is None and problems:
            failures.append(f"comparison, {name}: unexpected {problems}")
        if message is not None and message not in problems:
            failures.append(f"comparison, {name}: expected '{message}' among {problems}")
    for f in failures:
        print(f, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    if sys.argv[1:] == ["--self-test"]:
        sys.exit(self_test())
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(check(sys.argv[1], sys.argv[2]))
