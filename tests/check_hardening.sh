#!/bin/sh
# Fails unless every ELF file named was built with the hardening flags, naming the file and
# each property it lacks:
#   BIND_NOW       -Wl,-z,now: FLAGS BIND_NOW or FLAGS_1 NOW in the dynamic section
#   GNU_RELRO      -Wl,-z,relro: a GNU_RELRO program header
#   stack protector -fstack-protector-strong: __stack_chk_fail imported (every binary of
#                  ours has functions with local buffers, so each must call it)
#   fortified calls -D_FORTIFY_SOURCE: no plain printf-family import. At level 2 the C
#                  library's headers send each of these calls to its __*_chk variant, which
#                  the compiler folds only into puts, fputs or putchar, never back; other
#                  fortifiable calls (memcpy, snprintf) stay plain wherever the compiler
#                  cannot see the buffer's size, so their presence proves nothing.
#   run path       no empty entry in RPATH or RUNPATH (a leading, trailing or doubled ":"):
#                  the loader reads an empty entry as the working directory.
# usage: check_hardening.sh FILE...
set -eu
[ "$#" -gt 0 ] || { echo "usage: check_hardening.sh FILE..." >&2; exit 2; }
export LC_ALL=C
unfortified='printf|fprintf|vprintf|vfprintf|dprintf|vdprintf'
status=0
for file in "$@"; do
    missing=""
    if ! readelf -h "$file" > /dev/null 2>&1; then
        echo "$file: not an ELF file" >&2
        status=1
        continue
    fi
    dynamic=$(readelf -d -W "$file")
    echo "$dynamic" | grep -Eq '\(FLAGS\) +.*BIND_NOW|\(FLAGS_1\) +Flags:.* NOW( |$)' ||
        missing="$missing|no BIND_NOW (link with -Wl,-z,now)"
    readelf -l -W "$file" | grep -q '^ *GNU_RELRO ' ||
        missing="$missing|no GNU_RELRO segment (link with -Wl,-z,relro)"
    # readelf shows each as "Library rpath: [a:b]" or "Library runpath: [a:b]".
    echo "$dynamic" | sed -n 's/.*(R\(UN\)\{0,1\}PATH) .*: \[\(.*\)\]$/\2/p' | grep -Eq '^$|^:|:$|::' &&
        missing="$missing|empty run path entry (the working directory): $(echo "$dynamic" | grep -E '\(R(UN)?PATH\)' | sed 's/.*: //' | tr '\n' ' ')"
    # The undefined dynamic symbols, without their version.
    imports=$(readelf --dyn-syms -W "$file" | awk '$7 == "UND" { sub(/@.*/, "", $8); print $8 }')
    echo "$imports" | grep -qx '__stack_chk_fail' ||
        missing="$missing|no stack protector: __stack_chk_fail not imported (compile with -fstack-protector-strong)"
    plain=$(echo "$imports" | grep -Ex "$unfortified" | tr '\n' ' ')
    [ -z "$plain" ] ||
        missing="$missing|no fortified calls: imports ${plain}(compile with -D_FORTIFY_SOURCE=2 and -O)"
    if [ -n "$missing" ]; then
        echo "$missing" | tr '|' '\n' | sed '/^$/d' | sed "s|^|$file: |" >&2
        status=1
    else
        echo "$file: hardened (BIND_NOW, GNU_RELRO, stack protector, fortified calls, run path)"
    fi
done
exit $status
