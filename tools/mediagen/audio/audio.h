// The show's music and sound effects, each rendered to the bytes of its file.
#pragma once

#include "tools/mediagen/common/bytes.h"

namespace mediagen::audio {

Bytes chipModule(); // music/chip.it: loading-screen chiptune, an Impulse Tracker module
Bytes begin1();     // music/begin1.mp3: slow opening, low pulse and swelling pads
Bytes tunnel1();    // music/tunel1.mp3: driving drone, rising
Bytes choir();      // music/choir.mp3: synthesised choir pad
Bytes spine();      // music/spine.mp3: tense and metallic
Bytes heartbeat();  // music/heartbeat.mp3: one deep heart thump
Bytes valve();      // music/valvula.mp3: wet valve click and whoosh
Bytes drop();       // music/drop.wav: a single drop

} // namespace mediagen::audio
