/*
 * Builds the generator's full list of output files, each a path under media paired with a function
 * that makes its bytes: the sound entries first, then the pictures, then the entries from
 * models::modelFiles.
 */
#include "tools/mediagen/catalog.h"

#include "tools/mediagen/audio/audio.h"
#include "tools/mediagen/models/scenes.h"
#include "tools/mediagen/pictures/pictures.h"

namespace mediagen {

std::vector<MediaFile> soundFiles()
{
    // Longest pieces first, so parallel generation does not end waiting on one of them.
    return {
        {"music/begin1.mp3", audio::begin1},
        {"music/choir.mp3", audio::choir},
        {"music/tunel1.mp3", audio::tunnel1},
        {"music/spine.mp3", audio::spine},
        {"music/chip.it", audio::chipModule},
        {"music/heartbeat.mp3", audio::heartbeat},
        {"music/valvula.mp3", audio::valve},
        {"music/drop.wav", audio::drop},
    };
}

std::vector<MediaFile> pictureFiles()
{
    return {
        {"crackscreen/crack_screen.png", pictures::crackScreen},
        {"neuron/back_neuron.png", pictures::neuronBackground},
        {"neuron/greets.png", pictures::greetings},
    };
}

std::vector<MediaFile> catalog()
{
    // The order comes out as sounds, pictures, models. Entries are moved out of the temporary
    // lists, which are dropped after each loop.
    std::vector<MediaFile> all = soundFiles();
    for (MediaFile& f : pictureFiles())
        all.push_back(std::move(f));
    for (MediaFile& f : models::modelFiles())
        all.push_back(std::move(f));
    return all;
}

} // namespace mediagen
