#include "screenrenderer.h"

#include "screencolours.h"

#include <QLatin1String>

// Built from UTF-8 during static initialisation, before main, and only read afterwards.
const QString cyrillicLetters = QString::fromUtf8("АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ"
                                                  "абвгдежзийклмнопрстуфхцчшщъыьэюя");

namespace {

const QLatin1String pageHead("<html><head/><body><p align=center>");
const QLatin1String pageTail("</p></body></html>");
const QLatin1String spanPrefix("<span/><span style= ");
const QLatin1String spanClose("</span></span>");

struct AttributeStyle
{
    QString first;
    QString second;
};

// The page's two style texts of each code: the background first, except for code 5, which sets
// the text colour first and without the leading blank.
struct PageStyles
{
    AttributeStyle codes[LastColourCode];
    PageStyles()
    {
        for (int code = 1; code <= LastColourCode; ++code) {
            const CodeColours c = codeColours(code);
            const QString background =
                QStringLiteral(" background-color:%1; >").arg(hexColour(c.background));
            const QString text = QStringLiteral(" color:%1; >").arg(hexColour(c.text));
            codes[code - 1] = code == 5 ? AttributeStyle{text.mid(1), background}
                                        : AttributeStyle{background, text};
        }
    }
};

// The same colours for a terminal, text colour then background: 24-bit, and the nearest entries
// of the 256-colour palette, as the terminal panel takes them.
struct TerminalStyles
{
    QString direct[LastColourCode];
    QString palette[LastColourCode];
    TerminalStyles()
    {
        const auto rgb = [](Rgb c) {
            return QStringLiteral("%1;%2;%3").arg(c >> 16).arg(c >> 8 & 0xff).arg(c & 0xff);
        };
        for (int code = 1; code <= LastColourCode; ++code) {
            const CodeColours c = codeColours(code);
            direct[code - 1] =
                QStringLiteral("\x1b[38;2;%1;48;2;%2m").arg(rgb(c.text), rgb(c.background));
            palette[code - 1] = QStringLiteral("\x1b[38;5;%1;48;5;%2m")
                                    .arg(nearestPaletteIndex(c.text))
                                    .arg(nearestPaletteIndex(c.background));
        }
    }
    const QString &of(TerminalColours colours, int code) const
    {
        return colours == TerminalColours::Direct ? direct[code - 1] : palette[code - 1];
    }
};

const PageStyles &pageStyles()
{
    static const PageStyles styles;
    return styles;
}

const TerminalStyles &terminalStyles()
{
    static const TerminalStyles styles;
    return styles;
}

} // namespace

QString displayable(QString text)
{
    for (QChar &ch : text)
        ch = displayable(ch);
    return text;
}

namespace {

class HtmlSink
{
public:
    explicit HtmlSink(QString &page) : mPage(page) {}

    // A code takes effect with the next text or line break; a code that another one replaces
    // before anything is shown adds nothing, so a screen of nothing but codes stays one span deep.
    void attribute(int code) { mPending = code; }

    void lineBreak()
    {
        applyPending();
        mPage += QLatin1String("<br>");
    }

    void character(QChar ch)
    {
        applyPending();
        switch (ch.unicode()) {
        case u' ':
            // Every space on its own, so that runs of spaces keep their width.
            mPage += QLatin1String("&nbsp;");
            break;
        case u'<':
            mPage += QLatin1String("&lt;");
            break;
        case u'&':
            // Escaped so that a device text such as "&lt;" shows as sent.
            mPage += QLatin1String("&amp;");
            break;
        default:
            mPage += ch;
        }
    }

    void finish() { applyPending(); }

private:
    void applyPending()
    {
        if (!mPending)
            return;
        // Qt's rich-text parser slows down with every open element, so spans that were never
        // closed would freeze the window on a screen full of codes: each code closes the two
        // spans of the one before it. The colours shown stay the same, since the newest code
        // wins either way.
        if (mSpansOpen)
            mPage += spanClose;
        const AttributeStyle &style = pageStyles().codes[mPending - 1];
        mPage += spanPrefix;
        mPage += style.first;
        mPage += spanPrefix;
        mPage += style.second;
        mSpansOpen = true;
        mPending = 0;
    }

    QString &mPage;
    int mPending = 0;
    bool mSpansOpen = false;
};

class TextSink
{
public:
    TextSink(QString &text, TerminalColours colours) : mText(text), mColours(colours) {}

    void attribute(int code)
    {
        mCode = code;
        if (mColours != TerminalColours::None)
            mRestyle = true;
    }

    void lineBreak()
    {
        endStyle();
        mText += QLatin1Char('\n');
        mRestyle = mColours != TerminalColours::None && mCode != 0;
    }

    void character(QChar ch)
    {
        if (mRestyle) {
            mText += terminalStyles().of(mColours, mCode);
            mStyled = true;
            mRestyle = false;
        }
        mText += displayable(ch);
    }

    void finish()
    {
        endStyle();
        if (!mText.isEmpty() && !mText.endsWith(QLatin1Char('\n')))
            mText += QLatin1Char('\n');
    }

private:
    void endStyle()
    {
        if (mStyled)
            mText += QLatin1String("\x1b[0m");
        mStyled = false;
    }

    QString &mText;
    TerminalColours mColours;
    int mCode = 0;
    bool mRestyle = false;
    bool mStyled = false;
};

class RunSink
{
public:
    explicit RunSink(QVector<ScreenRunLine> &lines) : mLines(lines)
    {
        mLines.append(ScreenRunLine());
    }

    void attribute(int code) { mCode = code; }
    void lineBreak() { mLines.append(ScreenRunLine()); }
    void character(QChar ch)
    {
        ScreenRunLine &line = mLines.last();
        if (line.isEmpty() || line.last().code != mCode)
            line.append({mCode, QString()});
        line.last().text += displayable(ch);
    }

private:
    QVector<ScreenRunLine> &mLines;
    int mCode = 0;
};

} // namespace

QVector<ScreenRunLine> screenRuns(const char *reply, int length)
{
    QVector<ScreenRunLine> lines;
    if (length <= 5)
        return lines;
    RunSink sink(lines);
    walkScreen(reply, length, sink);
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QString screenToHtml(const char *reply, int length)
{
    QString page;
    // A typical screen needs a few hundred characters; a screen of codes about 70 per byte.
    page.reserve(pageHead.size() + pageTail.size() + (length > 5 ? length * 8 : 0));
    page += pageHead;
    if (length > 5) {
        HtmlSink sink(page);
        walkScreen(reply, length, sink);
        sink.finish();
    }
    page += pageTail;
    return page;
}

QString screenToText(const char *reply, int length, TerminalColours colours)
{
    QString text;
    if (length > 5) {
        TextSink sink(text, colours);
        walkScreen(reply, length, sink);
        sink.finish();
    }
    return text;
}
