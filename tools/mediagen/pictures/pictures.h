// The show's 2D pictures, each rendered to PNG bytes.
#pragma once

#include "tools/mediagen/common/bytes.h"

namespace mediagen::pictures {

Bytes crackScreen();      // crackscreen/crack_screen.png: loading screen, "OSTIN" and "QRX"
Bytes neuronBackground(); // neuron/back_neuron.png: dark nebula of nerve fibres
Bytes greetings();        // neuron/greets.png: white greetings on transparent, one a line

} // namespace mediagen::pictures
