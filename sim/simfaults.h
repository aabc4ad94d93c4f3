#ifndef TARN57K_SIMFAULTS_H
#define TARN57K_SIMFAULTS_H

#include <QByteArray>

// What the simulator does wrong on purpose, to every reply. Negative numbers mean "off".
struct SimFaults
{
    // What is sent (SimDevice).
    bool silent = false;
    bool badCrc = false;
    int oversize = -1; // a reply of exactly this many bytes: the screen repeated, valid CRC
    int codes = -1;    // a body of this many attribute codes 1..5
    int spaces = -1;   // a body of this many spaces
    // The reply made of two frames that each check: a whole frame over the first half of the
    // body, then the rest of the body and a CRC over everything; this many ms between the two.
    int validPrefixMs = -1;
    bool hasFixedReply = false;
    QByteArray fixedReply; // sent as it is, no CRC added

    // How it is sent (SimConnection).
    int delayMs = 0;
    int chunk = 0; // bytes per piece; 0 sends the reply in one write
    int chunkPauseMs = 0;
    int cut = -1; // send only this many bytes, then hang up
};

#endif
