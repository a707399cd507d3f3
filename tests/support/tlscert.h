#pragma once
// A self-signed certificate for a TLS server of a test on 127.0.0.1, made
// with the openssl program; the client trusts exactly that file.
#include <cstdlib>
#include <string>

// Writes the key and the certificate (one file may take both) for the name
// and address 127.0.0.1, valid for a day.  false when openssl is missing or
// fails.
inline bool tls_MakeLoopbackCertificate(const std::string& certFile, const std::string& keyFile) {
  const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
                              "-addext subjectAltName=IP:127.0.0.1 -keyout '" + keyFile + "' -out '" + certFile +
                              "' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}
