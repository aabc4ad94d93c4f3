#include "tlsfiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gnutls/gnutls.h>
#include <gnutls/x509.h>

namespace TlsFiles {

const char *const Priorities =
    "SECURE128:-VERS-ALL:+VERS-TLS1.3:+VERS-TLS1.2:-CIPHER-ALL:+AES-256-GCM:+AES-128-GCM:"
    "+CHACHA20-POLY1305:-MAC-ALL:+AEAD:-KX-ALL:+ECDHE-ECDSA:+ECDHE-RSA:%SERVER_PRECEDENCE";

namespace {

// Larger than any certificate chain or key; a bigger file is not one.
constexpr qint64 MaxFileSize = 1024 * 1024;

// NIST SP 800-131A has disallowed RSA signatures under 2048 bits since 2014, and the CA/Browser
// Forum's Baseline Requirements have required 2048 bits of a certificate's RSA key since then.
constexpr unsigned int MinRsaBits = 2048;

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// What a path is that is not a regular file, for the refusal.
QString kindOf(mode_t mode)
{
    if (S_ISFIFO(mode))
        return QStringLiteral("it is a FIFO, not a regular file");
    if (S_ISDIR(mode))
        return QStringLiteral("it is a directory, not a regular file");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("it is a device, not a regular file");
    if (S_ISSOCK(mode))
        return QStringLiteral("it is a socket, not a regular file");
    return QStringLiteral("it is not a regular file");
}

// The file whole, and its mode. Opened without blocking, so that a FIFO is refused at once
// rather than waited on for a writer; a symbolic link is followed, as certificates are often
// kept behind one (certbot's live/ folder).
bool readFile(const QString &what, const QString &path, QByteArray *bytes, mode_t *mode,
              QString *error)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = QStringLiteral("%1 %2: cannot read it: %3").arg(what, path, systemError(errno));
        return false;
    }
    struct stat info
    {
    };
    QString problem;
    if (::fstat(fd, &info) != 0)
        problem = QStringLiteral("cannot read it: %1").arg(systemError(errno));
    else if (!S_ISREG(info.st_mode))
        problem = kindOf(info.st_mode);
    bytes->clear();
    while (problem.isEmpty() && bytes->size() <= MaxFileSize) {
        char chunk[16384];
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            problem = QStringLiteral("cannot read it: %1").arg(systemError(errno));
        if (n <= 0)
            break;
        bytes->append(chunk, int(n));
    }
    ::close(fd);
    if (problem.isEmpty() && bytes->isEmpty())
        problem = QStringLiteral("the file is empty");
    if (problem.isEmpty() && bytes->size() > MaxFileSize)
        problem = QStringLiteral("the file is too large");
    if (!problem.isEmpty()) {
        *error = QStringLiteral("%1 %2: %3").arg(what, path, problem);
        return false;
    }
    if (mode)
        *mode = info.st_mode;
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

// Why the server's TLS cannot use the certificate's key, or nothing when it can. GnuTLS takes any
// key it can read, and a key that Priorities gives no signature for fails every handshake
// afterwards ("handshake message out of context"), so the key is held against Priorities' own
// lists: a signature algorithm for its kind, and for an ECDSA key its curve.
QString unusableKey(gnutls_x509_crt_t certificate)
{
    const QString usable =
        QStringLiteral(
            "use RSA of %1 bits or more, ECDSA on P-256, P-384 or P-521, Ed25519 or Ed448")
            .arg(MinRsaBits);
    unsigned int bits = 0;
    const int algorithm = gnutls_x509_crt_get_pk_algorithm(certificate, &bits);
    if (algorithm < 0)
        return QStringLiteral("GnuTLS cannot read its key: %1 (%2)")
            .arg(gnutlsError(algorithm), usable);
    const auto pk = gnutls_pk_algorithm_t(algorithm);
    const QString kind = QString::fromLatin1(gnutls_pk_algorithm_get_name(pk));

    gnutls_priority_t priorities = nullptr;
    if (gnutls_priority_init(&priorities, Priorities, nullptr) < 0)
        return QStringLiteral("GnuTLS does not take the server's priorities");
    bool signs = false;
    const unsigned int *list = nullptr;
    const int signatures = gnutls_priority_sign_list(priorities, &list);
    for (int i = 0; i < signatures && !signs; ++i)
        signs = gnutls_sign_supports_pk_algorithm(gnutls_sign_algorithm_t(list[i]), pk) != 0;
    QString why;
    if (!signs) {
        why = QStringLiteral("its key is %1, which no TLS 1.2 or 1.3 suite the server accepts can "
                             "use (%2)")
                  .arg(kind, usable);
    } else if ((pk == GNUTLS_PK_RSA || pk == GNUTLS_PK_RSA_PSS) && bits < MinRsaBits) {
        why = QStringLiteral("its %1 key has %2 bits, fewer than %3 (%4)")
                  .arg(kind)
                  .arg(bits)
                  .arg(MinRsaBits)
                  .arg(usable);
    } else if (pk == GNUTLS_PK_ECDSA) {
        gnutls_ecc_curve_t curve = GNUTLS_ECC_CURVE_INVALID;
        gnutls_datum_t x{}, y{};
        const int read = gnutls_x509_crt_get_pk_ecc_raw(certificate, &curve, &x, &y);
        gnutls_free(x.data);
        gnutls_free(y.data);
        bool known = false;
        const int curves = gnutls_priority_ecc_curve_list(priorities, &list);
        for (int i = 0; read >= 0 && i < curves && !known; ++i)
            known = list[i] == unsigned(curve);
        if (!known) {
            const char *name = read >= 0 ? gnutls_ecc_curve_get_name(curve) : nullptr;
            why = QStringLiteral("its ECDSA key is on %1, which the server's TLS does not take "
                                 "(%2)")
                      .arg(name ? QStringLiteral("the curve %1").arg(QLatin1String(name))
                                : QStringLiteral("a curve GnuTLS does not know"),
                           usable);
        }
    }
    gnutls_priority_deinit(priorities);
    return why;
}

// One line on standard error, as the program's other warnings.
void warn(const QString &message)
{
    std::fflush(stdout);
    const QByteArray line = QStringLiteral("%1: warning: %2\n")
                                .arg(QCoreApplication::applicationName(), message)
                                .toLocal8Bit();
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

} // namespace

bool load(const QString &certPath, const QString &keyPath, QByteArray *cert, QByteArray *key,
          QString *error)
{
    const QString certWhat = QStringLiteral("TLS certificate");
    const QString keyWhat = QStringLiteral("TLS key");
    mode_t keyMode = 0;
    if (!readFile(certWhat, certPath, cert, nullptr, error) ||
        !readFile(keyWhat, keyPath, key, &keyMode, error))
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
    // The first is the server's own; the rest are its issuers'.
    const QString unusable = unusableKey(chain[0]);
    for (unsigned int i = 0; i < chainSize; ++i)
        gnutls_x509_crt_deinit(chain[i]);
    gnutls_free(chain);
    if (!unusable.isEmpty()) {
        *error = QStringLiteral("%1 %2: %3").arg(certWhat, certPath, unusable);
        return false;
    }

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
    // Served all the same, as a key shared with a group (ssl-cert's, say) may be meant so; but
    // whoever reads the file can pose as the server.
    if (keyMode & (S_IRGRP | S_IROTH))
        warn(QStringLiteral("%1 %2: its group or others may read it (mode %3; chmod 600 it)")
                 .arg(keyWhat, keyPath,
                      QStringLiteral("%1").arg(keyMode & 07777, 4, 8, QLatin1Char('0'))));
    return true;
}

} // namespace TlsFiles
