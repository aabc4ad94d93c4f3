#ifndef TARN57K_REFUSALHINT_H
#define TARN57K_REFUSALHINT_H

#include "keyexchange.h"

#include <QString>

// What to add to the verdict of an exchange with the default device, the simulator's port on this
// machine, when that connection was refused: where the simulator comes from. Nothing otherwise.
QString refusedDefaultHint(const KeyResult &result, bool defaultConnection);

#endif
