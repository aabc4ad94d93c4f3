// Rendering a screen reply and loading the page into a screen view the size of the window's.
#include "benchmain.h"
#include "frames.h"
#include "screenrenderer.h"

#include <QApplication>
#include <QByteArray>
#include <QTextBrowser>
#include <benchmark/benchmark.h>

namespace {

constexpr int MaxReply = 16383;

// About 200 bytes: a menu screen of five lines with a few colour codes and Cyrillic letters.
QByteArray typicalReply()
{
    QByteArray body;
    body += "\x05  Main menu  \n";
    body += "\x01> \xCD\xE0\xF1\xF2\xF0\xEE\xE9\xEA\xE8  <\n";
    body += "\x02  \xC4\xE0\xE2\xEB\xE5\xED\xE8\xE5 12.5 bar\n";
    body += "\x03  Temp   &  21.4 C\n";
    body += "\x04  Status: OK   \n";
    body += "\x02  12:34:56    \n";
    body += "\x01  \xC2\xFB\xF5\xEE\xE4  \n";
    while (body.size() < 195)
        body += ' ';
    return screenReply(body);
}

QByteArray allCodesReply()
{
    QByteArray body;
    for (int i = 0; body.size() < MaxReply - 5; ++i)
        body += char(1 + i % 5);
    return screenReply(body);
}

// The most spans a reply can make: every code followed by one letter that it colours.
QByteArray codesAndTextReply()
{
    QByteArray body;
    for (int i = 0; body.size() < MaxReply - 6; ++i)
        body += char(1 + i % 5) + QByteArray(1, char(0xC0 + i % 64));
    return screenReply(body);
}

QByteArray allSpacesReply()
{
    return screenReply(QByteArray(MaxReply - 5, ' '));
}

QByteArray replyFor(int which)
{
    switch (which) {
    case 0:
        return typicalReply();
    case 1:
        return allCodesReply();
    case 2:
        return codesAndTextReply();
    default:
        return allSpacesReply();
    }
}

const char *const replyNames[] = {"typical", "all_codes", "codes_and_text", "all_spaces"};

void BM_crc16(benchmark::State &state)
{
    const QByteArray data = allCodesReply();
    quint16 crc = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(crc16(crc, data.constData(), MaxReply));
    state.SetBytesProcessed(state.iterations() * MaxReply);
}

void BM_screenToHtml(benchmark::State &state)
{
    const QByteArray reply = replyFor(int(state.range(0)));
    state.SetLabel(replyNames[state.range(0)]);
    for (auto _ : state)
        benchmark::DoNotOptimize(screenToHtml(reply.constData(), reply.size()));
}

// What the window does with a reply: render it, then replace the view's document with the page.
void BM_renderAndLoad(benchmark::State &state)
{
    const QByteArray reply = replyFor(int(state.range(0)));
    state.SetLabel(replyNames[state.range(0)]);
    QTextBrowser view;
    view.resize(261, 171);
    view.setFont(QFont(QStringLiteral("Courier New"), 14, QFont::Bold));
    view.show();
    for (auto _ : state) {
        view.setHtml(screenToHtml(reply.constData(), reply.size()));
        QApplication::processEvents();
    }
}

} // namespace

BENCHMARK(BM_crc16);
BENCHMARK(BM_screenToHtml)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_renderAndLoad)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return runBenchmarks(argc, argv);
}
