#!/bin/sh
# Checks that the program's dynamic symbol table defines exactly smpeg's 33 C functions.
set -eu
program=$1
expected="SMPEG_actualSpec SMPEG_delete SMPEG_enableaudio SMPEG_enablevideo SMPEG_error SMPEG_filter
SMPEG_getinfo SMPEG_loop SMPEG_move SMPEG_new SMPEG_new_data SMPEG_new_descr SMPEG_new_rwops SMPEG_pause
SMPEG_play SMPEG_playAudio SMPEG_playAudioSDL SMPEG_renderFinal SMPEG_renderFrame SMPEG_rewind SMPEG_scale
SMPEG_scaleXY SMPEG_seek SMPEG_setdisplay SMPEG_setdisplayregion SMPEG_setvolume SMPEG_skip SMPEG_status
SMPEG_stop SMPEG_wantedSpec SMPEGfilter_bilinear SMPEGfilter_deblocking SMPEGfilter_null"
# Every symbol the program defines in its dynamic table, but glibc's stdio marker that an
# i386 program keeps visible.
actual=$(nm -D --defined-only "$program" | awk '$3 != "_IO_stdin_used" { print $3 }' | LC_ALL=C sort)
types=$(nm -D --defined-only "$program" | awk '$3 != "_IO_stdin_used" { print $2 }' | LC_ALL=C sort -u)
if [ "$types" != "T" ]; then
  echo "exported symbols that are not functions: $types"
  exit 1
fi
want=$(printf '%s\n' $expected | LC_ALL=C sort)
if [ "$actual" != "$want" ]; then
  echo "exported functions differ from smpeg's 33:"
  printf '%s\n' "$want" >/tmp/cadenza_exports_want.$$
  printf '%s\n' "$actual" | diff /tmp/cadenza_exports_want.$$ - || true
  rm -f /tmp/cadenza_exports_want.$$
  exit 1
fi
echo "$(printf '%s\n' "$actual" | wc -l) functions exported"
