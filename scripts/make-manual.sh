#!/usr/bin/env bash
# Writes the manual page of the command-line player from its own help:
# help2man turns `localplayer --help` and `--version` into the page, and
# the help of every command joins it as the section COMMANDS.
# Usage: scripts/make-manual.sh path/to/localplayer out/localplayer.1
set -euo pipefail
tool=$1
out=$2
include=$(mktemp)
trap 'rm -f "$include"' EXIT

# roff reads a backslash as an escape and a leading dot or quote as a request.
escape() { sed -e 's/\\/\\e/g' -e "s/^\([.']\)/\\\\\&\1/"; }

{
    echo "[COMMANDS]"
    # The commands as the tool's own help lists them.
    commands=$("$tool" --help | sed -n '/^Subcommands:/,$p' | awk '/^  [a-z]/ { print $1 }')
    for command in $commands; do
        echo ".SS \"localplayer $command\""
        echo ".nf"
        "$tool" "$command" --help | escape
        echo ".fi"
    done
    echo "[EXIT STATUS]"
    echo "0 success, 1 an error (a file that does not open, a failed write, a damaged recording"
    echo "for check), 2 a wrong command line, 128 and the signal's number when a signal stopped"
    echo "it (130 for Ctrl-C), 141 when the reader of standard output went away."
} >"$include"

help2man --no-info --no-discard-stderr --section 1 \
    --name "look into, check, play and unpack surveillance recordings (.qrd and .kt7)" \
    --include "$include" --output "$out" "$tool"
