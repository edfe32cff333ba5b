#!/usr/bin/env bash
# Makes the test certificate authority and the loopback server certificate that the account
# test service presents. Run once; the results are committed. Valid for 100 years.
set -euo pipefail
cd "$(dirname "$0")"
days=36500
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca-key.pem -out ca.pem -days $days \
    -subj "/CN=Quillfern Test CA" -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign"
openssl req -newkey rsa:2048 -nodes -keyout server-key.pem -out server.csr \
    -subj "/CN=127.0.0.1"
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca-key.pem -CAcreateserial -out server.pem \
    -days $days -extfile <(printf '%s\n' \
        "subjectAltName=IP:127.0.0.1,DNS:localhost" \
        "basicConstraints=CA:FALSE" \
        "keyUsage=critical,digitalSignature,keyEncipherment" \
        "extendedKeyUsage=serverAuth")
# A second authority that signed nothing here: a client trusting only it must refuse the server.
openssl req -x509 -newkey rsa:2048 -nodes -keyout /dev/null -out other-ca.pem -days $days \
    -subj "/CN=Quillfern Unrelated CA" -addext "basicConstraints=critical,CA:TRUE" 2>/dev/null
rm -f server.csr ca.srl ca-key.pem
