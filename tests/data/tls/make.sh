#!/bin/sh
# Makes the test certificate authority and the server certificate the TLS tests use:
# a CA, a server key and certificate for 127.0.0.1 and localhost signed by it, and a
# second CA that signed nothing (a client trusting only it must refuse the server).
# Valid for 100 years. Run in this folder; the PEM files are committed.
set -eu
cd "$(dirname "$0")"
DAYS=36500
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca-key.pem -out ca.pem -days $DAYS \
    -subj "/CN=gathro test CA" -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign"
openssl req -newkey rsa:2048 -nodes -keyout server-key.pem -out server.csr -subj "/CN=localhost"
cat > server.ext <<EXT
basicConstraints=CA:FALSE
keyUsage=critical,digitalSignature,keyEncipherment
extendedKeyUsage=serverAuth
subjectAltName=IP:127.0.0.1,DNS:localhost
EXT
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca-key.pem -CAcreateserial -out server.pem \
    -days $DAYS -extfile server.ext
openssl req -x509 -newkey rsa:2048 -nodes -keyout other-ca-key.pem -out other-ca.pem -days $DAYS \
    -subj "/CN=gathro other test CA" -addext "basicConstraints=critical,CA:TRUE"
rm -f server.csr server.ext ca.srl other-ca-key.pem
