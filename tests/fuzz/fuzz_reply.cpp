// Whatever bytes the device sends: the acceptance test, the page and the page's loading into a
// document must neither crash nor show text the device did not send; and no control character
// of the device's (below 0x20, or 0x7F) ever reaches a terminal, through the tool's text or the
// terminal panel's cells.
#include "keyframe.h"
#include "screencolours.h"
#include "screenrenderer.h"
#include "terminalmodel.h"

#include <QGuiApplication>
#include <QTextDocument>

#include <algorithm>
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

bool isControl(QChar ch)
{
    return ch.unicode() < 0x20 || ch.unicode() == 0x7F;
}

// The terminal text with our own colour sequences and line ends taken out: what is left came
// from the device and must hold no control character.
bool terminalTextIsClean(const char *reply, int length, bool colours)
{
    QString text = screenToText(reply, length, colours);
    if (colours) {
        for (int code = 1; code <= LastColourCode; ++code) {
            const CodeColours c = codeColours(code);
            text.remove(QStringLiteral("\x1b[38;2;%1;%2;%3;48;2;%4;%5;%6m")
                            .arg(c.text >> 16)
                            .arg(c.text >> 8 & 0xff)
                            .arg(c.text & 0xff)
                            .arg(c.background >> 16)
                            .arg(c.background >> 8 & 0xff)
                            .arg(c.background & 0xff));
        }
        text.remove(QStringLiteral("\x1b[0m"));
    }
    text.remove(QLatin1Char('\n'));
    return std::none_of(text.cbegin(), text.cend(), isControl);
}

bool panelCellsAreClean(const char *reply, int length)
{
    TerminalModel model;
    model.setScreen(reply, length);
    for (const ScreenLine &line : model.screen()) {
        for (const ScreenCell &cell : line) {
            if (isControl(cell.ch) || cell.code > LastColourCode)
                return false;
        }
    }
    return true;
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

    if (!terminalTextIsClean(reply, length, false) || !terminalTextIsClean(reply, length, true) ||
        !panelCellsAreClean(reply, length))
        std::abort();

    QTextDocument document;
    document.setHtml(page);
    if (withoutBlanks(document.toPlainText()) != expectedText(reply, length))
        std::abort();
    return 0;
}
