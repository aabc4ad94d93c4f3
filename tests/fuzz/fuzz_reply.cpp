// Whatever bytes the device sends: the acceptance test, the page and the page's loading into a
// document must neither crash nor show text the device did not send.
#include "keyframe.h"
#include "screenrenderer.h"

#include <QGuiApplication>
#include <QTextDocument>

#include <cstdint>
#include <cstdlib>

namespace {

constexpr int MaxReply = 16383; // the most the link ever hands over

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "fuzz_reply";
    static char *argv[] = {name, nullptr};
    static QGuiApplication *app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
}

bool isBlank(QChar ch)
{
    return ch.unicode() <= 0x20 || ch.unicode() == 0xA0 || ch.unicode() == 0x2028 ||
           ch.unicode() == 0x2029;
}

// The printable text of the body as the device meant it, blanks left out: what the page must show.
QString expectedText(const char *reply, int length)
{
    QString text;
    for (int i = 3; i < length - 2; ++i) {
        const auto b = static_cast<unsigned char>(reply[i]);
        if (b == 0x07)
            break;
        if (b <= 0x20 || b == 0x7F)
            continue;
        if (b < 0x80)
            text += QChar(b);
        else if (b < 0xC0)
            text += QLatin1Char('?');
        else
            text += cyrillicLetters.at(b - 0xC0);
    }
    return text;
}

QString withoutBlanks(const QString &shown)
{
    QString text;
    for (const QChar ch : shown) {
        if (!isBlank(ch) && ch.unicode() != 0x7F)
            text += ch;
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > MaxReply)
        return -1;
    ensureApplication();
    const auto *reply = reinterpret_cast<const char *>(data);
    const int length = static_cast<int>(size);

    quint16 crc = 0x5A5A;
    const bool accepted = checkReply(crc, reply, length);
    if (length == 0 && (accepted || crc != 0x5A5A))
        std::abort();
    if (accepted != (length > 0 && crc == 0))
        std::abort();

    const QString page = screenToHtml(reply, length);
    if (!page.startsWith(QLatin1String("<html><head/><body><p align=center>")) ||
        !page.endsWith(QLatin1String("</p></body></html>")))
        std::abort();

    QTextDocument document;
    document.setHtml(page);
    if (withoutBlanks(document.toPlainText()) != expectedText(reply, length))
        std::abort();
    return 0;
}
