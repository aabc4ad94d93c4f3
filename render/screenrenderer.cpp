#include "screenrenderer.h"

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
    QLatin1String first;
    QLatin1String second;
};

// Code 5 sets the text colour before the background; the others the background first.
const AttributeStyle attributeStyles[5] = {
    {QLatin1String(" background-color:#ffffff; >"), QLatin1String(" color:#0000ff; >")},
    {QLatin1String(" background-color:#efefef; >"), QLatin1String(" color:#0000ff; >")},
    {QLatin1String(" background-color:#ffffff; >"), QLatin1String(" color:#008f00; >")},
    {QLatin1String(" background-color:#efefef; >"), QLatin1String(" color:#008f00; >")},
    {QLatin1String("color:#4f4f00; >"), QLatin1String(" background-color:#efefef; >")},
};

// The same colours for a terminal: 24-bit text colour, then background.
const QLatin1String terminalStyles[5] = {
    QLatin1String("\x1b[38;2;0;0;255;48;2;255;255;255m"), // blue on white
    QLatin1String("\x1b[38;2;0;0;255;48;2;239;239;239m"), // blue on light grey
    QLatin1String("\x1b[38;2;0;143;0;48;2;255;255;255m"), // green on white
    QLatin1String("\x1b[38;2;0;143;0;48;2;239;239;239m"), // green on light grey
    QLatin1String("\x1b[38;2;79;79;0;48;2;239;239;239m"), // dark olive on light grey
};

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
        const AttributeStyle &style = attributeStyles[mPending - 1];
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
    TextSink(QString &text, bool colours) : mText(text), mColours(colours) {}

    void attribute(int code)
    {
        mCode = code;
        if (mColours)
            mRestyle = true;
    }

    void lineBreak()
    {
        endStyle();
        mText += QLatin1Char('\n');
        mRestyle = mColours && mCode != 0;
    }

    void character(QChar ch)
    {
        if (mRestyle) {
            mText += terminalStyles[mCode - 1];
            mStyled = true;
            mRestyle = false;
        }
        const char16_t u = ch.unicode();
        mText += (u < 0x20 || u == 0x7F) ? QChar(u'?') : ch;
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
    bool mColours;
    int mCode = 0;
    bool mRestyle = false;
    bool mStyled = false;
};

} // namespace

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

QString screenToText(const char *reply, int length, bool colours)
{
    QString text;
    if (length > 5) {
        TextSink sink(text, colours);
        walkScreen(reply, length, sink);
        sink.finish();
    }
    return text;
}
