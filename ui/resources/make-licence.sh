#!/usr/bin/env bash
# Writes the licence documents (RTF 165) from their texts; the RTF files are
# committed, run this again after changing a text.
set -euo pipefail
DIR=$(cd "$(dirname "$0")" && pwd)
perl "$DIR/licence/make-licence.pl" "$DIR/licence/licence_en.txt" "$DIR/licence_en.rtf" 1033
perl "$DIR/licence/make-licence.pl" "$DIR/licence/licence_es.txt" "$DIR/licence_es.rtf" 3082
