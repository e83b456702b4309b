#!/usr/bin/env bash
# Seed corpus: three small pictures written here, one packed with a mask plane, one plain HAM6 and one
# whose body unpacks to far more than the picture, and the test pictures of the other IFF forms and
# palette-change chunks (ACBM, PBM, RGBN, RGB8, DEEP, SHAM, CTBL, PCHG, ANIM), made by the tests' own
# script.
tmp="$(mktemp -d "${TMPDIR:-/tmp}/vsl_ilbm_seed.XXXXXX")"
chmod 700 "$tmp"
perl -e '
  sub chunk { my ($id, $data) = @_; my $c = $id . pack("N", length $data) . $data; $c .= "\0" if length($data) % 2; $c }
  sub form { my $body = "ILBM" . join("", @_); "FORM" . pack("N", length $body) . $body }
  my $bmhd = pack("nnnnCCCCnCCnn", 16, 2, 0, 0, 2, 1, 1, 0, 0, 10, 11, 320, 200);
  my $cmap = pack("C*", 0,0,0, 255,0,0, 0,255,0, 0,0,255);
  my $body = pack("C*", 1, 0xAA, 0x55, 0xFF, 0xF0, 0x00, 1, 0xFF, 0xFF) x 2;
  open my $f, ">", "$ARGV[0]/masked.iff"; binmode $f; print $f form(chunk("BMHD", $bmhd), chunk("CMAP", $cmap), chunk("BODY", $body));
  my $ham = pack("nnnnCCCCnCCnn", 16, 1, 0, 0, 6, 0, 0, 0, 0, 0, 0, 320, 200);
  open my $g, ">", "$ARGV[0]/ham.iff"; binmode $g;
  print $g form(chunk("BMHD", $ham), chunk("CAMG", pack("N", 0x800)), chunk("BODY", pack("C*", map { $_ * 17 } 0..11)));
  # A body that unpacks to 32 KiB for a picture of 8 bytes.
  my $small = pack("nnnnCCCCnCCnn", 16, 2, 0, 0, 1, 0, 1, 0, 0, 10, 11, 320, 200);
  open my $h, ">", "$ARGV[0]/overlong.iff"; binmode $h;
  print $h form(chunk("BMHD", $small), chunk("BODY", pack("C*", 0x81, 0) x 256));
' "$tmp"
echo "$tmp/masked.iff"
echo "$tmp/ham.iff"
echo "$tmp/overlong.iff"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
if python3 "$here/tests/content/pictures/make_pictures.py" "$tmp/forms" >/dev/null 2>&1; then
  for f in "$tmp"/forms/*; do
    case "$f" in
      *.rgba|*.json|*.png|*/aspect_*) ;;
      *) echo "$f" ;;
    esac
  done
fi
