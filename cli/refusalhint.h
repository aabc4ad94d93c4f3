#ifndef TARN57K_REFUSALHINT_H
#define TARN57K_REFUSALHINT_H

#include "keyexchange.h"

// What to add to the verdict of an exchange with the default device, the simulator's port on this
// machine, when that connection was refused: where the simulator comes from. Both the English text
// and the words for a person get it; any other result is left as it is.
void addRefusedDefaultHint(KeyResult *result, bool defaultConnection);

#endif
