#!/bin/sh
# Every text the library logs or raises is a named constant: no string literal stands in
# the text or format position of a call of the log and failure vocabulary. A bare "%s"
# (which hands a name or a text through) is allowed there, and literals in the other
# arguments (names handed to "%s") are not looked at. Each verb of the vocabulary must be
# found at least once, so that a renamed verb cannot leave the check with nothing to see.
# usage: check_named_texts.sh FILE...              (exit 1 and a line per literal found)
#        check_named_texts.sh --self-test FIXTURE  (the literals found are exactly the
#                                                   fixture's lines marked "// inline")
set -eu

if [ "${1:-}" = "--self-test" ]; then
    fixture=$2
    if out=$("$0" "$fixture" 2>&1); then
        echo "$out"
        echo "check_named_texts.sh passed $fixture, which holds literals"
        exit 1
    fi
    found=$(echo "$out" | sed -n 's/^[^:]*:\([0-9][0-9]*\): .*/\1/p' | sort -n | tr '\n' ' ')
    marked=$(grep -n '// inline' "$fixture" | cut -d: -f1 | sort -n | tr '\n' ' ')
    if [ -z "$marked" ] || [ "$found" != "$marked" ]; then
        echo "literals reported on lines: $found"
        echo "lines marked // inline:     $marked"
        exit 1
    fi
    echo "the fixture's literals were all found, and only they: lines $found"
    exit 0
fi

[ $# -gt 0 ] || { echo "usage: $0 FILE... | --self-test FIXTURE" >&2; exit 2; }

# verb and the index (from 0) of its text or format argument; "?" marks a verb that the
# library need not call (compose_int is the tests' way to compose_int_at).
awk -v vocabulary='log_message:0 log_text:0 compose:0 log_buffer:0 fail:1 fail_text:1
    fail_composed:1 fail_with_suffix:1 log_into:1 compose_into:1 compose_int:2? compose_int_at:2
    throw_exception:2' '
BEGIN {
    n = split(vocabulary, entries, /[ \n\t]+/)
    for (i = 1; i <= n; i++) {
        if (entries[i] == "") continue
        split(entries[i], kv, ":")
        position[kv[1]] = kv[2] + 0
        if (kv[2] !~ /\?$/) seen[kv[1]] = 0
    }
    bad = 0; calls = 0
}
FNR == 1 && NR > 1 { scan(previous) }
FNR == 1 { previous = FILENAME; text = "" }
{ text = text $0 "\n" }
END {
    if (NR > 0) scan(previous)
    missing = ""
    for (v in seen) if (seen[v] == 0) missing = missing " " v
    if (missing != "") {
        print "no call found of:" missing
        bad = 1
    }
    print calls " calls of the vocabulary checked" > "/dev/stderr"
    exit bad
}

# Frames of open brackets; a frame of a verb call counts its arguments, and of the one that
# holds the text it keeps the first token, the number of tokens and the first literal.
function scan(file,    i, c, d, len, line, ident, pending, j, lit, lit_line) {
    len = length(text); line = 1; depth = 0; pending = ""
    for (i = 1; i <= len; i++) {
        c = substr(text, i, 1)
        if (c == "\n") { line++; continue }
        d = substr(text, i, 2)
        if (d == "//") {
            while (i <= len && substr(text, i, 1) != "\n") i++
            line++
            continue
        }
        if (d == "/*") {
            for (i += 2; i <= len && substr(text, i, 2) != "*/"; i++)
                if (substr(text, i, 1) == "\n") line++
            i++
            continue
        }
        if (c ~ /[ \t\r]/) continue
        if (c ~ /[A-Za-z_]/) {
            for (j = i; j <= len && substr(text, j, 1) ~ /[A-Za-z0-9_]/; j++) ;
            ident = substr(text, i, j - i)
            token(line, "ident", ident)
            pending = ident
            i = j - 1
            continue
        }
        if (c == "\"" || c == "'\''") {
            lit_line = line
            for (j = i + 1; j <= len && substr(text, j, 1) != c; j++)
                if (substr(text, j, 1) == "\\") j++
            lit = substr(text, i, j - i + 1)
            token(lit_line, c == "\"" ? "string" : "char", lit)
            i = j
            pending = ""
            continue
        }
        if (c == "(" || c == "[" || c == "{") {
            token(line, "open", c)
            depth++
            verb[depth] = (c == "(" && pending in position) ? pending : ""
            arg[depth] = 0
            begin_argument(depth)
            pending = ""
            continue
        }
        if (c == ")" || c == "]" || c == "}") {
            if (depth > 0) {
                end_argument(file, depth)
                depth--
            }
            pending = ""
            continue
        }
        if (c == "," && depth > 0) {
            end_argument(file, depth)
            arg[depth]++
            begin_argument(depth)
            pending = ""
            continue
        }
        token(line, "punct", c)
        pending = ""
    }
}

function in_text(k) {
    return verb[k] != "" && arg[k] == position[verb[k]]
}

function begin_argument(k) {
    tokens[k] = 0; first[k] = ""; literal[k] = ""; literal_line[k] = 0
}

# A token counts for the innermost enclosing text argument, also inside brackets within it.
function token(line, kind, value,    k) {
    for (k = depth; k > 0 && !in_text(k); k--) ;
    if (k == 0) return
    if (tokens[k]++ == 0) first[k] = value
    if (kind == "string" && literal[k] == "") {
        literal[k] = value
        literal_line[k] = line
    }
}

function end_argument(file, k,    v) {
    if (!in_text(k) || tokens[k] == 0) return
    v = verb[k]
    # A declaration or definition of the verb names a type here, not a text.
    if (first[k] ~ /^(const|char|JNIEnv|MessageBuffer|va_list)$/) return
    if (v in seen) seen[v]++
    calls++
    if (literal[k] != "" && !(tokens[k] == 1 && literal[k] == "\"%s\"")) {
        print file ":" literal_line[k] ": " v ": literal " literal[k] " where a named text belongs"
        bad = 1
    }
}
' "$@"
