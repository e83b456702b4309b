#!/usr/bin/env bash
# Seed corpus: rows a user types (commands, edited dump, register and custom-register rows).
tmp="$(mktemp -d "${TMPDIR:-/tmp}/vsl_console_seed.XXXXXX")"
chmod 700 "$tmp"
printf 'M 100\n00000100: 0102 0304 0506 0708 090A 0B0C 0D0E 0F10  ................\nN 200\nY 300\nMQ 0 1000\n\x1b\n' > "$tmp/memory"
printf '? 2*(3+4)\nD\nDD 100 200\n\nA 100\nnop\n\x1bC 1\n\nE 180\nDFF180 COLOR00      = 0FFF\n' > "$tmp/code"
printf 'R\nD0=00000001 D1=2 PC=100\nVBR=1000\nRC\nRF\nRM\nDCHIP COLOR00\nW\nPAL\nCHIPREGS\nHELP\nYS 40\nNO -1\n' > "$tmp/registers"
printf 'F "abc\nFS -L 41 42,0 8000\nFR "AB"\nFA 100 0 800\nFAQ 4\nTS 5\nT 6\nT7\nTF 1234\nTFD 1234 0 FFFF\nTX\nTDS\nTDC\nTD\nTDI\nTDD 0 100\nTDX\n' > "$tmp/search"
printf 'EB ILLEGAL TRAP3\nBL 2C 10\nBC 100\nBDSK READ TRACK=81 ADDR=$100-$200\nFB\nRT 0\nWT 0 1 T0\nBOOTCHK 100\nDATACHK 200\nBAMCHK 400\n' > "$tmp/disk"
echo "$tmp/memory"
echo "$tmp/code"
echo "$tmp/registers"
echo "$tmp/search"
echo "$tmp/disk"
