#!/bin/sh
# Makes a test CA with a server certificate for localhost and 127.0.0.1 (ca.pem, server.pem,
# server.key), one it signs for another name only (wrongname), and a second CA that signs
# rogue.pem / rogue.key for the right names.
set -e
out="$1"
mkdir -p "$out"
cd "$out"
for who in ca rogueca; do
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Mail test $who" \
    -keyout "$who.key" -out "$who.pem" 2>/dev/null
done
printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\n' > server.ext
cp server.ext rogue.ext
printf 'subjectAltName=DNS:mail.example.org\n' > wrongname.ext
for pair in server:ca rogue:rogueca wrongname:ca; do
  name=${pair%%:*}; ca=${pair#*:}
  openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" -keyout "$name.key" -out "$name.csr" 2>/dev/null
  openssl x509 -req -in "$name.csr" -CA "$ca.pem" -CAkey "$ca.key" -CAcreateserial -days 2 \
    -extfile "$name.ext" -out "$name.pem" 2>/dev/null
done
