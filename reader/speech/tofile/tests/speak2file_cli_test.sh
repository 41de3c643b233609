#!/usr/bin/env bash
# lectavo-dev speak2file as a user runs it, checked by the peers: a Polish
# text of three paragraphs to MP3 parts (ffprobe reads each as MP3, id3v2
# shows the frames with their Polish letters), to Ogg (ogginfo finds every
# part clean) and to one WAV (soxi agrees with the MP3 parts' length); every
# output has the mode the umask gives; a text that gives no audio stops the
# job with exit status 1 and no output; the user's dictionary is kept in
# their settings folder, never in the current one.
set -euo pipefail
dev=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TMPDIR=$work/tmp XDG_CONFIG_HOME=$work/xdg LECTAVO_AUDIO=null
mkdir -p "$TMPDIR"
printf 'Zażółć gęślą jaźń. Ala ma kota.\nŻółw idzie powoli przez las.\nTrzeci akapit jest krótki.\n' > "$work/książka.txt"

fail() { echo "FAIL: $*" >&2; exit 1; }
umask 027
# The jobs run in a folder of their own: nothing of theirs may land there.
mkdir "$work/cwd"
cd "$work/cwd"

"$dev" speak2file --type mp3 --division paragraphs --dest "$work/mp3" "$work/książka.txt" > "$work/mp3.log"
grep -q '^finished 517$' "$work/mp3.log" || fail "mp3 job: $(cat "$work/mp3.log")"
[ "$(grep -c '^output ' "$work/mp3.log")" = 3 ] || fail "three MP3 parts expected"
total=0
for n in 1 2 3; do
  f="$work/mp3/książka_$n.mp3"
  [ "$(ffprobe -v error -select_streams a:0 -show_entries stream=codec_name -of csv=p=0 "$f")" = mp3 ] ||
    fail "$f is not MP3"
  d=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$f")
  awk -v d="$d" 'BEGIN { exit !(d > 0.5) }' || fail "$f lasts $d s"
  samples=$(ffmpeg -v error -i "$f" -f s16le -ac 1 - | wc -c)
  total=$((total + samples / 2))
  tags=$(id3v2 -l "$f")
  grep -q 'TALB (Album/Movie/Show title): książka' <<< "$tags" || fail "album of $f: $tags"
  grep -q "TRCK (Track number/Position in set): $n" <<< "$tags" || fail "track of $f: $tags"
  grep -q 'TCON (Content type): Speech' <<< "$tags" || fail "genre of $f: $tags"
done
tags=$(id3v2 -l "$work/mp3/książka_1.mp3")
grep -q 'TIT2 (Title/songname/content description): Zażółć gęślą jaźń.' <<< "$tags" || fail "title of part 1: $tags"
tags=$(id3v2 -l "$work/mp3/książka_2.mp3")
grep -q 'TIT2 (Title/songname/content description): Żółw idzie powoli przez las.' <<< "$tags" ||
  fail "title of part 2: $tags"

"$dev" speak2file --type ogg --division paragraphs --dest "$work/ogg" "$work/książka.txt" > "$work/ogg.log"
grep -q '^finished 517$' "$work/ogg.log" || fail "ogg job: $(cat "$work/ogg.log")"
for n in 1 2 3; do
  ogginfo "$work/ogg/książka_$n.ogg" > "$work/ogginfo.log" 2>&1 || fail "ogginfo: $(cat "$work/ogginfo.log")"
  if grep -Eiq 'warning|error' "$work/ogginfo.log"; then fail "ogginfo: $(cat "$work/ogginfo.log")"; fi
done

"$dev" speak2file --type wav --dest "$work/wav" "$work/książka.txt" > "$work/wav.log"
grep -q '^finished 517$' "$work/wav.log" || fail "wav job"
wav=$(soxi -s "$work/wav/książka.wav")
# One file holds the three parts (as decoded from the MP3 parts) and two
# paragraph pauses of 1 ms (16 samples each).
[ "$wav" = $((total + 32)) ] || fail "the WAV holds $wav samples, the MP3 parts $total"
for f in "$work"/mp3/* "$work"/ogg/* "$work"/wav/*; do
  [ "$(stat -c %a "$f")" = 640 ] || fail "$f has mode $(stat -c %a "$f") under umask 027"
done

printf '\u2026! \u2026.\n' > "$work/empty.txt"
for type in wav ogg mp3; do
  status=0
  "$dev" speak2file --type $type --dest "$work/empty-$type" "$work/empty.txt" > "$work/empty.log" || status=$?
  [ "$status" = 1 ] || fail "$type job of a text without audio exits $status: $(cat "$work/empty.log")"
  grep -q '^stopped ' "$work/empty.log" || fail "$type job of a text without audio: $(cat "$work/empty.log")"
  if grep -q '^output ' "$work/empty.log"; then fail "$type job lists an output: $(cat "$work/empty.log")"; fi
  [ -z "$(ls -A "$work/empty-$type")" ] || fail "$type job left $(ls "$work/empty-$type")"
done
[ -z "$(ls -A "$work/cwd")" ] || fail "the jobs left $(ls -A "$work/cwd") in the current folder"
[ -s "$XDG_CONFIG_HOME/Lectavo/LectavoDictionary_pl.xml" ] || fail "the user's Polish dictionary is not in their folder"
private="$TMPDIR/lectavo-$(id -u)"
[ -z "$(ls -A "$private" 2>/dev/null)" ] || fail "temporary files left: $(ls "$private")"
echo "ok: 3 MP3 parts ($total samples), 3 clean Ogg parts, one WAV of $wav samples"
