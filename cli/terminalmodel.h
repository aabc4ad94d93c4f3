#ifndef TARN57K_TERMINALMODEL_H
#define TARN57K_TERMINALMODEL_H

#include "connectionedit.h"
#include "connectionsettings.h"
#include "exchangestatus.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <climits>

// One character of the device's screen with the colour code in force where it stands: 0 before
// any code, else 1 to LastColourCode (colours in screencolours.h).
struct ScreenCell
{
    QChar ch;
    quint8 code = 0;
};
using ScreenLine = QVector<ScreenCell>;

// What the terminal panel shows, apart from how it is drawn: the connection line, the device's
// screen as cells, the status line and the line of key help. layoutFor places it and
// TerminalView paints it.
class TerminalModel
{
public:
    // The device's screen from a reply (three header bytes, the body, two CRC bytes), by the
    // same byte walk as the window's page. Control characters become '?', so that no reply can
    // drive the terminal.
    void setScreen(const char *reply, int length);
    int screenWidth() const;

    // The status line's account of exchanges: one started, still running, a key dropped while it
    // ran, its end.
    void startExchange(int command);
    void setBusyMs(qint64 ms) { mBusyMs = ms; }
    void dropKey(int command) { mStatus.dropKey(command); }
    void finishExchange(const KeyResult &result);
    // A note in place of the last result until the next exchange, e.g. on a new connection.
    void setNote(const QString &note) { mStatus.setNote(note); }
    // Why the exchange just ended could not be written to the record.
    void setRecordError(const QString &error) { mStatus.setRecordError(error); }

    // What the frame holds before the first screen.
    static QString placeholder();
    QString statusLine() const;
    bool statusFailed() const { return (mEditing && !mEditError.isEmpty()) || mStatus.failed(); }
    // The line of key help, in brief where the whole does not fit in width (terminalbindings.h).
    QString keyLine(int width = INT_MAX) const;
    // The key help box's lines, its notes wrapped to at most width cells where the box would be
    // wider than that (a narrow terminal, a long language).
    static QStringList helpLines(int width = INT_MAX);

    const QVector<ScreenLine> &screen() const { return mScreen; }
    bool hasScreen() const { return mHasScreen; }

    // What the next press uses: the connection string as given, and what it says.
    void setConnection(const QString &connStr, const ConnectionSettings &settings)
    {
        mConnStr = connStr;
        mSettings = settings;
    }
    const QString &connStr() const { return mConnStr; }
    const ConnectionSettings &settings() const { return mSettings; }

    // The connection line edited: from the string in use; taken when the link can use it, else
    // kept in the editor with the reason on the status line; or left unchanged.
    void startEdit();
    bool acceptEdit();
    void cancelEdit();
    bool editing() const { return mEditing; }
    // The connection line while edited, which the keys change.
    ConnectionEdit &editor() { return mEdit; }
    const ConnectionEdit &editor() const { return mEdit; }

    // The keys' help, over the screen.
    void setHelpShown(bool shown) { mHelpShown = shown; }
    bool helpShown() const { return mHelpShown; }

private:
    QVector<ScreenLine> mScreen;
    bool mHasScreen = false;

    QString mConnStr;             // what the next press uses, as given
    ConnectionSettings mSettings; // what it says
    bool mEditing = false;        // the connection line is being edited
    ConnectionEdit mEdit;         // the connection line while edited
    QString mEditError;           // why the edited string was not taken
    bool mHelpShown = false;      // the keys, over the screen

    ExchangeStatus mStatus; // the status line's words, as every front end has them
    qint64 mBusyMs = 0;
};

#endif
