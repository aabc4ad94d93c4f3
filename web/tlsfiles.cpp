#include "tlsfiles.h"

#include <QFile>

#include <gnutls/gnutls.h>
#include <gnutls/x509.h>

namespace TlsFiles {

const char *const Priorities =
    "SECURE128:-VERS-ALL:+VERS-TLS1.3:+VERS-TLS1.2:-CIPHER-ALL:+AES-256-GCM:+AES-128-GCM:"
    "+CHACHA20-POLY1305:-MAC-ALL:+AEAD:-KX-ALL:+ECDHE-ECDSA:+ECDHE-RSA:%SERVER_PRECEDENCE";

namespace {

// Larger than any certificate chain or key; a bigger file is not one.
constexpr qint64 MaxFileSize = 1024 * 1024;

bool readFile(const QString &what, const QString &path, QByteArray *bytes, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1 %2: cannot read it: %3").arg(what, path, file.errorString());
        return false;
    }
    *bytes = file.read(MaxFileSize + 1);
    if (bytes->isEmpty()) {
        *error = QStringLiteral("%1 %2: the file is empty").arg(what, path);
        return false;
    }
    if (bytes->size() > MaxFileSize) {
        *error = QStringLiteral("%1 %2: the file is too large").arg(what, path);
        return false;
    }
    return true;
}

gnutls_datum_t datumOf(const QByteArray &bytes)
{
    return {reinterpret_cast<unsigned char *>(const_cast<char *>(bytes.constData())),
            unsigned(bytes.size())};
}

QString gnutlsError(int code)
{
    return QString::fromLatin1(gnutls_strerror(code));
}

} // namespace

bool load(const QString &certPath, const QString &keyPath, QByteArray *cert, QByteArray *key,
          QString *error)
{
    const QString certWhat = QStringLiteral("TLS certificate");
    const QString keyWhat = QStringLiteral("TLS key");
    if (!readFile(certWhat, certPath, cert, error) || !readFile(keyWhat, keyPath, key, error))
        return false;

    const gnutls_datum_t certData = datumOf(*cert);
    gnutls_x509_crt_t *chain = nullptr;
    unsigned int chainSize = 0;
    int result =
        gnutls_x509_crt_list_import2(&chain, &chainSize, &certData, GNUTLS_X509_FMT_PEM, 0);
    if (result < 0 || chainSize == 0) {
        *error = QStringLiteral("%1 %2: not a PEM certificate (%3)")
                     .arg(certWhat, certPath,
                          result < 0 ? gnutlsError(result) : QStringLiteral("none in it"));
        return false;
    }
    for (unsigned int i = 0; i < chainSize; ++i)
        gnutls_x509_crt_deinit(chain[i]);
    gnutls_free(chain);

    const gnutls_datum_t keyData = datumOf(*key);
    gnutls_x509_privkey_t privateKey = nullptr;
    gnutls_x509_privkey_init(&privateKey);
    result = gnutls_x509_privkey_import2(privateKey, &keyData, GNUTLS_X509_FMT_PEM, nullptr, 0);
    gnutls_x509_privkey_deinit(privateKey);
    if (result < 0) {
        *error = QStringLiteral("%1 %2: not an unencrypted PEM private key (%3)")
                     .arg(keyWhat, keyPath, gnutlsError(result));
        return false;
    }

    // The pair as libmicrohttpd will load it: GnuTLS checks that the key is the certificate's.
    gnutls_certificate_credentials_t credentials = nullptr;
    gnutls_certificate_allocate_credentials(&credentials);
    result = gnutls_certificate_set_x509_key_mem2(credentials, &certData, &keyData,
                                                  GNUTLS_X509_FMT_PEM, nullptr, 0);
    gnutls_certificate_free_credentials(credentials);
    if (result < 0) {
        *error = result == GNUTLS_E_CERTIFICATE_KEY_MISMATCH
                     ? QStringLiteral("%1 %2: not the key of the certificate %3")
                           .arg(keyWhat, keyPath, certPath)
                     : QStringLiteral("%1 %2 with the certificate %3: not usable (%4)")
                           .arg(keyWhat, keyPath, certPath, gnutlsError(result));
        return false;
    }
    return true;
}

} // namespace TlsFiles
