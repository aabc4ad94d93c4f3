#ifndef TARN57K_TESTS_PTYPAIR_H
#define TARN57K_TESTS_PTYPAIR_H

// A pseudo-terminal pair standing in for a serial line: the tool opens the slave by its name,
// the test plays the device on the master.

#include <pty.h>
#include <unistd.h>

class PtyPair
{
public:
    PtyPair() { mValid = ::openpty(&mMaster, &mSlave, mName, nullptr, nullptr) == 0; }
    ~PtyPair()
    {
        if (mValid) {
            ::close(mSlave);
            ::close(mMaster);
        }
    }
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    bool isValid() const { return mValid; }
    int master() const { return mMaster; }
    int slave() const { return mSlave; }
    // The slave's path, e.g. /dev/pts/7.
    const char *name() const { return mName; }

private:
    int mMaster = -1;
    int mSlave = -1;
    char mName[256] = {};
    bool mValid = false;
};

#endif
