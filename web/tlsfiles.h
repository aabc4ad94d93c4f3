#ifndef TARN57K_TLSFILES_H
#define TARN57K_TLSFILES_H

#include <QByteArray>
#include <QString>

// The certificate and key of --tls-cert and --tls-key, read and checked with GnuTLS before the
// server starts. libmicrohttpd would take an empty certificate for "no TLS" and serve plain
// HTTP, and says of a bad one only that it failed: here each file is refused on its own, with
// the reason, and the two must make a pair.
namespace TlsFiles {

// The TLS the server accepts, as a GnuTLS priority string: TLS 1.2 and 1.3 only, and only
// suites with forward secrecy (ECDHE; TLS 1.3's own) and an AEAD cipher (AES-GCM,
// ChaCha20-Poly1305). No finite-field DHE: the server has no groups for it that clients ask for.
extern const char *const Priorities;

// Reads both files into cert and key (PEM). False, with one line in error naming the file and
// why, when a file is not a regular file (a FIFO is never waited on), cannot be read, is empty,
// does not hold a PEM certificate or private key, the certificate's key is of a kind Priorities
// cannot use (DSA; an ECDSA curve it has not) or RSA under 2048 bits, or the key is not the
// certificate's. A key file its group or others may read is taken, with one warning on standard
// error.
bool load(const QString &certPath, const QString &keyPath, QByteArray *cert, QByteArray *key,
          QString *error);

} // namespace TlsFiles

#endif
